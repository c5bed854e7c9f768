// Activation, keyboard focus and mouse capture (per thread, as each
// thread has its own input state).
#include "display_hooks.h"
#include "display_state.h"
#include "display_surface.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Holds the active, focus and capture windows of each thread and sends the messages that go with a
// change. Activation by the program and by the window manager both end in activate(), and SetFocus
// activates the top-level window first when it is not the active one. SendMessage runs window
// procedures that can move these handles or destroy windows, so the code tests them again after
// sending. The getters drop a handle whose window is gone.
thread_local HWND activeWindow = nullptr;
thread_local HWND focusWindow = nullptr;
thread_local HWND captureWindow = nullptr;

WPARAM minimizedFlag(HWND hwnd) { return IsIconic(hwnd) ? 1 : 0; }

// Returns the window active before, or null when there was none or hwnd is not a window.
HWND activate(HWND hwnd, bool fromToolkit) {
  if (hwnd) hwnd = topLevelOf(hwnd);
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  HWND old = activeWindow;
  if (old && !IsWindow(old)) old = nullptr;
  if (hwnd == old) return old;
  // Stored before any message, so a handler that calls GetActiveWindow sees the new window.
  activeWindow = hwnd;
  if (old) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimizedFlag(old)),
                reinterpret_cast<LPARAM>(hwnd));
    // The focus is dropped here just when nothing becomes active; otherwise it stays until
    // SetFocus moves it.
    if (!hwnd && focusWindow && (focusWindow == old || IsChild(old, focusWindow)))
      SetFocus(nullptr);
  }
  // A handler of the old window may have activated something else, and then this activation must
  // not go on.
  if (hwnd && activeWindow == hwnd) {
    Geometry g = geometry(hwnd);
    // Remembered on the owner's top-level window for GetLastActivePopup. The lock ends with this
    // block, before messages are sent.
    if (g.owner) {
      std::lock_guard lock(displayMutex());
      if (WindowState* owner = stateLocked(topLevelOf(g.owner))) owner->lastActivePopup = hwnd;
    }
    SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimizedFlag(hwnd)),
                reinterpret_cast<LPARAM>(old));
    // When the toolkit reported the activation, its surface is already active.
    if (!fromToolkit) activateSurface(hwnd);
  }
  return old;
}

}  // namespace

void activatedFromToolkit(HWND top) {
  if (!IsWindow(top)) return;
  // A window that never becomes active stays so whatever the window
  // manager does with its surface.
  if (geometry(top).exStyle & WS_EX_NOACTIVATE) return;
  if (!IsWindowEnabled(top)) {
    // A disabled window never becomes the active window: the window system's
    // activation goes to its enabled owned popup (the modal dialog or box
    // that disabled it), whose surface is then raised instead.
    HWND popup = GetLastActivePopup(top);
    if (popup == top || !IsWindowEnabled(popup)) return;
    // activate() returns early for the window that is already active, so in that case the surface
    // is raised directly.
    if (activeWindow != popup)
      activate(popup, false);
    else
      activateSurface(popup);
    return;
  }
  if (activeWindow != top) activate(top, true);
}

void focusWindowDestroyed(HWND hwnd) {
  if (focusWindow == hwnd) focusWindow = nullptr;
  if (activeWindow == hwnd) activeWindow = nullptr;
  if (captureWindow == hwnd) captureWindow = nullptr;
}

}  // namespace qor::platform::display

using namespace qor::platform::display;

HWND SetActiveWindow(HWND hwnd) { return activate(hwnd, false); }

HWND GetActiveWindow() {
  if (activeWindow && !IsWindow(activeWindow)) activeWindow = nullptr;
  return activeWindow;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  activate(hwnd, false);
  return TRUE;
}

HWND GetLastActivePopup(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  HWND popup = nullptr;
  {
    std::lock_guard lock(displayMutex());
    if (WindowState* state = stateLocked(hwnd)) popup = state->lastActivePopup;
  }
  if (popup && IsWindow(popup) && IsWindowVisible(popup)) return popup;
  return hwnd;
}

HWND SetFocus(HWND hwnd) {
  HWND old = focusWindow;
  if (old && !IsWindow(old)) old = nullptr;
  if (hwnd == nullptr) {
    // Cleared first, so GetFocus returns null inside the WM_KILLFOCUS handler.
    focusWindow = nullptr;
    if (old) SendMessage(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd == old) return old;
  HWND top = topLevelOf(hwnd);
  if (top != activeWindow) {
    activate(top, false);
    // Handlers run by the activation may have moved the focus: to hwnd, which leaves nothing to
    // do, or elsewhere, so the window losing it is read again.
    if (focusWindow == hwnd) return old;  // the activation gave it the focus
    old = focusWindow;
    if (old && !IsWindow(old)) old = nullptr;
  }
  if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed hwnd.
  if (!IsWindow(hwnd)) return old;
  focusWindow = hwnd;
  SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  if (focusWindow && !IsWindow(focusWindow)) focusWindow = nullptr;
  return focusWindow;
}

HWND SetCapture(HWND hwnd) {
  HWND old = captureWindow;
  // An invalid handle leaves the capture as it is; null passes and gives the capture up.
  if (hwnd && !IsWindow(hwnd)) return old;
  captureWindow = hwnd;
  if (old && old != hwnd && IsWindow(old)) {
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  HWND old = captureWindow;
  captureWindow = nullptr;
  // The capture is already cleared, so the handler can take it again without this call undoing
  // that.
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  if (captureWindow && !IsWindow(captureWindow)) captureWindow = nullptr;
  return captureWindow;
}
