// Thin wrappers over the platform's file calls (OpenFile family handles:
// an int, -1 = failure) and the file's size and time.
#pragma once

#include <ctime>

#include "win.h"

// Opens an existing file for writing (exclusive) at its end and reports its
// size; a file that cannot be opened is created (size 0).  -1 on failure;
// a file whose end cannot be reached is closed again.
HFILE openAppendFile(LPCSTR path, LONG* size);
HFILE openReadFile(LPCSTR path);                                // read, denying others read access
HFILE openWriteFile(LPCSTR path);                               // existing file, write, exclusive
HFILE createNewFile(LPCSTR path);                               // created or truncated, exclusive
int readFileBytes(HFILE file, void* buffer, int count);         // count or -1
int writeFileBytes(HFILE file, const void* buffer, int count);  // count or -1
int closeFile(HFILE file);
int deleteFile(LPCSTR path);             // 1 when deleted
int renameFile(LPCSTR from, LPCSTR to);  // 0 on success; never replaces a file
int fileExists(LPCSTR path);             // 1 when found
// Sets the last-write time of an open file from a DOS date and time, taken
// as they stand (no local-to-universal conversion).
BOOL setFileTimeFromDos(HANDLE file, WORD dosDate, WORD dosTime);
// The file's last-write time in seconds since 1970 (UTC) and its size; 0
// (size untouched) when it cannot be opened.
time_t getFileSizeAndTime(LPCSTR path, DWORD* size);
