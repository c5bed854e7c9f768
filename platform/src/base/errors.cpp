// Per-thread last-error value, and the system's text of an error.
#include <string.h>

#include <cerrno>
#include <cstdio>

#include "files.h"
#include "win/folders.h"
#include "win.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;
// The errno behind lastError when a system call set it, else 0.
thread_local int lastErrno = 0;

// The errno whose text stands for a classic code that no system call set.
int errnoOf(DWORD code) {
  struct Pair {
    DWORD code;
    int error;
  };
  static constexpr Pair kPairs[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_WRITE_FAULT, EIO},
      {ERROR_READ_FAULT, EIO},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_BUSY, EBUSY},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_TIMEOUT, ETIMEDOUT},
  };
  for (const Pair& pair : kPairs) {
    if (pair.code == code) return pair.error;
  }
  return 0;
}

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

DWORD FormatMessage(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) return 0;
  int error = messageId == lastError && lastErrno != 0 ? lastErrno : errnoOf(messageId);
  char text[160];
  if (error != 0) {
    // The C library's text (GNU strerror_r hands back its own or ours).
    char work[160];
    const char* reason = strerror_r(error, work, sizeof work);
    std::snprintf(text, sizeof text, "%s", reason);
  } else {
    std::snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(messageId));
  }
  const size_t length = strlen(text);
  if (length + 1 > size) return 0;
  memcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}
