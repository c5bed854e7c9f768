/*
 * Works out where the program keeps its files and builds the folder and file paths that depend on
 * it. The home folder is computed from the environment into the shared homeDirectory, whose empty
 * state means not computed yet. The transfer and net paths come from Settings instead, and the
 * transfer path is compared with the home folder.
 */
#include "shell/home.h"

#include <cstring>
#include <string>

#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

char homeDirectory[kHomeDirectoryBytes] = "";

namespace {

std::string environment(LPCSTR name) {
  // The size asked for includes the ending zero, while the second call returns the length without
  // it: a value of 5 characters gives 6, then 5.
  DWORD needed = GetEnvironmentVariable(name, nullptr, 0);
  if (needed == 0) return {};
  std::string value(needed, '\0');
  DWORD length = GetEnvironmentVariable(name, value.data(), needed);
  // If the variable grew between the two calls, length is not below needed and the result is
  // empty.
  value.resize(length < needed ? length : 0);
  return value;
}

bool isAbsolute(const std::string& path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

}  // namespace

LPCSTR computeHomeDirectory() {
  std::string folder = environment("QORDIR");
  if (folder.empty()) {
    std::string data = environment("XDG_DATA_HOME");
    if (isAbsolute(data)) {
      folder = data + "/qor";
    } else {
      std::string home = environment("HOME");
      folder = (isAbsolute(home) ? home : std::string("/tmp")) + "/.local/share/qor";
    }
  }
  // The bound is one byte short to leave room for the separator added next.
  copyBounded(homeDirectory, folder.c_str(), kHomeDirectoryBytes - 1);
  appendBackslash(homeDirectory, kHomeDirectoryBytes);
  return homeDirectory;
}

int ensureHomeDirectory() {
  if (homeDirectory[0] == '\0') computeHomeDirectory();
  return ensureFolder(homeDirectory);
}

void transferFolderPath(bool receiving, LPSTR folder, int size) {
  const char* setting = receiving ? Settings.Directory.Download : Settings.Directory.Upload;
  copyBounded(folder, setting, size);
  appendBackslash(folder, size);
  if (homeDirectory[0] == '\0') return;
  char home[kHomeDirectoryBytes];
  copyBounded(home, homeDirectory, sizeof home);
  appendBackslash(home, sizeof home);
  // A transfer folder equal to the home folder is replaced by its own subfolder. Both texts had a
  // separator appended first, so a missing one at the end does not hide the match; case still
  // counts.
  if (std::strcmp(folder, home) != 0) return;
  std::string own = std::string(home) + (receiving ? "Download" : "Upload");
  own += kPathSeparator;
  copyBounded(folder, own.c_str(), size);
}

void makeNetFilePath(LPSTR buffer, int size) {
  if (size <= 0) return;
  // Each setting gets half of this buffer, so the second copy cannot run past the end. They are
  // joined as they stand, with no separator put between.
  char joined[2 * kPathValueBytes];
  copyBounded(joined, Settings.Directory.NetData, kPathValueBytes);
  const int used = static_cast<int>(std::strlen(joined));
  copyBounded(joined + used, Settings.FileName.Net, kPathValueBytes);
  copyBounded(buffer, joined, size);
}
