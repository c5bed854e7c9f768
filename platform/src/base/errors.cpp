// Per-thread last-error value, and the system's texts of error codes.
#include <string.h>

#include <cstring>

#include "files.h"
#include "win.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;
// The errno behind lastError when a system call set it, else 0.
thread_local int lastErrno = 0;

// The reasons as the system words them: for a code the platform sets from
// a failed system call, the words of that call's error.
struct ErrorText {
  DWORD code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "Success"},
    {ERROR_INVALID_FUNCTION, "Function not implemented"},
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "A folder of the path does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_ACCESS_DENIED, "Permission denied, or the device is in use by another program"},
    {ERROR_INVALID_HANDLE, "Bad handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link"},
    {ERROR_WRITE_FAULT, "Write error"},
    {ERROR_READ_FAULT, "Read error"},
    {ERROR_GEN_FAILURE, "Input/output error"},
    {ERROR_SHARING_VIOLATION, "The file is in use by another program"},
    {ERROR_NOT_SUPPORTED, "Operation not supported"},
    {ERROR_DEV_NOT_EXIST, "No such device"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_INVALID_NAME, "Invalid name"},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
    {ERROR_BUSY, "Device or resource busy"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_BAD_DEVICE, "Not a terminal device"},
    {ERROR_BAD_FILE_TYPE, "Not a regular file (a pipe, a socket or a device)"},
    {ERROR_DEVICE_REMOVED, "The device was removed"},
    {ERROR_TIMEOUT, "Timed out"},
};

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) {
  lastError = error;
  lastErrno = 0;
}

namespace qor::platform {

void setLastErrorFromErrno(int error) {
  lastError = errorFromErrno(error);
  lastErrno = error;
}

}  // namespace qor::platform

// When the code is the thread's last error and a system call set it, the
// text is that call's own reason (so a read-only file system and a refused
// permission read apart); else the code's text.
DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char work[160];
  const char* text = nullptr;
  if (messageId == lastError && lastErrno != 0) {
    // The C library's text (GNU strerror_r hands back its own or ours).
    text = strerror_r(lastErrno, work, sizeof work);
  } else {
    for (const ErrorText& entry : kErrorTexts) {
      if (entry.code == messageId) text = entry.text;
    }
  }
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const size_t length = std::strlen(text) + 2;  // and CR LF
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text, length - 2);
  std::memcpy(buffer + length - 2, "\r\n", 3);
  return static_cast<DWORD>(length);
}
