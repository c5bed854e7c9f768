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

// Replaces a file's whole contents so that a reader, or the next start
// after a crash or a kill, finds either the old contents or the new ones,
// never a mixture or an empty file: the bytes go to a temporary file beside
// it that is renamed over it.  An existing file keeps its mode; a new one
// is made for the user alone.  TRUE when written; else FALSE with the last
// error and the old file untouched.  No classic counterpart (ReplaceFile
// comes closest).
BOOL QorReplaceFile(LPCSTR path, LPCVOID data, DWORD size);
// Removes the temporary files that replacements of this file left when
// their process was killed (a replacement still in progress is left
// alone); called when the program starts to read the file.  The number
// removed.
int QorRemoveLeftoverTemporaries(LPCSTR path);
