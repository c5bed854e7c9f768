// Internal: reads the binary layouts of dialog templates, menus and
// accelerator tables (described in win/resource.h) into plain records,
// checking that each one is consumed exactly to its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win.h"

namespace qor::platform {

// A name-or-ordinal field: an ordinal, or a text (empty = none).
struct NameOrOrdinal {
  std::optional<WORD> ordinal;
  std::string text;
};

struct DialogItem {
  DLGITEMTEMPLATE header;
  NameOrOrdinal windowClass;
  NameOrOrdinal title;
  std::string creationData;
};

struct Dialog {
  DLGTEMPLATE header;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::string title;
  WORD pointSize = 0;
  std::string face;
  std::vector<DialogItem> items;
};

struct MenuItem {
  WORD flags = 0;
  WORD id = 0;
  std::string text;
  std::vector<MenuItem> items;  // of a popup
};

// Each returns nothing when the data is malformed or has bytes left over.
std::optional<Dialog> readDialog(const void* data, size_t size);
std::optional<std::vector<MenuItem>> readMenu(const void* data, size_t size);
std::optional<std::vector<ACCELTABLEENTRY>> readAccelerators(const void* data, size_t size);

}  // namespace qor::platform
