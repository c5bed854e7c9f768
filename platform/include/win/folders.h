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

// FormatMessage with FORMAT_MESSAGE_FROM_SYSTEM: the system's text for an
// error code (inserts are never expanded).  When the code is the thread's
// last error and a system call set it, the text is that call's own reason
// (so a read-only file system and a refused permission read apart).  The
// characters written, 0 for other sources or a buffer too small.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                    DWORD size, void* arguments);
