// Texts of the program: the resource library's strings through its one
// export XLoadString, and the program's own English table for the ids the
// program needs before (or without) a resource library.
#pragma once

#include "win.h"

// ---- The program's own string table (same ids as the resource library) ------
inline constexpr UINT IDS_TRUE = 17664;
inline constexpr UINT IDS_FALSE = 17665;
inline constexpr UINT IDS_YES = 17666;
inline constexpr UINT IDS_NO = 17667;
inline constexpr UINT IDS_REGISTRY_CLASS = 17669;
inline constexpr UINT IDS_REGISTRY_CLASS_TERMINAL = 17670;
inline constexpr UINT IDS_FAILURE_SET_UP_SERIAL = 17920;
inline constexpr UINT IDS_FAILURE_SET_UP_BAUDRATE = 17921;
inline constexpr UINT IDS_FAILURE_DOWNLOAD = 17922;
inline constexpr UINT IDS_FAILURE_UPLOAD = 17923;
inline constexpr UINT IDS_CANNOT_OPEN_FILE = 17924;
inline constexpr UINT IDS_CANNOT_CREATE_FILE = 17925;
inline constexpr UINT IDS_CANNOT_WRITE_FILE = 17926;
inline constexpr UINT IDS_CANNOT_READ_FILE = 17927;
inline constexpr UINT IDS_FAILURE_READ_DLL = 17928;
inline constexpr UINT IDS_NOT_MATCH_MACRO_ID = 17929;
inline constexpr UINT IDS_STACK_OVERFLOW = 17930;
inline constexpr UINT IDS_NOT_ENOUGH_MEMORY = 17931;
inline constexpr UINT IDS_FAILURE_INIT_SERIAL_PORT = 17932;
inline constexpr UINT IDS_BAD_BAUDRATE = 17933;
inline constexpr UINT IDS_BUFFER_TOO_LARGE = 17934;
inline constexpr UINT IDS_FAILURE_INIT_TIMER = 17935;
inline constexpr UINT IDS_FAILURE_DELETE_TIMER = 17936;
inline constexpr UINT IDS_MACRO_PASSWORD_DENIED = 17937;
inline constexpr UINT IDS_FAILURE_SEND_MAIL = 17938;
inline constexpr UINT IDS_SELECT_ITEM_FIRST = 17939;
inline constexpr UINT IDS_VERSION_TEXT = 20480;
inline constexpr UINT IDS_VERSION_NUMBER = 20481;

// ---- Ids only the resource library has ----------------------------------------
inline constexpr UINT IDS_WEEKDAY = 0x4700;  // + day of the week, 0 = Sunday
inline constexpr UINT IDS_KEY_NAME_FIRST = 0x6801;

// XLoadString (id, buffer, size): copies the string of the id, at most size
// bytes with the terminator; an id it does not have gives an empty text.
typedef int (*XLoadStringProc)(UINT id, LPSTR buffer, int size);

// The program's module (set by the program's entry; its own module when 0).
extern HINSTANCE programInstance;
// The resource library's module, 0 while none is loaded.
extern HINSTANCE resourceInstance;
// The bound export, 0 until a resource library is bound.
extern XLoadStringProc XLoadString;

// The program's module: programInstance, or the module this code is in.
HINSTANCE ownInstance();

// Takes a loaded library as the resource library: binds XLoadString.  A
// library without that export is not taken (0; nothing changes).
int bindResourceLibrary(HMODULE module);
// Forgets the resource library (does not free it).
void unbindResourceLibrary();

// The text of an id, always terminated within size bytes (size > 0): from
// the resource library when one is bound, else from the program's own table
// (empty when neither has it).  Returns the length.
int loadText(UINT id, LPSTR buffer, int size);
// The same from the program's own table only.
int loadOwnText(UINT id, LPSTR buffer, int size);
