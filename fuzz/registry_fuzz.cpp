// The registry store reader: the fuzz input is a store file.  It is read
// directly (and written back out), then through the registry calls as a
// program reads its settings: each key the file holds is opened and its
// values enumerated and queried into exactly sized buffers, the first
// input byte choosing the small sizes.  Besides the sanitizers' findings, a
// size reported beyond the buffer given aborts.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "registry_store.h"
#include "scratch_folder.h"
#include "win.h"

namespace {

using qor::platform::RegistryKey;

void require(bool holds) {
  if (!holds) abort();
}

const char* folder() { return qor::fuzz::scratchFolder().c_str(); }

HKEY rootKey(const std::string& name) {
  if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  return nullptr;
}

void queryValues(HKEY key, DWORD small) {
  for (DWORD index = 0; index < 32; ++index) {
    for (DWORD size : {small, DWORD{260}}) {
      auto name = std::make_unique<char[]>(size + 1);
      auto bytes = std::make_unique<BYTE[]>(size + 1);
      DWORD nameSize = size;
      DWORD dataSize = size;
      DWORD type = 0;
      const LONG rc =
          RegEnumValue(key, index, name.get(), &nameSize, nullptr, &type, bytes.get(), &dataSize);
      if (rc == ERROR_NO_MORE_ITEMS) return;
      if (rc == ERROR_SUCCESS) {
        require(nameSize < size + 1 && dataSize <= size);
        DWORD querySize = size;
        RegQueryValueEx(key, name.get(), nullptr, &type, bytes.get(), &querySize);
      }
    }
  }
}

// Opens each key of the tree below `path` through the calls.
void walk(const RegistryKey& key, HKEY root, const std::string& path, DWORD small, int& budget) {
  for (const auto& child : key.children) {
    if (--budget < 0) return;
    const std::string childPath = path.empty() ? child->name : path + "\\" + child->name;
    HKEY opened = nullptr;
    if (RegOpenKeyEx(root, childPath.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
      queryValues(opened, small);
      RegCloseKey(opened);
    }
    walk(*child, root, childPath, small, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD small = data[0] % 8;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  RegistryKey tree;
  if (qor::platform::parseRegistry(text, tree)) qor::platform::serializeRegistry(tree);

  // A new file name each time: the store reloads when its file changes.
  static unsigned generation = 0;
  const std::string path = std::string(folder()) + "/store" + std::to_string(generation++ % 2);
  std::filesystem::remove(path + ".damaged");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  setenv("QOR_REGISTRY_FILE", path.c_str(), 1);
  int budget = 64;
  for (const auto& root : tree.children) {
    if (HKEY key = rootKey(root->name)) {
      queryValues(key, small);
      walk(*root, key, "", small, budget);
    }
  }
  return 0;
}
