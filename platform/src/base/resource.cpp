// Module resource tables and the resource calls that read them.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "win.h"

namespace {

// A borrowed array: only its address and length are kept, so the entries must stay in memory and
// in place while registered, and as long as handles into them are used.
struct Table {
  const ResourceEntry* entries;
  size_t count;
};

struct ResourceRegistry {
  std::mutex mutex;
  // A module may register several tables; they are searched in the order of registration.
  std::unordered_map<HMODULE, std::vector<Table>> tables;
};

ResourceRegistry& registry() {
  static auto* instance = new ResourceRegistry;  // outlives static destructors
  return *instance;
}

HMODULE moduleOrProgram(HMODULE module) {
  return module != nullptr ? module : GetModuleHandle(nullptr);
}

// A text name "#123" stands for the id 123.
bool numericName(LPCSTR name, WORD* id) {
  // A bare "#" is an ordinary text name, not id 0.
  if (name[0] != '#' || name[1] == '\0') return false;
  unsigned value = 0;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Checked at each digit, so a long run of digits can't overflow value: "#65535" is an id,
    // while "#65536" fails here and is compared as text.
    if (value > 0xFFFF) return false;
  }
  *id = static_cast<WORD>(value);
  return true;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(LPCSTR a, LPCSTR b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (upperAscii(*a) != upperAscii(*b)) return false;
  }
  // The loop stops at the end of the shorter text, so this is true only if both ended: "ICON"
  // against "ICONS" compares '\0' with 'S' and fails.
  return *a == *b;
}

// Compares a wanted type or name with a stored one: ids with ids, texts
// without regard to case.
bool sameName(LPCSTR wanted, LPCSTR stored) {
  WORD id = 0;
  // Only the wanted side is converted: "#5" finds an entry stored under id 5, but a stored text
  // "#5" is not read as an id.
  if (!IS_INTRESOURCE(wanted) && numericName(wanted, &id)) wanted = MAKEINTRESOURCE(id);
  // An id is carried in the pointer value itself, so it must not be dereferenced; an id never
  // equals a text.
  if (IS_INTRESOURCE(wanted) || IS_INTRESOURCE(stored)) return wanted == stored;
  return sameText(wanted, stored);
}

// The entry behind a handle, when the handle belongs to the module.
const ResourceEntry* entryOf(HMODULE module, HRSRC resource) {
  const auto* wanted = reinterpret_cast<const ResourceEntry*>(resource);
  if (wanted == nullptr) return nullptr;
  ResourceRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.tables.find(moduleOrProgram(module));
  if (it == r.tables.end()) return nullptr;
  for (const Table& t : it->second) {
    // A handle is the address of its entry, so a range test against the module's tables validates
    // it without reading through it.
    if (wanted >= t.entries && wanted < t.entries + t.count) return wanted;
  }
  return nullptr;
}

}  // namespace

void RegisterModuleResources(HMODULE module, const ResourceEntry* table, size_t count) {
  if (table == nullptr) return;
  ResourceRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& list = r.tables[module];
  // Registering the same table again changes nothing; the count given first stays.
  if (std::none_of(list.begin(), list.end(), [&](const Table& t) { return t.entries == table; })) {
    list.push_back({table, count});
  }
}

void UnregisterModuleResources(HMODULE module, const ResourceEntry* table) {
  ResourceRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.tables.find(module);
  if (it == r.tables.end()) return;
  std::erase_if(it->second, [&](const Table& t) { return t.entries == table; });
  if (it->second.empty()) r.tables.erase(it);
}

// The first entry matching both type and name wins; the last error tells an unknown type from a
// known type lacking that name.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ResourceRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.tables.find(moduleOrProgram(module));
  bool typeSeen = false;
  if (it != r.tables.end()) {
    for (const Table& t : it->second) {
      for (size_t i = 0; i < t.count; ++i) {
        const ResourceEntry& e = t.entries[i];
        if (!sameName(type, e.type)) continue;
        typeSeen = true;
        if (sameName(name, e.name)) return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&e));
      }
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* e = entryOf(module, resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Nothing is copied: the result points at the module's own data, which LockResource hands back
  // unchanged and FreeResource has no need to release.
  return const_cast<void*>(e->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* e = entryOf(module, resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }
