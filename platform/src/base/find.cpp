// FindFirstFile/FindNextFile over one folder with DOS wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "handles.h"
#include "find_match.h"

namespace {

class FindObject : public qor::platform::KernelObject {
 public:
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

FILETIME fromTimespec(const timespec& t) {
  ULONGLONG ticks = static_cast<ULONGLONG>(t.tv_sec) * 10000000ULL +
                    static_cast<ULONGLONG>(t.tv_nsec) / 100 + 116444736000000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Splits a pattern at its last separator (outside double-byte characters).
void splitPattern(LPCSTR pattern, std::string& folder, std::string& mask) {
  LPCSTR cut = nullptr;
  for (LPCSTR p = pattern; *p != '\0'; p = CharNext(p)) {
    if (*p == '/' || *p == '\\') cut = p;
  }
  if (cut == nullptr) {
    folder = ".";
    mask = pattern;
  } else {
    folder = cut == pattern ? std::string("/") : std::string(pattern, cut);
    mask = cut + 1;
  }
}

bool fill(const std::string& systemFolder, const std::string& systemName, const std::string& name,
          WIN32_FIND_DATA& data) {
  if (name.size() >= sizeof(data.cFileName)) return false;
  std::string full = systemFolder + "/" + systemName;
  struct stat st;
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  std::memset(&data, 0, sizeof(data));
  data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..")
    data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  data.ftCreationTime = fromTimespec(st.st_mtim);
  data.ftLastAccessTime = fromTimespec(st.st_atim);
  data.ftLastWriteTime = fromTimespec(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data) {
  if (pattern == nullptr || data == nullptr || pattern[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string folder, mask;
  splitPattern(pattern, folder, mask);
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string systemFolder = PathToSystem(folder);
  DIR* dir = opendir(systemFolder.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  while (dirent* entry = readdir(dir)) {
    std::string name = PathFromSystem(entry->d_name);
    // A name that does not survive the trip to CP932 and back would name
    // another file (or none): it is left out.
    if (PathToSystem(name) != entry->d_name) continue;
    if (!qor::platform::matchDosWildcard(mask.c_str(), name.c_str())) continue;
    WIN32_FIND_DATA found;
    if (fill(systemFolder, entry->d_name, name, found)) find->entries.push_back(found);
  }
  closedir(dir);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->entries[0];
  find->next = 1;
  SetLastError(ERROR_SUCCESS);
  return qor::platform::insertObject(find);
}

BOOL FindNextFile(HANDLE handle, LPWIN32_FIND_DATA data) {
  auto find = qor::platform::findObjectAs<FindObject>(handle);
  if (!find || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  if (!qor::platform::findObjectAs<FindObject>(handle) || !qor::platform::removeObject(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
