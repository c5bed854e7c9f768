// Scroll bars: the window's own bars, which the WS_VSCROLL and WS_HSCROLL
// styles give it as a band at the right (SM_CXVSCROLL wide) and at the
// bottom (SM_CYHSCROLL high) inside its window rectangle, outside the
// client area.
//
// Each bar has a range (min..max, 0..100 at first), a page (0: none) and a
// position, kept between min and max - page + 1.  Setting a range or page
// that leaves nothing to scroll hides the bar (or, with SIF_DISABLENOSCROLL,
// disables it); one that gives something to scroll shows it again.  Showing
// or hiding a bar changes the client area and sends WM_SIZE.
//
// The mouse on a bar sends the window WM_VSCROLL / WM_HSCROLL (code in the
// low word of wParam, the scroll bar handle 0 in lParam): SB_LINEUP /
// SB_LINEDOWN on the arrows and SB_PAGEUP / SB_PAGEDOWN on the shaft, again
// while the button stays down; dragging the thumb sends SB_THUMBTRACK with
// the position in the high word for each change and SB_THUMBPOSITION at
// the release; every press ends with SB_ENDSCROLL.  The bar does not move
// by itself: the window sets the new position.
#pragma once

#include "win/types.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;  // while the thumb is dragged: where it is
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// bar: SB_VERT or SB_HORZ.  Returns the position after the change.  May be
// called from any thread; the bar is redrawn by the window's thread.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// Fills the fields fMask names; FALSE for a window or bar that is not one.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// Returns the previous position.
int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
// min == max hides the bar.
BOOL SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minimum, LPINT maximum);
// bar: SB_VERT, SB_HORZ or SB_BOTH.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// flags: SB_VERT, SB_HORZ or SB_BOTH; arrows: ESB_ value.  FALSE when
// nothing changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
