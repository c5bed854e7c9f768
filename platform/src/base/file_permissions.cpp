// Permission bits of one file given to another.
#include <sys/stat.h>

#include <cerrno>

#include "win.h"

BOOL CopyFilePermissions(LPCSTR from, LPCSTR to) {
  struct stat st {};
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string source = PathToSystem(from);
  const std::string target = PathToSystem(to);
  if (::stat(source.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::chmod(target.c_str(), st.st_mode & 07777) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
