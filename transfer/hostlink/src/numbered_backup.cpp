// Numbered backups: a file moved aside before a received one takes its name.
#include "transfer_host.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "win.h"

namespace hostlink {
namespace {

bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool isSeparator(unsigned char c) { return c == '/' || c == '\\'; }

// Index of the first byte after the last separator.
size_t lastComponent(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != 0;) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (QorIsLeadByte(c) && isTrail(static_cast<unsigned char>(path[i + 1]))) {
      i += 2;
      continue;
    }
    ++i;
    if (isSeparator(c)) start = i;
  }
  return start;
}

}  // namespace

bool renameToNumberedBackup(const char* path) {
  if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return true;
  std::string base = path;
  const size_t component = lastComponent(path);
  const size_t dot = base.rfind('.');
  // The extension is searched in the last component only, and a leading dot
  // there is part of the name.
  if (dot != std::string::npos && dot > component) base.resize(dot);
  for (int n = 0; n <= 997; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (MoveFile(path, (base + suffix).c_str())) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace hostlink
