// The shell shim's decision whether a system is too old for the tray call
// and DrawIconEx, from the value GetVersion reports.
#pragma once

#include "win/types.h"

// True for the NT family (bit 31 clear) with a major version of 3 or less
// and a minor version of 50 or less: NT 3.10 and 3.50 are old, NT 3.51,
// 4.0 and every Windows 95 family system new.
bool isOldShellSystem(DWORD version);
