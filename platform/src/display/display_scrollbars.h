// The window's own scroll bars (internal): their values and the layout of
// a band, shared by the calls, the painting and the mouse tracking.
#pragma once

#include "win.h"

namespace qor::platform::display {

struct ScrollBarValues {
  int min = 0;
  int max = 100;
  int page = 0;
  int pos = 0;
  UINT disabled = 0;      // ESB_DISABLE_ bits
  bool tracking = false;  // the thumb is being dragged
  int trackPos = 0;
  bool owed = false;  // changed without a redraw since last drawn
};

// The values of one bar (SB_VERT or SB_HORZ) of a window; defaults for a
// window that has none yet.
ScrollBarValues scrollBarValues(HWND hwnd, int bar);
// Sets the thumb drag state (drawn at trackPos while tracking).
void setScrollBarTracking(HWND hwnd, int bar, bool tracking, int trackPos);

// The parts of a bar along its length, in window coordinates.
enum class ScrollPart { none, lineUp, pageUp, thumb, pageDown, lineDown };

struct BandLayout {
  bool present = false;
  RECT band{};          // the whole band
  int start = 0;        // along the bar: where the band begins
  int arrow = 0;        // length of each arrow button
  int length = 0;       // the band's length
  int thumbStart = 0;   // offset of the thumb from `start`, and its length
  int thumbLength = 0;  // 0: no thumb (nothing to scroll, or no room)
};

// The layout of a bar's band (window coordinates), the thumb placed at
// `position`.
BandLayout bandLayout(HWND hwnd, int bar, const ScrollBarValues& values, int position);
ScrollPart partAt(const BandLayout& layout, int bar, POINT inWindow);
// The position that puts the thumb's start at `thumbStart` (clamped).
int positionForThumb(const BandLayout& layout, const ScrollBarValues& values, int thumbStart);

}  // namespace qor::platform::display
