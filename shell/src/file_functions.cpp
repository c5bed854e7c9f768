/*
 * Wraps the old HFILE calls and a few handle-based ones for opening, reading, writing, renaming
 * and dating files. Failure is reported differently from one function to the next, so check each
 * before testing its result.
 */
#include "shell/file_functions.h"

// Leaves the file positioned at its end and reports that position as the size; a file that had to
// be created reports 0.
HFILE openAppendFile(LPCSTR path, LONG* size) {
  OFSTRUCT of;
  HFILE file = OpenFile(path, &of, OF_WRITE | OF_SHARE_EXCLUSIVE);
  if (file == HFILE_ERROR) {
    if (size != nullptr) *size = 0;
    return OpenFile(path, &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
  }
  LONG end = _llseek(file, 0, FILE_END);
  // The handle is closed here because the caller gets only HFILE_ERROR and could not close it.
  if (end == -1) {
    _lclose(file);
    return HFILE_ERROR;
  }
  if (size != nullptr) *size = end;
  return file;
}

HFILE openReadFile(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_READ | OF_SHARE_DENY_READ);
}

HFILE openWriteFile(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_WRITE | OF_SHARE_EXCLUSIVE);
}

HFILE createNewFile(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
}

int readFileBytes(HFILE file, void* buffer, int count) {
  UINT got = _lread(file, buffer, static_cast<UINT>(count));
  // The unsigned error value becomes -1; a short count is passed on, and 0 means the end of the
  // file.
  return got == HFILE_ERROR_UINT ? -1 : static_cast<int>(got);
}

int writeFileBytes(HFILE file, const void* buffer, int count) {
  UINT put = _lwrite(file, static_cast<LPCSTR>(buffer), static_cast<UINT>(count));
  return put == HFILE_ERROR_UINT ? -1 : static_cast<int>(put);
}

int closeFile(HFILE file) { return _lclose(file); }

int deleteFile(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_DELETE) != HFILE_ERROR ? 1 : 0;
}

// Success is 0 here, whereas deleteFile answers 1.
int renameFile(LPCSTR from, LPCSTR to) { return MoveFile(from, to) ? 0 : -1; }

int fileExists(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_EXIST) != HFILE_ERROR ? 1 : 0;
}

BOOL setFileTimeFromDos(HANDLE file, WORD dosDate, WORD dosTime) {
  FILETIME time;
  if (!DosDateTimeToFileTime(dosDate, dosTime, &time)) return FALSE;
  // Only the last-write time changes; the null arguments leave creation and access times alone.
  return SetFileTime(file, nullptr, nullptr, &time);
}

// A result of 0 means the file could not be opened or its time not read; *size is then left
// untouched.
time_t getFileSizeAndTime(LPCSTR path, DWORD* size) {
  HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written;
  time_t result = 0;
  if (GetFileTime(file, nullptr, nullptr, &written)) {
    result = static_cast<time_t>(FileTimeToUnixTime(&written));
    if (size != nullptr) *size = GetFileSize(file, nullptr);
  }
  CloseHandle(file);
  return result;
}
