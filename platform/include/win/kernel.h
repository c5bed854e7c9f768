// Kernel services of the platform layer: errors, global and virtual memory,
// modules and string tables, files, settings stores (INI and registry),
// threads, events, time and the environment.
#pragma once

#include "win/types.h"

// ---- Errors --------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_DEV_NOT_EXIST 55L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_BAD_FILE_TYPE 222L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_BAD_DEVICE 1200L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_TIMEOUT 1460L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

DWORD GetLastError();
void SetLastError(DWORD error);

// The system's text of an error code: FORMAT_MESSAGE_FROM_SYSTEM (with or
// without FORMAT_MESSAGE_IGNORE_INSERTS; source, language and arguments
// unused) writes the reason as the system words it, in English, ended by
// CR LF as system texts are, and returns its length.  0 when the code has
// no text (ERROR_MR_MID_NOT_FOUND), the buffer is too small
// (ERROR_INSUFFICIENT_BUFFER) or other flags are asked for
// (ERROR_INVALID_PARAMETER).
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                    DWORD size, void* arguments);

// ---- Global memory -------------------------------------------------------
// Blocks are shared by the program and every library it loads.  A block is
// zero-filled when GMEM_ZEROINIT is given; GlobalHandle recovers the handle
// from any pointer GlobalLock returned.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE 0x2000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalHandle(LPCVOID pointer);
HGLOBAL GlobalFree(HGLOBAL mem);  // NULL on success
SIZE_T GlobalSize(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);  // lock count in GMEM_LOCKCOUNT
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
SIZE_T LocalSize(HLOCAL mem);

// ---- Virtual memory ------------------------------------------------------
// A region of whole pages straight from the system, zero-filled, each page
// taken only when first touched.  VirtualAlloc places a new region itself
// (address NULL), committed and read-write: MEM_COMMIT with or without
// MEM_RESERVE, PAGE_READWRITE; anything else fails with
// ERROR_INVALID_PARAMETER (a given address with ERROR_INVALID_ADDRESS), and
// a size the system cannot give with ERROR_NOT_ENOUGH_MEMORY.  A region of
// 8 MB or more is taken in large pages where the system can.  VirtualFree
// releases a whole region: its base address, size 0 and MEM_RELEASE.
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_RELEASE 0x00008000
#define PAGE_READWRITE 0x04

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type);

// ---- Modules and string tables ------------------------------------------
// LoadLibrary("QORCORE32.DLL") loads the shared object of that deliverable
// from the install folder (the folder of the running program), matching the
// name case-insensitively as NAME.so or libNAME.so.  An absolute path is
// taken as it stands.  The current folder is never searched.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

HMODULE LoadLibrary(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
HMODULE GetModuleHandle(LPCSTR name);  // NULL: the program itself
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);

// A module's own string table.  Each library (and the program) defines one
// with QOR_MODULE_STRINGS; LoadString with that module's handle reads it.
struct StringResource {
  UINT id;
  const char* text;  // CP932
};
void RegisterModuleStrings(HMODULE module, const StringResource* table, size_t count);
// The handle of the module whose code calls this (program or library).
HMODULE QorModuleFromAddress(const void* address);
static inline HMODULE QorThisModule() {
  static const char anchor = 0;
  return QorModuleFromAddress(&anchor);
}
#define QOR_MODULE_STRINGS(table)                                                      \
  namespace {                                                                          \
  struct QorModuleStringsRegistrar {                                                   \
    QorModuleStringsRegistrar() {                                                      \
      RegisterModuleStrings(QorThisModule(), table, sizeof(table) / sizeof(table[0])); \
    }                                                                                  \
  } qorModuleStringsRegistrar;                                                         \
  }

// A library's attach/detach hook: a library may define
//   QOR_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID);
// LoadLibrary calls it with DLL_PROCESS_ATTACH after loading (a FALSE result
// fails the load) and FreeLibrary with DLL_PROCESS_DETACH before unloading.
typedef BOOL (*DLLMAINPROC)(HINSTANCE, DWORD, LPVOID);

// ---- Files -----------------------------------------------------------------
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_SEARCH 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000
#define OFS_MAXPATHNAME 128

typedef struct _OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT, *POFSTRUCT;

// HFILE values are descriptors; HFILE_ERROR (-1) is failure, 0 is valid.
HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style);
HFILE _lopen(LPCSTR name, int mode);
HFILE _lcreat(LPCSTR name, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT bytes);   // HFILE_ERROR as UINT on failure
UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes);  // HFILE_ERROR as UINT on failure
LONG _llseek(HFILE file, LONG offset, int origin);    // -1 on failure
HFILE _lclose(HFILE file);                            // 0 on success
#define HFILE_ERROR_UINT ((UINT)HFILE_ERROR)
// Sets the last-write time of a file opened with the OpenFile family.
BOOL SetFileTimeOfHFILE(HFILE file, const FILETIME* write);

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
// Neither a file nor a folder: a pipe, a socket or a device.
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_OVERLAPPED 0x40000000UL
#define FILE_FLAG_WRITE_THROUGH 0x80000000UL
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                  DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPVOID overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME access, LPFILETIME write);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);
BOOL CloseHandle(HANDLE object);

BOOL DeleteFile(LPCSTR name);
// Never replaces an existing target (fails with ERROR_ALREADY_EXISTS).
BOOL MoveFile(LPCSTR from, LPCSTR to);
BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
// Gives `to` the permission bits of `from` (links followed for `from`);
// no classic counterpart, used where a rewritten file keeps its mode.
BOOL CopyFilePermissions(LPCSTR from, LPCSTR to);
BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectory(LPCSTR name);
DWORD GetFileAttributes(LPCSTR name);
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR name);
DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
DWORD GetTempPath(DWORD size, LPSTR buffer);
UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buffer);

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATA, *LPWIN32_FIND_DATA, *PWIN32_FIND_DATA;

// DOS wildcards: '*' and '?', with "*.*" matching every name and a final
// ".*" matching names without an extension; matched case-insensitively.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);

// Folder change notification (waitable with WaitForSingleObject).
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
HANDLE FindFirstChangeNotification(LPCSTR path, BOOL subtree, DWORD filter);
BOOL FindNextChangeNotification(HANDLE change);
BOOL FindCloseChangeNotification(HANDLE change);

// ---- Time --------------------------------------------------------------------
// FILETIME counts 100 ns units since 1601-01-01 UTC.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME system);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME time);
BOOL FileTimeToDosDateTime(const FILETIME* time, LPWORD date, LPWORD dosTime);
BOOL DosDateTimeToFileTime(WORD date, WORD dosTime, LPFILETIME time);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
// Seconds since 1970-01-01 UTC and FILETIME, both ways.
FILETIME UnixTimeToFileTime(int64_t seconds);
int64_t FileTimeToUnixTime(const FILETIME* time);

// ---- Settings stores ---------------------------------------------------------
// Private-profile (INI) files: section and key names compare
// case-insensitively; rewriting a value keeps every other line of the file.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              DWORD size, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Each write rewrites the file (atomically, and leaves it mode 0600: it may
// hold passwords); a caller that changes many keys of a section builds the
// section and writes it once with WritePrivateProfileSection.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR keysAndValues, LPCSTR fileName);
DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR fileName);

// Per-user registry store, one file under the user's configuration folder
// (QOR_REGISTRY_FILE overrides its path), written atomically.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
typedef DWORD REGSAM;

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                    REGSAM sam, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD size);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR name);
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                  LPDWORD type, LPBYTE data, LPDWORD dataSize);
// The store is written to disk, in one rewrite, when the last open key is
// closed: a save that keeps its parent key open while it writes the
// subkeys is written whole, or (killed before the close) not at all.  The
// error of that write is the close's result.
LONG RegCloseKey(HKEY key);
// Writes the store to disk now, other keys open or not.
LONG RegFlushKey(HKEY key);

// ---- Threads and events ------------------------------------------------------
#define INFINITE 0xFFFFFFFFUL
#define WAIT_OBJECT_0 0x00000000UL
#define WAIT_ABANDONED 0x00000080UL
#define WAIT_TIMEOUT 0x00000102UL
#define WAIT_FAILED 0xFFFFFFFFUL
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 0x00000103L

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void ExitThread(DWORD exitCode);

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// ---- System and environment --------------------------------------------------
// GetVersion: low byte major, next byte minor; bit 31 clear (NT family).
DWORD GetVersion();
DWORD GetEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);
BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value);
// The whole environment as "NAME=value\0...\0\0" (CP932), a copy taken now;
// give it back with FreeEnvironmentStrings.
LPSTR GetEnvironmentStrings();
BOOL FreeEnvironmentStrings(LPSTR block);
UINT GetACP();

// Ctrl+C and termination requests for console tools: the routine gets
// CTRL_C_EVENT or CTRL_CLOSE_EVENT on a thread of its own (not in the
// signal's context: it may post messages and set events).  Only one routine
// is kept.
#define CTRL_C_EVENT 0
#define CTRL_CLOSE_EVENT 2
typedef BOOL (*PHANDLER_ROUTINE)(DWORD ctrlType);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// ---- Byte streams over inherited descriptors -----------------------------------
// A console tool may run a line over descriptors it was given (its standard
// input and output, or another).  QorStreamRead waits at most timeoutMs for
// the first byte and returns what is there: the count, 0 on time-out, -1 at
// the end of the stream or on an error.  QorStreamWrite writes what the
// descriptor takes within timeoutMs: the count (0 on time-out), -1 on error
// (a closed reader never raises a signal).  Descriptors are made
// non-blocking on first use.
int QorStreamRead(int descriptor, void* buffer, int size, DWORD timeoutMs);
int QorStreamWrite(int descriptor, const void* buffer, int size, DWORD timeoutMs);
