// Internal: the registry store, a tree of keys with typed values, kept in
// one text file.
//
// File form (CP932 bytes; bytes below 0x20, '"', '\\', '[' and ']' in names
// are written as \xHH):
//   QOR-REGISTRY 1
//   [HKEY_CURRENT_USER\Software\Olvento]
//   "Name"=1:48656c6c6f00        (value type in decimal, data in hex)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win.h"

namespace qor::platform {

// The largest value and store accepted.
constexpr size_t kMaxRegistryValueBytes = 1024 * 1024;
constexpr size_t kMaxRegistryFileBytes = 64 * 1024 * 1024;

struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct RegistryKey {
  std::string name;
  std::vector<RegistryValue> values;
  std::vector<std::unique_ptr<RegistryKey>> children;

  RegistryKey* child(const std::string& childName) const;
  RegistryKey& childOrNew(const std::string& childName, bool* created);
  RegistryValue* value(const std::string& valueName);
  bool removeValue(const std::string& valueName);
  bool removeChild(const std::string& childName);
};

// The whole tree: its root's children are the predefined roots.
std::string serializeRegistry(const RegistryKey& root);
// Reads a store file's text; false when it is not a store (the tree is
// then empty).
bool parseRegistry(const std::string& text, RegistryKey& root);

}  // namespace qor::platform
