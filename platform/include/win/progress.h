// The progress bar class ("msctls_progress32"), drawn by the layer: a
// sunken box filled from the left (from the bottom with PBS_VERTICAL) to
// the position's share of the range, in blocks, or evenly with PBS_SMOOTH.
// Range 0..100 and step 10 at first; the position stays inside the range,
// except that PBM_STEPIT past the end starts again from the beginning.
#pragma once

#include "win/types.h"

#define PROGRESS_CLASS "msctls_progress32"

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

#define PBM_SETRANGE 0x0401    // lParam: MAKELPARAM(min, max); returns the old range alike
#define PBM_SETPOS 0x0402      // returns the old position
#define PBM_DELTAPOS 0x0403    // returns the old position
#define PBM_SETSTEP 0x0404     // returns the old step
#define PBM_STEPIT 0x0405      // returns the old position
#define PBM_SETRANGE32 0x0406  // wParam min, lParam max
#define PBM_GETRANGE 0x0407    // wParam TRUE: the low end, else the high; lParam PBRANGE* or NULL
#define PBM_GETPOS 0x0408

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;
