// Mouse input: the toolkit's mouse events as posted mouse messages to the
// window under the mouse or the capturing window, double-clicks for
// classes that ask for them, the wheel, the cursor position and shapes.
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstdlib>

#include "display_hooks.h"
#include "display_state.h"
#include "display_surface.h"
#include "queue.h"
#include "window.h"

namespace qor::platform::display {
namespace {

constexpr UINT kDoubleClickTime = 500;
constexpr int kDoubleClickDistance = 4;

struct LastPress {
  HWND hwnd = nullptr;
  UINT button = 0;
  ULONG time = 0;
  QPoint at;
};

thread_local LastPress lastPress;

std::atomic<int> cursorX{0};
std::atomic<int> cursorY{0};

bool wantsDoubleClicks(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return false;
  std::lock_guard lock(windowMutex());
  return (w->windowClass->info.style & CS_DBLCLKS) != 0;
}

WPARAM mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// The first message of each button: down, up, double-click.
UINT buttonBase(Qt::MouseButton button, BYTE* vk) {
  switch (button) {
    case Qt::LeftButton:
      *vk = VK_LBUTTON;
      return WM_LBUTTONDOWN;
    case Qt::RightButton:
      *vk = VK_RBUTTON;
      return WM_RBUTTONDOWN;
    case Qt::MiddleButton:
      *vk = VK_MBUTTON;
      return WM_MBUTTONDOWN;
    default:
      return 0;
  }
}

// Where the top-level window's rectangle (its surface) lies on the screen.
POINT windowOriginOnScreen(HWND top) {
  Geometry g = geometry(top);
  return {g.rect.left, g.rect.top};
}

// A window dragged by a press on what its WM_NCHITTEST calls the caption:
// it follows the mouse until the button is released.
struct CaptionDrag {
  HWND top = nullptr;
  QPoint start;    // the mouse on the screen at the press
  POINT origin{};  // the window's place then
};
thread_local CaptionDrag captionDrag;

// Asks the window under a left press where it was hit; HTCAPTION starts a
// drag.  Only windows of this thread are asked (the answer is needed now).
bool startCaptionDrag(HWND top, HWND target, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  Geometry g = geometry(target);
  if (!g.valid || g.threadId != GetCurrentThreadId()) return false;
  POINT screen = windowOriginOnScreen(top);
  const QPoint at = event->position().toPoint();
  const QPoint global(screen.x + at.x(), screen.y + at.y());
  const LPARAM where = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(screen.x + at.x())),
                                  static_cast<WORD>(static_cast<SHORT>(screen.y + at.y())));
  if (SendMessage(target, WM_NCHITTEST, 0, where) != HTCAPTION) return false;
  if (!IsWindow(top)) return true;
  postInputMessage(target, WM_NCLBUTTONDOWN, HTCAPTION, where);
  // The window follows the mouse here (as every window's place is ours to
  // set), until the button is released.
  captionDrag = CaptionDrag{top, global, screen};
  return true;
}

// A mouse event while a caption drag runs: true when the drag took it.
bool followCaptionDrag(QMouseEvent* event) {
  const CaptionDrag drag = captionDrag;
  if (drag.top == nullptr) return false;
  if (!IsWindow(drag.top)) {
    captionDrag = CaptionDrag{};
    return false;
  }
  // The mouse on the screen, from where this window stands now.
  const POINT origin = windowOriginOnScreen(drag.top);
  const QPoint moved = QPoint(origin.x, origin.y) + event->position().toPoint() - drag.start;
  const bool released =
      event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton;
  if (event->type() == QEvent::MouseMove || released) {
    SetWindowPos(drag.top, nullptr, drag.origin.x + moved.x(), drag.origin.y + moved.y(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (released) {
    captionDrag = CaptionDrag{};
    setMouseButtonState(VK_LBUTTON, false);
  }
  return true;
}

// A press activates the top-level window under the mouse, as the window
// pressed (or its parent) answers WM_MOUSEACTIVATE: a dropped list or a
// menu keeps the activation where it is.  While a window holds the capture
// the press is its, and nothing is activated.  True when the answer eats
// the press.
bool eatenByActivation(HWND top, HWND pressed, LRESULT hit, UINT message) {
  if (GetCapture() != nullptr || GetActiveWindow() == top) return false;
  if (geometry(top).style & WS_DISABLED) return false;
  const LRESULT answer =
      SendMessage(pressed, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                  MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
  if (!IsWindow(top) || !IsWindow(pressed)) return true;
  if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) SetActiveWindow(top);
  return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

}  // namespace

void mouseFromToolkit(HWND top, QMouseEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) return;  // the press came first
  if (followCaptionDrag(event)) return;
  QPoint at = event->position().toPoint();
  POINT screen = windowOriginOnScreen(top);
  cursorX.store(screen.x + at.x());
  cursorY.store(screen.y + at.y());
  HWND target = GetCapture();
  if (!target || topLevelOf(target) == nullptr) target = hitTest(top, {at.x(), at.y()});
  POINT origin = clientOriginInTop(target);
  // Client coordinates of the target, relative to its top-level window's
  // surface when the capture lies in another one.
  QPoint local = at - QPoint(origin.x, origin.y);
  if (topLevelOf(target) != top) {
    POINT targetScreen = clientOriginOnScreen(target);
    local = QPoint(screen.x + at.x() - targetScreen.x, screen.y + at.y() - targetScreen.y);
  }
  LPARAM lParam = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(local.x())),
                             static_cast<WORD>(static_cast<SHORT>(local.y())));
  WPARAM flags = mouseFlags(event->buttons(), event->modifiers());
  // Outside the client area of a window that does not hold the capture:
  // the non-client messages, with the part hit and screen coordinates.
  SIZE client = clientSize(target);
  if (GetCapture() != target &&
      (local.x() < 0 || local.y() < 0 || local.x() >= client.cx || local.y() >= client.cy)) {
    Geometry g = geometry(target);
    POINT inWindow{local.x() + g.insets.left, local.y() + g.insets.top};
    LRESULT hit = scrollBarHit(target, inWindow);
    if (hit == HTNOWHERE && inMenuBar(target, {local.x(), local.y()})) hit = HTMENU;
    LPARAM where = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(screen.x + at.x())),
                              static_cast<WORD>(static_cast<SHORT>(screen.y + at.y())));
    UINT message = WM_MOUSEMOVE;
    if (event->type() != QEvent::MouseMove) {
      BYTE vk = 0;
      message = buttonBase(event->button(), &vk);
      if (message == 0) return;
      bool down = event->type() == QEvent::MouseButtonPress;
      setMouseButtonState(vk, down);
      if (!down) message += 1;
      if (down && eatenByActivation(top, target, hit, message)) return;
    }
    postInputMessage(target, message - WM_MOUSEFIRST + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                     where);
    return;
  }
  if (event->type() == QEvent::MouseMove) {
    postInputMessage(target, WM_MOUSEMOVE, flags, lParam);
    return;
  }
  BYTE vk = 0;
  UINT base = buttonBase(event->button(), &vk);
  if (base == 0) return;
  bool down = event->type() == QEvent::MouseButtonPress;
  setMouseButtonState(vk, down);
  if (!down) {
    postInputMessage(target, base + 1, flags, lParam);
    return;
  }
  if (eatenByActivation(top, target, HTCLIENT, base)) return;
  if (startCaptionDrag(top, target, event)) return;
  ULONG time = event->timestamp();
  UINT message = base;
  if (lastPress.hwnd == target && lastPress.button == base &&
      time - lastPress.time <= kDoubleClickTime &&
      std::abs(lastPress.at.x() - at.x()) <= kDoubleClickDistance &&
      std::abs(lastPress.at.y() - at.y()) <= kDoubleClickDistance && wantsDoubleClicks(target)) {
    message = base + 2;
    lastPress = LastPress{};
  } else {
    lastPress = LastPress{target, base, time, at};
  }
  postInputMessage(target, message, flags, lParam);
}

void wheelFromToolkit(HWND top, QWheelEvent* event) {
  QPoint at = event->position().toPoint();
  POINT screen = windowOriginOnScreen(top);
  HWND target = GetFocus();
  if (!target || topLevelOf(target) != top) target = hitTest(top, {at.x(), at.y()});
  WPARAM flags = mouseFlags(event->buttons(), event->modifiers());
  auto delta = static_cast<WORD>(static_cast<SHORT>(event->angleDelta().y()));
  postInputMessage(
      target, WM_MOUSEWHEEL, MAKEWPARAM(flags, delta),
      MAKELPARAM(static_cast<WORD>(screen.x + at.x()), static_cast<WORD>(screen.y + at.y())));
}

}  // namespace qor::platform::display

using namespace qor::platform::display;

UINT GetDoubleClickTime() { return kDoubleClickTime; }

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  *point = {cursorX.load(), cursorY.load()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  cursorX.store(x);
  cursorY.store(y);
  if (isToolkitThread()) QCursor::setPos(x, y);
  return TRUE;
}

// The mouse is not confined; the call answers as if it were.
BOOL ClipCursor(const RECT*) { return TRUE; }

namespace {

std::atomic<HCURSOR> currentCursor{nullptr};

}  // namespace

// Stock cursors are their ids as handles; other cursors are not loaded.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}

HCURSOR SetCursor(HCURSOR cursor) { return currentCursor.exchange(cursor); }

int ShowCursor(BOOL show) {
  static std::atomic<int> count{0};
  return show ? ++count : --count;
}
