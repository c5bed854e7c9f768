// The mouse on a window's scroll bar: from the press on the band until the
// button is released, the bar keeps the capture and reads the mouse
// messages itself, sending the window its WM_VSCROLL / WM_HSCROLL codes.
#include <algorithm>

#include "display_scrollbars.h"
#include "display_state.h"

namespace qor::platform::display {
namespace {

// Delay before a held arrow or shaft repeats, and between repeats.
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 50;

POINT screenToWindow(HWND hwnd, POINT screen) {
  RECT window{};
  GetWindowRect(hwnd, &window);
  return {screen.x - window.left, screen.y - window.top};
}

// The mouse position of a mouse message for the window, in its window
// coordinates.
POINT messagePoint(HWND hwnd, const MSG& msg) {
  POINT p{static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ClientToScreen(hwnd, &p);
  return screenToWindow(hwnd, p);
}

int partCode(ScrollPart part) {
  switch (part) {
    case ScrollPart::lineUp:
      return SB_LINEUP;
    case ScrollPart::lineDown:
      return SB_LINEDOWN;
    case ScrollPart::pageUp:
      return SB_PAGEUP;
    case ScrollPart::pageDown:
      return SB_PAGEDOWN;
    default:
      return -1;
  }
}

bool isMove(UINT message) { return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE; }
bool isRelease(UINT message) { return message == WM_LBUTTONUP || message == WM_NCLBUTTONUP; }
bool isOtherMouse(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

class Tracker {
 public:
  Tracker(HWND hwnd, int bar)
      : hwnd_(hwnd), bar_(bar), message_(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL) {}

  void run(POINT screen) {
    ScrollBarValues v = scrollBarValues(hwnd_, bar_);
    BandLayout layout = bandLayout(hwnd_, bar_, v, v.pos);
    POINT at = screenToWindow(hwnd_, screen);
    part_ = partAt(layout, bar_, at);
    last_ = at;
    if (part_ == ScrollPart::none || v.disabled == ESB_DISABLE_BOTH) return;
    if ((part_ == ScrollPart::lineUp && (v.disabled & ESB_DISABLE_UP)) ||
        (part_ == ScrollPart::lineDown && (v.disabled & ESB_DISABLE_DOWN))) {
      return;
    }
    SetCapture(hwnd_);
    if (part_ == ScrollPart::thumb) {
      grab_ = along(at) - (layout.start + layout.thumbStart);
      trackPos_ = v.pos;
      setScrollBarTracking(hwnd_, bar_, true, trackPos_);
    } else {
      send(partCode(part_), 0);
      timer_ = SetTimer(nullptr, 0, kRepeatDelayMs, nullptr);
    }
    loop();
    if (timer_) KillTimer(nullptr, timer_);
    if (part_ == ScrollPart::thumb) setScrollBarTracking(hwnd_, bar_, false, 0);
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (IsWindow(hwnd_)) {
      send(SB_ENDSCROLL, 0);
      paintScrollBars(hwnd_);
    }
  }

 private:
  int along(POINT p) const { return bar_ == SB_VERT ? p.y : p.x; }

  void send(int code, int position) {
    SendMessage(hwnd_, message_, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                0);
  }

  void loop() {
    MSG msg;
    while (IsWindow(hwnd_) && GetCapture() == hwnd_) {
      BOOL got = GetMessage(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
        return;
      }
      if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == timer_) {
        repeat();
        continue;
      }
      if (msg.hwnd == hwnd_ && isMove(msg.message)) {
        moved(messagePoint(hwnd_, msg));
        continue;
      }
      if (msg.hwnd == hwnd_ && isRelease(msg.message)) {
        if (part_ == ScrollPart::thumb) {
          moved(messagePoint(hwnd_, msg));
          send(SB_THUMBPOSITION, trackPos_);
        }
        return;
      }
      if (isOtherMouse(msg.message)) continue;  // the bar holds the mouse
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  void moved(POINT at) {
    ScrollBarValues v = scrollBarValues(hwnd_, bar_);
    BandLayout layout = bandLayout(hwnd_, bar_, v, v.pos);
    if (part_ != ScrollPart::thumb) {
      last_ = at;
      return;
    }
    int position = positionForThumb(layout, v, along(at) - grab_ - layout.start);
    if (position == trackPos_) return;
    trackPos_ = position;
    setScrollBarTracking(hwnd_, bar_, true, trackPos_);
    paintScrollBars(hwnd_);
    send(SB_THUMBTRACK, trackPos_);
  }

  void repeat() {
    if (!repeating_) {
      repeating_ = true;
      timer_ = SetTimer(nullptr, timer_, kRepeatIntervalMs, nullptr);
    }
    // A held arrow or shaft repeats only while the mouse stays on it (the
    // shaft until the thumb reaches the mouse).
    ScrollBarValues v = scrollBarValues(hwnd_, bar_);
    if (partAt(bandLayout(hwnd_, bar_, v, v.pos), bar_, last_) != part_) return;
    send(partCode(part_), 0);
  }

  HWND hwnd_;
  int bar_;
  UINT message_;
  ScrollPart part_ = ScrollPart::none;
  int grab_ = 0;
  int trackPos_ = 0;
  UINT_PTR timer_ = 0;
  bool repeating_ = false;
  POINT last_{};  // where the mouse is
};

}  // namespace

void trackScrollBar(HWND hwnd, int bar, POINT screen) {
  if (!IsWindow(hwnd) || (bar != SB_VERT && bar != SB_HORZ)) return;
  Tracker(hwnd, bar).run(screen);
}

}  // namespace qor::platform::display
