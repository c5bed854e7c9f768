// Finding files by name in a folder, ASCII letters without case.
#include "folder_names.h"

#include <dirent.h>

#include <cstring>

namespace qor::platform {

// Looks through a folder for the best of several ranked names, folding the ASCII capitals of each
// entry before comparing. The wanted names are not folded, so callers must pass them in lower
// case.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool endsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string findEntryInFolder(const std::string& folder,
                              const std::vector<std::string>& lowerNames) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  size_t rank = lowerNames.size();
  while (dirent* entry = readdir(dir)) {
    std::string lower = lowerAscii(entry->d_name);
    // Only names ranked before the best hit so far are tried, so directory order does not decide:
    // after a hit at index 2, only 0 or 1 can replace it.
    for (size_t i = 0; i < rank; ++i) {
      if (lower == lowerNames[i]) {
        found = entry->d_name;
        rank = i;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}

}  // namespace qor::platform
