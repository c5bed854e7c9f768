// The registry functions over one per-user store file ($QOR_REGISTRY_FILE,
// else $XDG_CONFIG_HOME/qor/registry, by default ~/.config/qor/registry).
// Changes are kept in memory and written atomically (one rewrite of the
// file) when the last open key is closed or a key is flushed, so that a
// save that holds its parent key open while it writes the subkeys is
// written whole or not at all; a store written by another process since
// is read again before the next call.  The file may hold passwords: it is
// left for the user alone.  Temporary files of a save a killed process
// left are removed when a process first reads the store.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "atomic_file.h"
#include "registry_store.h"

namespace {

using qor::platform::RegistryKey;
using qor::platform::RegistryValue;

constexpr uintptr_t kFirstKeyHandle = 0x200004;
constexpr uintptr_t kKeyHandleStep = 4;

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

struct Store {
  std::mutex mutex;
  RegistryKey root;
  std::string path;  // the file the tree belongs to
  FileStamp stamp;   // of that file when last read or written
  bool loaded = false;
  bool dirty = false;
  // Open keys: the path from the root (predefined root name first).
  std::unordered_map<uintptr_t, std::vector<std::string>> handles;
  uintptr_t nextHandle = kFirstKeyHandle;
};

Store& store() {
  static auto* instance = new Store;
  return *instance;
}

std::string storePath() {
  const char* overridePath = std::getenv("QOR_REGISTRY_FILE");
  if (overridePath != nullptr && overridePath[0] != '\0') return overridePath;
  return qor::platform::configFolder() + "/registry";
}

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
  }
  return stamp;
}

LONG save(Store& s) {
  if (!s.dirty) return ERROR_SUCCESS;
  if (!qor::platform::createParentFolders(s.path) ||
      !qor::platform::replaceFileAtomically(s.path, qor::platform::serializeRegistry(s.root), 0600,
                                            qor::platform::Durability::kFlushed,
                                            qor::platform::FileMode::kPrivate)) {
    return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
  }
  s.dirty = false;
  s.stamp = stampOf(s.path);
  return ERROR_SUCCESS;
}

void load(Store& s, const std::string& path) {
  qor::platform::removeLeftoverTemporariesOnce(path);
  s.path = path;
  s.stamp = stampOf(path);
  s.loaded = true;
  s.dirty = false;
  std::string text;
  if (!qor::platform::readWholeFile(path, text, qor::platform::kMaxRegistryFileBytes)) {
    s.root.children.clear();
    s.root.values.clear();
    return;
  }
  if (!qor::platform::parseRegistry(text, s.root) && !text.empty()) {
    // Not a store: kept aside instead of being overwritten by the next save.
    std::rename(path.c_str(), (path + ".damaged").c_str());
    s.stamp = stampOf(path);
  }
}

// Brings the tree up to date with the file before a call.
void refresh(Store& s) {
  std::string path = storePath();
  if (s.loaded && path == s.path) {
    if (s.dirty || stampOf(path) == s.stamp) return;
  } else if (s.loaded) {
    save(s);  // the store moved: what was changed goes to the old file
  }
  load(s, path);
}

const char* rootName(HKEY key) {
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  return nullptr;
}

// The path of an open key or predefined root; false for an unknown handle.
bool pathOf(Store& s, HKEY key, std::vector<std::string>& path) {
  if (const char* root = rootName(key)) {
    path = {root};
    return true;
  }
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == s.handles.end()) return false;
  path = it->second;
  return true;
}

// Appends "a\b\c" to a path; empty components are skipped.
void appendSubKey(std::vector<std::string>& path, LPCSTR subKey) {
  if (subKey == nullptr) return;
  std::string component;
  for (LPCSTR p = subKey; *p != '\0';) {
    LPCSTR next = CharNext(p);
    if (next == p + 1 && *p == '\\') {
      if (!component.empty()) path.push_back(component);
      component.clear();
    } else {
      component.append(p, next);
    }
    p = next;
  }
  if (!component.empty()) path.push_back(component);
}

RegistryKey* find(Store& s, const std::vector<std::string>& path) {
  RegistryKey* key = &s.root;
  for (const std::string& name : path) {
    key = key->child(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

HKEY newHandle(Store& s, std::vector<std::string> path) {
  uintptr_t value = s.nextHandle;
  s.nextHandle += kKeyHandleStep;
  s.handles.emplace(value, std::move(path));
  return reinterpret_cast<HKEY>(value);
}

// The key behind a handle, or the error to return.
LONG resolve(Store& s, HKEY key, RegistryKey*& out) {
  std::vector<std::string> path;
  if (!pathOf(s, key, path)) return ERROR_INVALID_HANDLE;
  out = find(s, path);
  if (out == nullptr && rootName(key) != nullptr) {
    out = &s.root.childOrNew(path[0], nullptr);  // predefined roots always exist
  }
  return out == nullptr ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;  // deleted meanwhile
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  std::vector<std::string> path;
  if (!pathOf(s, key, path)) return ERROR_INVALID_HANDLE;
  appendSubKey(path, subKey);
  if (path.size() > 1 && find(s, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(s, std::move(path));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                    PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  std::vector<std::string> path;
  if (!pathOf(s, key, path)) return ERROR_INVALID_HANDLE;
  appendSubKey(path, subKey);
  RegistryKey* at = &s.root;
  bool createdAny = false;
  for (const std::string& name : path) {
    bool created = false;
    at = &at->childOrNew(name, &created);
    createdAny = createdAny || created;
  }
  if (createdAny) s.dirty = true;
  if (disposition != nullptr)
    *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = newHandle(s, std::move(path));
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  RegistryKey* at = nullptr;
  if (LONG error = resolve(s, key, at); error != ERROR_SUCCESS) return error;
  RegistryValue* value = at->value(name == nullptr ? "" : name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  DWORD length = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = length;
    return ERROR_SUCCESS;
  }
  if (*size < length) {
    *size = length;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value->data.data(), length);
  // Text stored without its terminator gets one when there is room.
  bool text = value->type == REG_SZ || value->type == REG_EXPAND_SZ;
  if (text && *size > length && (length == 0 || value->data.back() != '\0')) data[length] = 0;
  *size = length;
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if ((data == nullptr && size != 0) || size > qor::platform::kMaxRegistryValueBytes)
    return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  RegistryKey* at = nullptr;
  if (LONG error = resolve(s, key, at); error != ERROR_SUCCESS) return error;
  std::string valueName = name == nullptr ? "" : name;
  std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
  if (RegistryValue* value = at->value(valueName)) {
    value->type = type;
    value->data = std::move(bytes);
  } else {
    at->values.push_back(RegistryValue{valueName, type, std::move(bytes)});
  }
  s.dirty = true;
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, LPCSTR name) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  RegistryKey* at = nullptr;
  if (LONG error = resolve(s, key, at); error != ERROR_SUCCESS) return error;
  if (!at->removeValue(name == nullptr ? "" : name)) return ERROR_FILE_NOT_FOUND;
  s.dirty = true;
  return ERROR_SUCCESS;
}

// Deletes a key without subkeys (a key with subkeys: ERROR_ACCESS_DENIED).
LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr || subKey[0] == '\0') return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  std::vector<std::string> path;
  if (!pathOf(s, key, path)) return ERROR_INVALID_HANDLE;
  appendSubKey(path, subKey);
  if (path.size() < 2) return ERROR_ACCESS_DENIED;
  RegistryKey* target = find(s, path);
  if (target == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!target->children.empty()) return ERROR_ACCESS_DENIED;
  std::string last = path.back();
  path.pop_back();
  find(s, path)->removeChild(last);
  s.dirty = true;
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize) {
  if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  Store& s = store();
  std::lock_guard lock(s.mutex);
  refresh(s);
  RegistryKey* at = nullptr;
  if (LONG error = resolve(s, key, at); error != ERROR_SUCCESS) return error;
  if (index >= at->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = at->values[index];
  if (value.name.size() + 1 > *nameSize) {
    *nameSize = static_cast<DWORD>(value.name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameSize = static_cast<DWORD>(value.name.size());
  if (type != nullptr) *type = value.type;
  if (dataSize != nullptr) {
    DWORD length = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
      if (*dataSize < length) {
        *dataSize = length;
        return ERROR_MORE_DATA;
      }
      std::memcpy(data, value.data.data(), length);
    }
    *dataSize = length;
  }
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (rootName(key) == nullptr && s.handles.erase(reinterpret_cast<uintptr_t>(key)) == 0)
    return ERROR_INVALID_HANDLE;
  if (s.loaded && s.handles.empty()) return save(s);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> path;
  if (!pathOf(s, key, path)) return ERROR_INVALID_HANDLE;
  if (s.loaded) return save(s);
  return ERROR_SUCCESS;
}
