// Per-module string tables and LoadString.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "modules.h"

namespace {

// Keeps lists of string tables per module handle and copies single strings out of them by id.
// RegisterModuleStrings adds a table, LoadString searches the module's tables, and
// unregisterModuleStrings forgets them when the loader unloads the module. One mutex guards the
// registry. Only pointers to the entries are stored, so a table has to stay in memory for as long
// as it is registered.
struct Table {
  const StringResource* entries;
  size_t count;
};

struct StringRegistry {
  std::mutex mutex;
  std::unordered_map<HMODULE, std::vector<Table>> tables;
};

StringRegistry& registry() {
  static auto* instance = new StringRegistry;  // outlives static destructors
  return *instance;
}

bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Length of the longest prefix of text within limit bytes that does not
// split a double-byte character.
size_t wholeCharacters(const char* text, size_t length, size_t limit) {
  size_t i = 0;
  while (i < length) {
    size_t step = 1;
    // A lead byte without a valid trail byte after it counts as one single-byte character, so the
    // scan still moves on.
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < length &&
        isTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      step = 2;
    }
    // Two single bytes followed by a double-byte character, with limit 3, stop at 2, since 2 + 2
    // exceeds 3.
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

}  // namespace

void RegisterModuleStrings(HMODULE module, const StringResource* table, size_t count) {
  if (table == nullptr) return;
  StringRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& list = r.tables[module];
  // Registering the same table again changes nothing; tables are told apart by address, not by
  // content.
  if (std::none_of(list.begin(), list.end(), [&](const Table& t) { return t.entries == table; })) {
    list.push_back({table, count});
  }
}

namespace qor::platform {

void unregisterModuleStrings(HMODULE module) {
  StringRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  r.tables.erase(module);
}

}  // namespace qor::platform

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = '\0';
  if (module == nullptr) module = GetModuleHandle(nullptr);
  const char* text = nullptr;
  {
    StringRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.tables.find(module);
    if (it != r.tables.end()) {
      // Tables are searched in the order they were registered, so the earliest one holding the id
      // wins.
      for (const Table& t : it->second) {
        for (size_t i = 0; i < t.count && text == nullptr; ++i) {
          if (t.entries[i].id == id) text = t.entries[i].text;
        }
      }
    }
  }
  if (text == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  size_t length = std::strlen(text);
  // A cut string sets no error, and size 1 leaves room only for the terminator, so the result is
  // 0.
  size_t copied = wholeCharacters(text, length, static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}
