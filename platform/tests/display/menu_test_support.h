// Helpers of the menu tests: menu and accelerator resources built in
// memory and registered for a module handle of their own.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win.h"

namespace qor::test {

struct TemplateItem {
  WORD flags = 0;
  WORD id = 0;
  std::string text;
  std::vector<TemplateItem> items;  // of a popup
};

inline void appendMenuLevel(std::vector<char>& out, const std::vector<TemplateItem>& items) {
  auto word = [&](WORD w) {
    out.push_back(static_cast<char>(w & 0xFF));
    out.push_back(static_cast<char>(w >> 8));
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const TemplateItem& item = items[i];
    WORD flags = item.flags | (i + 1 == items.size() ? MF_END : 0);
    word(flags);
    if (!(flags & MF_POPUP)) word(item.id);
    out.insert(out.end(), item.text.begin(), item.text.end());
    out.push_back('\0');
    if (flags & MF_POPUP) appendMenuLevel(out, item.items);
  }
}

// An RT_MENU resource's bytes.
inline std::vector<char> menuTemplate(const std::vector<TemplateItem>& items) {
  std::vector<char> out(4, '\0');  // header: version 0, offset 0
  appendMenuLevel(out, items);
  return out;
}

// An RT_ACCELERATOR resource's bytes.
inline std::vector<char> acceleratorTemplate(const std::vector<ACCEL>& entries) {
  std::vector<char> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    ACCELTABLEENTRY e{
        static_cast<WORD>(entries[i].fVirt | (i + 1 == entries.size() ? ACCEL_LAST_ENTRY : 0)),
        entries[i].key, entries[i].cmd, 0};
    const char* p = reinterpret_cast<const char*>(&e);
    out.insert(out.end(), p, p + sizeof e);
  }
  return out;
}

// A module handle that stands for a resource library in these tests.
inline HMODULE testResourceModule() {
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x6d656e75));
}

// Registers resources (kept alive for the whole run) under the test module.
class TestResources {
 public:
  void add(LPCSTR type, WORD id, std::vector<char> data) {
    blobs_.push_back(std::move(data));
    entries_.push_back(ResourceEntry{type, MAKEINTRESOURCE(id), nullptr, 0});
  }
  void registerAll() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].data = blobs_[i].data();
      entries_[i].size = static_cast<DWORD>(blobs_[i].size());
    }
    RegisterModuleResources(testResourceModule(), entries_.data(), entries_.size());
  }
  ~TestResources() { UnregisterModuleResources(testResourceModule(), entries_.data()); }

 private:
  std::vector<std::vector<char>> blobs_;
  std::vector<ResourceEntry> entries_;
};

// The terminal-like menu bar the tests use: File (Open, a separator, a
// greyed Exit), Session (a placeholder item, to be replaced), Options with
// a cascading Speed submenu.
inline std::vector<TemplateItem> sampleMenu() {
  return {
      {MF_POPUP,
       0,
       "&File",
       {{0, 101, "&Open...\tCtrl+O", {}},
        {MF_SEPARATOR, 0, "", {}},
        {MF_GRAYED, 102, "E&xit", {}}}},
      {MF_POPUP, 0, "&Session", {{0, 200, "(none)", {}}}},
      {MF_POPUP,
       0,
       "&Options",
       {{MF_CHECKED, 301, "&Echo", {}},
        {MF_POPUP, 0, "S&peed", {{0, 311, "&1200", {}}, {0, 312, "&9600", {}}}}}},
  };
}

}  // namespace qor::test
