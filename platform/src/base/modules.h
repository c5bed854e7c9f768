// Internal: module identity shared by the loader and the string tables.
#pragma once

#include <string>

#include "win.h"

namespace qor::platform {

// Drops every string table registered for a module that has been unloaded.
void unregisterModuleStrings(HMODULE module);
// The folder deliverables are loaded from (no trailing '/'), system form.
std::string installFolder();

}  // namespace qor::platform
