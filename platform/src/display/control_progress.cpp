// The progress bar class: range, position and step by PBM_ messages; the
// bar drawn in blocks or smooth, across or upward.
#include <algorithm>

#include "control_common.h"

namespace qor::platform::controls {
namespace {

// setRange() and setPos() keep low <= pos <= high, which std::clamp and the drawing depend on.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  HFONT font = nullptr;
};

// Takes a long long so that a position plus a large delta is limited to the range instead of
// overflowing an int.
void setPos(HWND hwnd, ProgressState& s, long long pos) {
  int clamped = static_cast<int>(std::clamp<long long>(pos, s.low, s.high));
  if (clamped == s.pos) return;
  s.pos = clamped;
  // No erase is needed, as paint() covers the whole client area.
  InvalidateRect(hwnd, nullptr, FALSE);
}

void setRange(HWND hwnd, ProgressState& s, int low, int high) {
  s.low = low;
  // A high end below the low one is raised to it: 50 and 20 give the range 50 to 50.
  s.high = std::max(high, low);
  s.pos = std::clamp(s.pos, s.low, s.high);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void paint(HWND hwnd, ProgressState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
  RECT edge = client;
  DrawEdge(hdc, &edge, BDR_SUNKENOUTER, BF_RECT);
  RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  bool vertical = (style & PBS_VERTICAL) != 0;
  long long span = static_cast<long long>(s.high) - s.low;
  int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  int thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  // With range 0 to 200, position 50 and length 120 this gives 50 * 120 / 200 = 30. The product is
  // taken in 64 bits, and an empty range draws no bar instead of dividing by zero.
  int filled =
      span > 0 ? static_cast<int>((static_cast<long long>(s.pos) - s.low) * length / span) : 0;
  HBRUSH bar = GetSysColorBrush(COLOR_HIGHLIGHT);
  if (style & PBS_SMOOTH) {
    // Screen y grows downwards, so a vertical bar is measured back from the bottom edge.
    RECT r = vertical ? RECT{inner.left, inner.bottom - filled, inner.right, inner.bottom}
                      : RECT{inner.left, inner.top, inner.left + filled, inner.bottom};
    FillRect(hdc, &r, bar);
  } else {
    // Blocks two-thirds as long as the bar is thick, with a gap of 2.
    int block = std::max(thickness * 2 / 3, 2);
    // A block that has begun is drawn whole: thickness 12 gives blocks of 8, and filled 25 draws
    // them at 0, 10 and 20, the last reaching 28. Only the end of the bar cuts one short.
    for (int at = 0; at < filled; at += block + 2) {
      int end = std::min(at + block, length);
      RECT r = vertical ? RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}
                        : RECT{inner.left + at, inner.top, inner.left + end, inner.bottom};
      FillRect(hdc, &r, bar);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ProgressState* s = trackState<ProgressState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (auto r = commonMessage(hwnd, msg, wParam, lParam, s->font, TextChange::Repaint)) return *r;
  // Taken before the change, since the position messages answer with the old value.
  int old = s->pos;
  switch (msg) {
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case PBM_SETRANGE: {
      // The answer has 16 bits for each end, so wider limits are cut; PBM_GETRANGE gives them in
      // full.
      LRESULT previous = MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
      setRange(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      return previous;
    }
    case PBM_SETRANGE32: {
      LRESULT previous = MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
      setRange(hwnd, *s, static_cast<int>(wParam), static_cast<int>(lParam));
      return previous;
    }
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {s->low, s->high};
      return wParam ? s->low : s->high;
    case PBM_SETPOS:
      setPos(hwnd, *s, static_cast<int>(wParam));
      return old;
    case PBM_DELTAPOS:
      setPos(hwnd, *s, static_cast<long long>(s->pos) + static_cast<int>(wParam));
      return old;
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      int previous = s->step;
      s->step = static_cast<int>(wParam);
      return previous;
    }
    case PBM_STEPIT: {
      // With range 0 to 100, position 95 and step 10, 105 becomes 0 + 5 % 101 = 5. A step of -10
      // from 3 gives -7, which becomes 100 - 7 = 93.
      long long next = static_cast<long long>(s->pos) + s->step;
      // Past either end the bar starts again from the other.
      if (next > s->high)
        next = s->low + (next - s->high) % (static_cast<long long>(s->high) - s->low + 1);
      if (next < s->low)
        next = s->high - (s->low - next) % (static_cast<long long>(s->high) - s->low + 1);
      setPos(hwnd, *s, next);
      return old;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

struct Registration {
  // The redraw styles repaint the whole bar on resizing, because its filled length depends on the
  // window's size.
  Registration() { registerControlClass(PROGRESS_CLASS, progressProc, CS_HREDRAW | CS_VREDRAW); }
} registration;

}  // namespace
}  // namespace qor::platform::controls
