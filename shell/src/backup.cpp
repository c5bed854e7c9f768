#include <string>

#include "shell/paths.h"

int renameToNumberedBackup(LPCSTR path) {
  std::string base = path;
  size_t nameStart = static_cast<size_t>(fileNamePart(path) - path);
  // The last dot of the file name itself; one at its first character (a
  // hidden file's) does not start an extension.
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > nameStart) base.resize(dot);
  for (int n = 0; n < kBackupNumbers; ++n) {
    char suffix[8];
    wsprintf(suffix, ".%03d", n);
    std::string target = base + suffix;
    if (MoveFile(path, target.c_str())) return 1;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}
