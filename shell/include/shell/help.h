// The program's help file, QORWIN32.HLP, opened at its contents or at a
// keyword.  It is looked for in the install folder, then in the home
// folder; never in the current folder.
#pragma once

#include "win.h"

inline constexpr const char* kHelpFileName = "QORWIN32.HLP";
inline constexpr int kHelpKeywordBytes = 128;

// Keyword id 0 opens the contents; another id names the keyword's resource
// string.  The result of WinHelp, or 0 when the help file is not found
// (nothing is shown then).
BOOL showHelp(HWND owner, UINT keywordId);
