// Internal: DOS wildcard matching of CP932 file names.
#pragma once

#include "win.h"

namespace qor::platform {

// '*' matches any run of characters, '?' exactly one (a double-byte
// character counts as one); letters compare case-insensitively.  A mask
// ending in ".*" also matches the name without an extension ("*.*" matches
// every name), and one ending in "." matches only names without a dot.
bool matchDosWildcard(LPCSTR mask, LPCSTR name);

}  // namespace qor::platform
