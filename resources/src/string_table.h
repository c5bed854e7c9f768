// The string table of this resource library (generated per language).
#pragma once

#include <cstddef>

#include "win.h"

namespace qor::resources {

// The strings sorted by id.
const StringResource* stringTable(size_t* count);

}  // namespace qor::resources
