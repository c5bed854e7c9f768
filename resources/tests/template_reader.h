// The platform's template reader, and resource data by id.
#pragma once

#include "../../platform/src/base/resource_templates.h"
#include "win.h"

namespace qor::resources::testing {

using qor::platform::Dialog;
using qor::platform::DialogItem;
using qor::platform::MenuItem;
using qor::platform::NameOrOrdinal;
using qor::platform::readAccelerators;
using qor::platform::readDialog;
using qor::platform::readMenu;

// The data of a resource of a module, or an empty view when absent.
struct ResourceData {
  const void* data = nullptr;
  size_t size = 0;
};

inline ResourceData findResourceData(HMODULE module, WORD id, LPCSTR type) {
  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {LockResource(loaded), SizeofResource(module, found)};
}

}  // namespace qor::resources::testing
