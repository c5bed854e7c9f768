// The folders the program writes into, and the reason a write failed.
// Included directly (kept out of win.h).
#pragma once

#include "win/types.h"

// Makes the folder and each missing folder above it, every one made for
// the user alone (mode 0700); folders that exist are left as they are.
// TRUE when the folder is there afterwards; else FALSE with the last error
// (FormatMessage gives the reason).  No classic counterpart
// (SHCreateDirectoryEx comes closest).
BOOL QorCreateFolderPath(LPCSTR folder);
