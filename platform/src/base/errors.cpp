// Per-thread last-error value, and the system's texts of error codes.
#include <cstring>

#include "win.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;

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
    {ERROR_BUSY, "Device or resource busy"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_BAD_DEVICE, "Not a terminal device"},
    {ERROR_DEVICE_REMOVED, "The device was removed"},
    {ERROR_TIMEOUT, "Timed out"},
};

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != messageId) continue;
    const size_t length = std::strlen(entry.text) + 2;  // and CR LF
    if (length + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, entry.text, length - 2);
    std::memcpy(buffer + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
