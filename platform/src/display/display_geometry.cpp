// Showing, placing and sizing windows; rectangles and coordinates.
#include <algorithm>

#include "display_state.h"
#include "display_surface.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Places, sizes, shows and hides windows and converts between their coordinates. The public
// placing calls, ShowWindow and the toolkit's own changes meet in placeWindow(), which stores the
// rectangle and visible style, invalidates what needs drawing, updates the surface and sends the
// position messages. The minimized and maximized flags live in WindowState beside the normal
// rectangle to go back to. Child rectangles are relative to the parent's client area and top-level
// ones to the screen, which is why the conversions add or subtract client origins.
constexpr int kMaximumTrackSize = 32767;

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A window that is no longer registered gives 0, which reads as having no redraw styles.
DWORD classStyle(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return 0;
  std::lock_guard lock(windowMutex());
  return w->windowClass->info.style;
}

// Keeps a top-level window's size within what WM_GETMINMAXINFO allows.
void clampTrackSize(HWND hwnd, int* width, int* height) {
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  // Filled in before sending, so fields the handler leaves alone allow sizes from 0 to 32767. With
  // a minimum width of 120 set by the handler, a requested 50 becomes 120.
  MINMAXINFO info{};
  info.ptMaxSize = {desktop.right - desktop.left, desktop.bottom - desktop.top};
  info.ptMaxTrackSize = {kMaximumTrackSize, kMaximumTrackSize};
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  *width = std::clamp<int>(*width, std::max<LONG>(info.ptMinTrackSize.x, 0),
                           std::max<LONG>(info.ptMaxTrackSize.x, 0));
  *height = std::clamp<int>(*height, std::max<LONG>(info.ptMinTrackSize.y, 0),
                            std::max<LONG>(info.ptMaxTrackSize.y, 0));
}

// Another visible top-level window of the thread to activate when the
// active one goes away: the owner first.
HWND successorOf(HWND hwnd) {
  Geometry g = geometry(hwnd);
  if (g.owner && IsWindowVisible(g.owner)) return g.owner;
  for (HWND top : topLevelWindows()) {
    if (top == hwnd || !IsWindowVisible(top)) continue;
    // Activation is kept per thread, so a window of another thread cannot take over.
    if (geometry(top).threadId == GetCurrentThreadId()) return top;
  }
  return nullptr;
}

}  // namespace

// The one path through which windows are placed, sized, shown and hidden.
BOOL placeWindow(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags,
                 bool fromToolkit) {
  // A snapshot from before the change; the tests below compare against it, so it must not be read
  // again midway.
  Geometry g = geometry(hwnd);
  if (!g.valid || hwnd == GetDesktopWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ensureHooks();
  RECT old = g.rect;
  // With these flags the caller's numbers are ignored and the current ones put in their place, so
  // callers may pass zeros.
  if (flags & SWP_NOMOVE) {
    x = old.left;
    y = old.top;
  }
  if (flags & SWP_NOSIZE) {
    width = old.right - old.left;
    height = old.bottom - old.top;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The size limits are asked for when a top-level window's size is about to change; a plain move
  // or show skips the message.
  if (!g.child && !(flags & SWP_NOSIZE) &&
      (width != old.right - old.left || height != old.bottom - old.top)) {
    clampTrackSize(hwnd, &width, &height);
  }
  WINDOWPOS pos{hwnd, after, x, y, width, height, flags};
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // The handler may have destroyed the window.
    if (!IsWindow(hwnd)) return FALSE;
  }
  // The handler may have changed the place and size in pos; its values count from here on, a
  // negative size as zero.
  RECT now{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  bool moved = now.left != old.left || now.top != old.top;
  bool sized = (now.right - now.left) != (old.right - old.left) ||
               (now.bottom - now.top) != (old.bottom - old.top);
  bool wasVisible = g.visible;
  // These are transitions, not requests: SWP_SHOWWINDOW on a visible window leaves show false and
  // visible true, so it is neither redrawn as new nor activated below.
  bool show = (flags & SWP_SHOWWINDOW) && !wasVisible;
  bool hide = (flags & SWP_HIDEWINDOW) && wasVisible;
  bool visible = show || (wasVisible && !hide);
  // A place given by the program, or reported by the window manager, ends
  // the window manager's choice.
  if (!g.child && g.defaultPosition && (moved || !(flags & SWP_NOMOVE))) keepPosition(hwnd);
  if (!sameRect(now, old)) setWindowRect(hwnd, now);
  if (show) setVisibleStyle(hwnd, true);
  if (hide) setVisibleStyle(hwnd, false);
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_BOTTOM)
      raise(hwnd, true);
    else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
      raise(hwnd, false);
    // A top-level window stays above the others (on the desktop as well)
    // from HWND_TOPMOST to HWND_NOTOPMOST.
    if (!g.child && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) {
      const auto ex = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_EXSTYLE));
      const DWORD wanted = after == HWND_TOPMOST ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST);
      // Rewriting the style and syncing the surface is skipped when the topmost bit is already
      // right.
      if (wanted != ex) {
        SetWindowLongPtr(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(wanted));
        syncSurface(hwnd);
      }
    }
  }
  if (!(flags & SWP_NOREDRAW)) {
    // The place a child leaves belongs to its parent, so the old rectangle is passed, not the new
    // one.
    if (g.child && wasVisible && (moved || sized || hide)) exposeBehind(hwnd, old);
    SIZE client = clientSize(hwnd);
    QRegion all(0, 0, client.cx, client.cy);
    // A window just shown, or a child that moved, is drawn anew with its children.
    if (visible && (show || (g.child && moved))) {
      invalidateTree(hwnd, all, true);
    } else if (visible && sized) {
      // Either style is enough to redraw the whole client area, whichever dimension changed.
      if (classStyle(hwnd) & (CS_HREDRAW | CS_VREDRAW)) {
        invalidate(hwnd, nullptr, true);
      } else {
        // Otherwise just the part beyond the old size is invalidated. Without insets, growing from
        // 100 by 50 to 120 by 50 gives the strip from x 100 to 119.
        QRegion fresh = all - QRegion(0, 0, old.right - old.left, old.bottom - old.top);
        invalidate(hwnd, &fresh, true);
      }
    }
  }
  if (!g.child) {
    if (sized) imageOf(hwnd);
    // A change that came from the toolkit is already on the surface; sending it back is needed
    // just when visibility changed too.
    if (!fromToolkit || show || hide) syncSurface(hwnd);
  }
  // Rebuilt to tell what really happened: a request that changed nothing reports SWP_NOMOVE and
  // SWP_NOSIZE even if the caller did not pass them.
  pos.flags = flags;
  if (!moved) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  pos.x = now.left;
  pos.y = now.top;
  pos.cx = now.right - now.left;
  pos.cy = now.bottom - now.top;
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Activation comes last, after the window has been told its final place.
  if (!g.child && show && !(flags & SWP_NOACTIVATE)) SetActiveWindow(hwnd);
  if (!g.child && hide && GetActiveWindow() == hwnd) {
    // With no successor this passes null, which leaves the thread without an active window and
    // takes the focus out of the hidden one.
    HWND next = successorOf(hwnd);
    SetActiveWindow(next);
  }
  return TRUE;
}

void geometryFromToolkit(HWND top, const QRect& area) {
  Geometry g = geometry(top);
  if (!g.valid) return;
  // Built from width and height because QRect::right() and bottom() name the last pixel inside,
  // one less than a RECT edge.
  RECT want{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  // The toolkit reporting a place the program itself set ends here, without another round of
  // position messages.
  if (sameRect(want, g.rect)) return;
  placeWindow(top, nullptr, want.left, want.top, area.width(), area.height(),
              SWP_NOZORDER | SWP_NOACTIVATE, true);
}

}  // namespace qor::platform::display

using namespace qor::platform;
using namespace qor::platform::display;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return placeWindow(hwnd, insertAfter, x, y, width, height, flags, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return placeWindow(hwnd, nullptr, x, y, width, height, flags, false);
}

BOOL BringWindowToTop(HWND hwnd) {
  return placeWindow(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, false);
}

namespace {

void setShowState(HWND hwnd, bool minimized, bool maximized) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  if (!state) return;
  // The normal rectangle is saved when the window leaves its normal state, and not again between
  // minimized and maximized. Going from 300 wide to maximized to minimized still keeps the 300.
  if (!state->minimized && !state->maximized && (minimized || maximized)) {
    state->normal = geometry(hwnd).rect;
    state->normalValid = true;
  }
  state->minimized = minimized;
  state->maximized = maximized;
}

bool isMinimized(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  return state && state->minimized;
}

bool isMaximized(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  return state && state->maximized;
}

RECT normalRect(HWND hwnd) {
  std::lock_guard lock(displayMutex());
  WindowState* state = stateLocked(hwnd);
  // A window that was not yet minimized or maximized has no saved rectangle, so its current one
  // stands in.
  return state && state->normalValid ? state->normal : geometry(hwnd).rect;
}

}  // namespace

// Turns a show command into state flags plus one placeWindow() call. The result tells whether the
// window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
  Geometry g = geometry(hwnd);
  if (!g.valid || hwnd == GetDesktopWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ensureHooks();
  if (!g.child) ensureToolkit();
  bool wasVisible = g.visible;
  // Either 0 or SWP_NOACTIVATE; it is passed on as a flag and tested as a boolean at the end.
  UINT activate = 0;
  switch (command) {
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
      activate = SWP_NOACTIVATE;
      break;
    default:
      break;
  }
  // Children are not activated, whatever the command.
  if (g.child) activate = SWP_NOACTIVATE;
  constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  switch (command) {
    case SW_HIDE:
      // Hiding a hidden window sends no messages.
      if (!wasVisible) return FALSE;
      SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
      placeWindow(hwnd, nullptr, 0, 0, 0, 0, kKeep | SWP_HIDEWINDOW | SWP_NOACTIVATE, false);
      return TRUE;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
      if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
      // Read before setShowState() overwrites it, so minimizing twice sends one WM_SIZE.
      bool already = isMinimized(hwnd);
      // Set before placing, so IsIconic is already true in the handlers placeWindow() runs.
      setShowState(hwnd, true, false);
      placeWindow(hwnd, nullptr, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW | activate, false);
      if (!already) SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      if (!g.child) syncSurface(hwnd);
      return wasVisible ? TRUE : FALSE;
    }
    case SW_SHOWMAXIMIZED: {
      if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
      // Must come before placeWindow(): afterwards the current rectangle is the maximized one, and
      // that would be saved as the normal one.
      setShowState(hwnd, false, true);
      RECT area;
      // A maximized child fills its parent's client area, a top-level window the desktop.
      if (g.child) {
        GetClientRect(g.parent, &area);
      } else {
        GetWindowRect(GetDesktopWindow(), &area);
      }
      placeWindow(hwnd, HWND_TOP, area.left, area.top, area.right - area.left,
                  area.bottom - area.top, SWP_SHOWWINDOW | activate, false);
      return wasVisible ? TRUE : FALSE;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:  // its last normal size and place, not activated
      // A window in its normal state has nothing to restore and falls through to being shown where
      // it is.
      if (isMinimized(hwnd) || isMaximized(hwnd)) {
        if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        RECT r = normalRect(hwnd);
        setShowState(hwnd, false, false);
        // The size is reported again even when it did not change.
        placeWindow(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_NOZORDER | SWP_SHOWWINDOW | activate, false);
        SIZE client = clientSize(hwnd);
        // Minimizing leaves the stored rectangle alone, so coming back from it is no size change
        // for placeWindow(), which then reports SWP_NOSIZE.
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
        if (!g.child) syncSurface(hwnd);
        return wasVisible ? TRUE : FALSE;
      }
      [[fallthrough]];
    default:
      if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
      placeWindow(hwnd, nullptr, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW | activate, false);
      // placeWindow() activates a window just when it goes from hidden to visible, so one already
      // visible is activated here.
      if (wasVisible && !g.child && !activate) SetActiveWindow(hwnd);
      return wasVisible ? TRUE : FALSE;
  }
}

BOOL IsIconic(HWND hwnd) { return IsWindow(hwnd) && isMinimized(hwnd) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return IsWindow(hwnd) && isMaximized(hwnd) ? TRUE : FALSE; }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!IsWindow(hwnd) || placement == nullptr) return FALSE;
  placement->flags = 0;
  // The state flags are tested before visibility, so a hidden window that is minimized still
  // reports SW_SHOWMINIMIZED.
  placement->showCmd = isMinimized(hwnd)       ? SW_SHOWMINIMIZED
                       : isMaximized(hwnd)     ? SW_SHOWMAXIMIZED
                       : IsWindowVisible(hwnd) ? SW_SHOWNORMAL
                                               : SW_HIDE;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  placement->rcNormalPosition = normalRect(hwnd);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SIZE size = clientSize(hwnd);
  *rect = {0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Geometry g = geometry(hwnd);
  if (rect == nullptr || !g.valid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = g.rect;
  // A child at left 10 in a parent whose client area starts at screen x 200 gets left 210.
  if (g.child) {
    POINT origin = clientOriginOnScreen(g.parent);
    *rect = {rect->left + origin.x, rect->top + origin.y, rect->right + origin.x,
             rect->bottom + origin.y};
  }
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (point == nullptr || !IsWindow(hwnd)) return FALSE;
  POINT origin = clientOriginOnScreen(hwnd);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (point == nullptr || !IsWindow(hwnd)) return FALSE;
  POINT origin = clientOriginOnScreen(hwnd);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a = from ? clientOriginOnScreen(from) : POINT{0, 0};
  POINT b = to ? clientOriginOnScreen(to) : POINT{0, 0};
  // Null stands for the screen, with origin 0. With from at x 100 and to at x 30 the offset is 70,
  // and a point at 5 becomes 75.
  LONG dx = a.x - b.x, dy = a.y - b.y;
  // Null points skip the loop and still give the offset as the result.
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The offset with dx in the low word and dy in the high one. A negative value keeps its 16-bit
  // pattern, -5 as 0xFFFB, so callers must read each word as signed.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The visible child under a point of the parent's client area (itself
// when none; null outside it); disabled children count.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  SIZE size = clientSize(parent);
  // The right and bottom edges are outside: in an area 100 wide, x 99 is in and x 100 is not.
  if (point.x < 0 || point.y < 0 || point.x >= size.cx || point.y >= size.cy) return nullptr;
  // Looks one level deep, and the first match wins, so the order from childrenOf() decides between
  // overlapping children.
  for (HWND child : childrenOf(parent)) {
    Geometry g = geometry(child);
    if (!g.visible) continue;
    if (point.x >= g.rect.left && point.x < g.rect.right && point.y >= g.rect.top &&
        point.y < g.rect.bottom) {
      return child;
    }
  }
  return parent;
}

namespace qor::platform::display {

// The deepest visible, enabled window under a point of a top-level
// window's image (its window rectangle).
HWND hitTest(HWND top, POINT point) {
  HWND hwnd = top;
  Geometry topGeometry = geometry(top);
  // Child rectangles are relative to the client area, so the insets are taken off before the first
  // comparison.
  point.x -= topGeometry.insets.left;
  point.y -= topGeometry.insets.top;
  for (;;) {
    HWND child = nullptr;
    for (HWND c : childrenOf(hwnd)) {
      Geometry g = geometry(c);
      if (!g.visible) continue;
      if (point.x >= g.rect.left && point.x < g.rect.right && point.y >= g.rect.top &&
          point.y < g.rect.bottom) {
        // A disabled child ends the search and its parent gets the point; siblings later in the
        // order are not tried.
        if (g.style & WS_DISABLED) return hwnd;
        child = c;
        // The point moves into the child's client area for the next level: x 50 in a child at left
        // 20 with a left inset of 3 becomes 27.
        point.x -= g.rect.left + g.insets.left;
        point.y -= g.rect.top + g.insets.top;
        break;
      }
    }
    if (!child) return hwnd;
    hwnd = child;
  }
}

}  // namespace qor::platform::display

HWND WindowFromPoint(POINT point) {
  for (HWND top : topLevelWindows()) {
    Geometry g = geometry(top);
    // A disabled top-level window is passed over, so a window later in the order can be found at
    // the same point.
    if (!g.visible || (g.style & WS_DISABLED)) continue;
    if (point.x >= g.rect.left && point.x < g.rect.right && point.y >= g.rect.top &&
        point.y < g.rect.bottom) {
      // hitTest() expects a point relative to the window rectangle, not to the screen.
      return hitTest(top, {point.x - g.rect.left, point.y - g.rect.top});
    }
  }
  return nullptr;
}
