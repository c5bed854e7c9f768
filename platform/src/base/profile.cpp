// The private-profile (INI) functions over ProfileDocument.  Files are CP932
// text; a bare file name lives in the per-user configuration folder (the
// stand-in for the system folder of INI files).  Rewrites are atomic, and
// leave the file mode 0600 (any of them may hold a password).
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "files.h"
#include "profile_document.h"

namespace qor::platform {

// A settings file larger than this is not read (and never rewritten).
constexpr size_t kMaxProfileBytes = 4 * 1024 * 1024;

std::string configFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/qor";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/.config/qor";
}

}  // namespace qor::platform

namespace {

using qor::platform::ProfileDocument;

std::mutex& profileMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

bool isBareName(LPCSTR fileName) {
  for (LPCSTR p = fileName; *p != '\0'; p = CharNext(p)) {
    if (*p == '/' || *p == '\\') return false;
  }
  return true;
}

std::string profilePath(LPCSTR fileName) {
  if (!isBareName(fileName)) return PathToSystem(fileName);
  return qor::platform::configFolder() + "/" + PathToSystem(fileName);
}

// Loads a file; a missing file reads as empty.  False when it cannot be
// read.  The first read of a file in a process removes the temporary files
// of saves a killed process left beside it.
bool load(const std::string& path, ProfileDocument& document) {
  qor::platform::removeLeftoverTemporariesOnce(path);
  std::string contents;
  if (!qor::platform::readWholeFile(path, contents, qor::platform::kMaxProfileBytes)) {
    if (errno != ENOENT) {
      SetLastError(errno == EFBIG ? ERROR_NOT_ENOUGH_MEMORY : qor::platform::errorFromErrno(errno));
      return false;
    }
  }
  document.parse(contents);
  return true;
}

// The configuration folder of bare names is made on first use; any other
// folder must exist.
bool save(LPCSTR fileName, const std::string& path, const ProfileDocument& document) {
  if (isBareName(fileName) && !qor::platform::createParentFolders(path))
    return qor::platform::failWithErrno();
  // Any file may hold passwords: it is left for the user alone.
  if (!qor::platform::replaceFileAtomically(path, document.serialize(), 0600,
                                            qor::platform::Durability::kOrdered,
                                            qor::platform::FileMode::kPrivate)) {
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    return qor::platform::failWithErrno();
  }
  return true;
}

// Copies a list of names as "a\0b\0\0"; a list that does not fit is cut
// and the result is size - 2, as classic.
DWORD giveList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t used = 0;
  for (const std::string& item : items) {
    if (used + item.size() + 1 > size - 1) {
      size_t room = used < size - 2 ? size - 2 - used : 0;
      std::memcpy(buffer + used, item.data(), std::min(room, item.size()));
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, item.c_str(), item.size() + 1);
    used += item.size() + 1;
  }
  buffer[used] = '\0';
  if (items.empty() && size >= 2) buffer[1] = '\0';
  return static_cast<DWORD>(used);
}

DWORD giveValue(const std::string& value, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  size_t length = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

// Names and values must not break the line structure of the file.
bool validName(LPCSTR name, const char* forbidden) {
  return name[0] != '\0' && std::strpbrk(name, forbidden) == nullptr;
}

std::string oneLine(LPCSTR value) { return std::string(value, std::strcspn(value, "\r\n")); }

}  // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              DWORD size, LPCSTR fileName) {
  if (fileName == nullptr || buffer == nullptr || size == 0) return 0;
  std::lock_guard lock(profileMutex());
  ProfileDocument document;
  if (!load(profilePath(fileName), document)) document.parse({});
  if (section == nullptr) return giveList(document.sectionNames(), buffer, size);
  auto range = document.findSection(section);
  if (key == nullptr)
    return giveList(range ? document.keyNames(*range) : std::vector<std::string>{}, buffer, size);
  if (range) {
    if (auto at = document.findKey(*range, key))
      return giveValue(document.valueAt(*at), buffer, size);
  }
  std::string fallback = defaultValue != nullptr ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return giveValue(fallback, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  char text[64];
  char marker[] = "\x01";  // tells a missing key from a present one
  GetPrivateProfileString(section, key, marker, text, sizeof(text), fileName);
  if (std::strcmp(text, marker) == 0) return static_cast<UINT>(defaultValue);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > UINT_MAX) value = UINT_MAX;  // saturates
  }
  return static_cast<UINT>(negative ? -value : value);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (section == nullptr) return TRUE;  // nothing is cached: a flush is a no-op
  if (!validName(section, "]\r\n") || (key != nullptr && !validName(key, "=[\r\n"))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(profileMutex());
  std::string path = profilePath(fileName);
  ProfileDocument document;
  if (!load(path, document)) return FALSE;
  if (key == nullptr) {
    document.deleteSection(section);
  } else if (value == nullptr) {
    document.deleteKey(section, key);
  } else {
    document.setValue(section, key, oneLine(value));
  }
  return save(fileName, path, document) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
  if (section == nullptr || fileName == nullptr || buffer == nullptr || size == 0) return 0;
  std::lock_guard lock(profileMutex());
  ProfileDocument document;
  if (!load(profilePath(fileName), document)) document.parse({});
  auto range = document.findSection(section);
  return giveList(range ? document.keyLines(*range) : std::vector<std::string>{}, buffer, size);
}

BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR keysAndValues, LPCSTR fileName) {
  if (section == nullptr || fileName == nullptr || !validName(section, "]\r\n")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(profileMutex());
  std::string path = profilePath(fileName);
  ProfileDocument document;
  if (!load(path, document)) return FALSE;
  if (keysAndValues == nullptr) {
    document.deleteSection(section);
  } else {
    std::vector<std::string> lines;
    for (LPCSTR p = keysAndValues; *p != '\0'; p += std::strlen(p) + 1) {
      std::string line = oneLine(p);
      if (!line.empty() && line[0] != '[') lines.push_back(line);
    }
    document.replaceSection(section, lines);
  }
  return save(fileName, path, document) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR fileName) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, fileName);
}
