// Loading deliverable libraries by their module names.  A module handle is
// the start of the object's mapping, as dladdr reports it, so a handle found
// from a code address and one returned by LoadLibrary agree.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "folder_names.h"
#include "modules.h"

namespace {

using qor::platform::endsWith;
using qor::platform::findEntryInFolder;
using qor::platform::lowerAscii;

// Turns module names into loaded shared objects, runs their DllMain hooks and answers lookups of
// symbols, handles and file names. LoadLibrary resolves a name to a path, opens it with dlopen and
// keeps one counted entry per module in a table under a mutex. FreeLibrary lowers that count and,
// at zero, runs the detach hook, closes the object and drops its registered strings. Objects that
// are not in the table, such as the program itself and its imports, are found by walking the
// dynamic linker's list of link maps.
struct Loaded {
  void* dl = nullptr;
  int references = 0;
  // Kept so that FreeLibrary can still ask by path, after dlclose, whether the object is mapped.
  std::string path;
  bool attached = false;  // its hook saw the attach, so it sees the detach
};

struct ModuleTable {
  std::recursive_mutex mutex;  // DllMain may load further libraries
  std::unordered_map<HMODULE, Loaded> loaded;
};

// Allocated once and never destroyed, so a library freed while static destructors run still finds
// the table and its mutex.
ModuleTable& modules() {
  static auto* instance = new ModuleTable;
  return *instance;
}

std::string programPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty path, which installFolder turns into "/".
  if (n <= 0) return {};
  return std::string(path, static_cast<size_t>(n));
}

HMODULE baseOf(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE baseOfHandle(void* dl) {
  struct link_map* map = nullptr;
  if (dl == nullptr || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  // l_ld points at the object's dynamic section, which lies inside its mapping, so dladdr yields
  // the same base as for any code address there.
  return baseOf(map->l_ld);
}

// File names a module name may have in a folder, lower case.
std::vector<std::string> candidateNames(const std::string& name) {
  // "Foo.DLL" and "foo" both give foo.so and libfoo.so, while a name with another dot in it, such
  // as "foo.so", stands only for itself.
  std::string lower = lowerAscii(name);
  std::string stem;
  if (endsWith(lower, ".dll")) {
    stem = lower.substr(0, lower.size() - 4);
  } else if (lower.find('.') == std::string::npos) {
    stem = lower;
  } else {
    return {lower};
  }
  return {stem + ".so", "lib" + stem + ".so"};
}

// Looks for a module name in one folder, case-insensitively.
std::string findInFolder(const std::string& folder, const std::string& name) {
  std::string entry = findEntryInFolder(folder, candidateNames(name));
  return entry.empty() ? entry : folder + "/" + entry;
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file to load for a module name, or empty.
std::string resolveModule(LPCSTR name) {
  std::string path = PathToSystem(name);
  if (path.empty()) return {};
  size_t slash = path.rfind('/');
  std::string folder = qor::platform::installFolder();
  std::string base = path;
  if (slash != std::string::npos) {
    base = path.substr(slash + 1);
    if (path[0] == '/') {
      // An absolute path that exists is taken exactly as written. Otherwise its last part is
      // searched for in its own folder, so a missing /a/Foo.dll can still resolve to /a/libfoo.so.
      if (isFile(path)) return path;
      folder = slash == 0 ? "/" : path.substr(0, slash);
    } else {
      // A relative folder counts from the install folder, never the current one.
      folder += "/" + path.substr(0, slash);
    }
  }
  if (base.empty()) return {};
  return findInFolder(folder, base);
}

// The loaded object (program or library) whose mapping starts at module.
struct link_map* linkMapOf(HMODULE module) {
  // With a null name dlopen gives the program's own handle. It serves only to reach the list, and
  // is closed at once to balance the reference; the program stays mapped, so the map pointer
  // remains valid.
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  struct link_map* map = nullptr;
  if (self == nullptr || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
  if (self != nullptr) dlclose(self);
  while (map != nullptr && map->l_prev != nullptr) map = map->l_prev;
  for (; map != nullptr; map = map->l_next) {
    if (baseOf(map->l_ld) == module) return map;
  }
  return nullptr;
}

DLLMAINPROC entryOf(void* dl, HMODULE module) {
  void* symbol = dlsym(dl, "DllMain");
  // dlsym also searches the library's dependencies: only its own counts.
  if (symbol == nullptr || baseOf(symbol) != module) return nullptr;
  return reinterpret_cast<DLLMAINPROC>(symbol);
}

bool stillMapped(const std::string& path) {
  // RTLD_NOLOAD succeeds only if the object is already mapped, but it then adds a reference, which
  // has to be given back.
  void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (dl == nullptr) return false;
  dlclose(dl);
  return true;
}

}  // namespace

namespace qor::platform {

std::string installFolder() {
  // The environment variable wins over the program's own folder when it is set and not empty.
  // Trailing slashes are cut, so "/opt/x//" becomes "/opt/x", but a lone "/" stays.
  if (const char* dir = std::getenv("QOR_BIN_DIR"); dir != nullptr && dir[0] != '\0') {
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  std::string program = programPath();
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) return "/";
  return slash == 0 ? "/" : program.substr(0, slash);
}

}  // namespace qor::platform

HMODULE QorModuleFromAddress(const void* address) { return baseOf(address); }

HMODULE LoadLibrary(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = resolveModule(name);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleTable& table = modules();
  std::lock_guard lock(table.mutex);
  // A library already mapped by the program's own imports gets no hook call.
  void* already = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* dl = already != nullptr ? already : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW binds all functions here, so an unresolved symbol or missing dependency also ends in
  // this branch. The caller sees one error code, and the linker's own reason goes to stderr.
  if (dl == nullptr) {
    std::fprintf(stderr, "LoadLibrary: %s\n", dlerror());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = baseOfHandle(dl);
  if (module == nullptr) {
    dlclose(dl);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A repeated load only raises the count: after two LoadLibrary calls references is 2, yet a
  // single dlopen reference is held, which the last FreeLibrary closes.
  auto it = table.loaded.find(module);
  if (it != table.loaded.end()) {
    ++it->second.references;
    dlclose(dl);  // one dlopen per table entry is kept
    return module;
  }
  // The entry is stored before the hook runs, so a DllMain that asks for its own module finds it
  // in the table.
  table.loaded[module] = Loaded{dl, 1, path, already == nullptr};
  if (already == nullptr) {
    if (DLLMAINPROC entry = entryOf(dl, module);
        entry != nullptr && !entry(module, DLL_PROCESS_ATTACH, nullptr)) {
      table.loaded.erase(module);
      dlclose(dl);
      // A handle is only an address, which a later mapping may reuse, so strings left under it
      // could answer for a different library.
      if (!stillMapped(path)) qor::platform::unregisterModuleStrings(module);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return module;
}

BOOL FreeLibrary(HMODULE module) {
  ModuleTable& table = modules();
  std::lock_guard lock(table.mutex);
  auto it = table.loaded.find(module);
  if (it == table.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.references > 0) return TRUE;
  // Copied first, because erase invalidates the iterator and the handle and path are still needed
  // below.
  Loaded entry = it->second;
  table.loaded.erase(it);
  // The hook must run before dlclose, while its code is still mapped. The entry is already gone by
  // then, so a nested FreeLibrary of this module fails with ERROR_INVALID_HANDLE.
  if (DLLMAINPROC hook = entry.attached ? entryOf(entry.dl, module) : nullptr) {
    hook(module, DLL_PROCESS_DETACH, nullptr);
  }
  dlclose(entry.dl);
  // A library the program also imports stays mapped and keeps its strings.
  if (!stillMapped(entry.path)) qor::platform::unregisterModuleStrings(module);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (name == nullptr || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // exports are bound by name only
    return nullptr;
  }
  if (module == nullptr) module = GetModuleHandle(nullptr);
  void* dl = nullptr;
  // True when this call opened the handle itself and must close it; a handle from the table
  // belongs to its entry.
  bool own = false;
  {
    ModuleTable& table = modules();
    std::lock_guard lock(table.mutex);
    auto it = table.loaded.find(module);
    if (it != table.loaded.end()) dl = it->second.dl;
  }
  if (dl == nullptr) {
    struct link_map* map = linkMapOf(module);
    if (map == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // The main program has an empty l_name, and dlopen takes a null name for it.
    const char* file = (map->l_name == nullptr || map->l_name[0] == '\0') ? nullptr : map->l_name;
    dl = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    own = true;
  }
  void* symbol = dl != nullptr ? dlsym(dl, name) : nullptr;
  if (own && dl != nullptr) dlclose(dl);
  // dlsym may also find the name in a dependency, so a symbol outside this module's mapping counts
  // as not found.
  if (symbol == nullptr || baseOf(symbol) != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(LPCSTR name) {
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  struct link_map* map = nullptr;
  if (self == nullptr || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = nullptr;
  if (self != nullptr) dlclose(self);
  if (map == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  while (map->l_prev != nullptr) map = map->l_prev;
  // The head of the list is the main program, which is what a null name means.
  if (name == nullptr) return baseOf(map->l_ld);
  std::string path = PathToSystem(name);
  size_t slash = path.rfind('/');
  std::vector<std::string> wanted =
      candidateNames(slash == std::string::npos ? path : path.substr(slash + 1));
  // Only file names are compared, so a folder in the request is ignored and "Foo" matches a loaded
  // /a/libfoo.so. No reference is taken, so the result needs no FreeLibrary.
  for (; map != nullptr; map = map->l_next) {
    if (map->l_name == nullptr || map->l_name[0] == '\0') continue;
    std::string file = map->l_name;
    size_t cut = file.rfind('/');
    std::string lower = lowerAscii(cut == std::string::npos ? file : file.substr(cut + 1));
    if (std::find(wanted.begin(), wanted.end(), lower) != wanted.end()) return baseOf(map->l_ld);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  buffer[0] = '\0';
  if (module == nullptr) module = GetModuleHandle(nullptr);
  struct link_map* map = linkMapOf(module);
  if (map == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string path;
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    path = programPath();
  } else {
    char resolved[PATH_MAX];
    path = realpath(map->l_name, resolved) != nullptr ? resolved : map->l_name;
  }
  std::string text = PathFromSystem(path);
  // One byte is reserved for the terminator: a 10-byte path with size 5 copies 4 bytes, returns 4
  // and sets ERROR_INSUFFICIENT_BUFFER. A path that fits leaves the last error untouched.
  DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  if (length < text.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return length;
}
