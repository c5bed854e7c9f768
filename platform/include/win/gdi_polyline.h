// Several polylines drawn in one call, with the pen selected in the context
// (beside gdi.h, whose other line functions it joins).
#pragma once

#include "win.h"

// Each polyline of counts[k] points (at least 2; else nothing is drawn and
// the call fails), the points of all of them one after another; each
// leaves out its last point and none is joined to the next.
BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines);
