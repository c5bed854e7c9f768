// Values of a window's class, shared by all its windows (included
// directly, after win.h): only the background brush is kept.
#pragma once

#include "win/types.h"

#define GCL_HBRBACKGROUND (-10)
#define GCLP_HBRBACKGROUND GCL_HBRBACKGROUND

// GCL_HBRBACKGROUND only; another index fails and answers 0.  The set
// answers the previous value (the caller owns it and may delete it).
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);
ULONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value);
