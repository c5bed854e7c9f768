// The display's part of window creation, destruction and the default
// window procedure.
#include "display_composition.h"
#include "display_hooks.h"

#include "display_state.h"
#include "gdi_internal.h"
#include "menu_internal.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Ties a window's life and the messages its procedure leaves over to the display state. Creation
// marks a visible window's client area for painting; destruction exposes what a child covered and
// then clears the window's state part by part. The default procedure asks the menu code first, the
// composition code second and its own switch last, and returns true with the answer in *result
// when a message is dealt with. The helpers hold windowMutex or displayMutex just for a lookup or
// store and release it before they send a message or retitle.
HBRUSH classBrush(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(windowMutex());
  return w->windowClass->info.hbrBackground;
}

HCURSOR classCursor(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(windowMutex());
  return w->windowClass->info.hCursor;
}

LRESULT eraseBackground(HWND hwnd, HDC hdc) {
  HBRUSH brush = classBrush(hwnd);
  // The 0 travels back to BeginPaint, which then sets fErase to tell the painter that the
  // background is still due.
  if (!brush) return 0;
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, brush);
  return 1;
}

// WM_MOVE and WM_SIZE follow a change of place and size.
void reportPlacement(HWND hwnd, const WINDOWPOS* pos) {
  if (pos == nullptr) return;
  // pos supplies just the flags; place and size come from the current geometry.
  Geometry g = geometry(hwnd);
  if (!g.valid) return;
  if (!(pos->flags & SWP_NOMOVE)) {
    // WM_MOVE carries the client area's corner, not the window's: a left edge of 10 with a left
    // inset of 3 reports 13.
    POINT at{g.rect.left + g.insets.left, g.rect.top + g.insets.top};
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(at.x, at.y));
  }
  if (!(pos->flags & SWP_NOSIZE)) {
    WPARAM kind = SIZE_RESTORED;
    {
      // The lock ends with this block because a WM_SIZE handler may invalidate the window, which
      // takes displayMutex again.
      std::lock_guard lock(displayMutex());
      if (WindowState* state = stateLocked(hwnd)) {
        if (state->minimized)
          kind = SIZE_MINIMIZED;
        else if (state->maximized)
          kind = SIZE_MAXIMIZED;
      }
    }
    SIZE size = clientSize(hwnd);
    SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
  }
}

void storeText(HWND hwnd, LPCSTR text) {
  auto w = lookupWindow(hwnd);
  if (!w) return;
  {
    std::lock_guard lock(windowMutex());
    w->text = text ? text : "";
  }
  retitle(hwnd);
}

}  // namespace

void windowCreated(HWND hwnd) {
  ensureHooks();
  Geometry g = geometry(hwnd);
  // A hidden window starts with no update region.
  if (!g.valid || !g.visible) return;
  invalidate(hwnd, nullptr, true);
  if (!g.child && ensureToolkit()) deferSurfaceSync(hwnd);
}

void windowDestroyed(HWND hwnd) {
  Geometry g = geometry(hwnd);
  // Must run while the window is still known: exposeBehind looks up its parent and its place among
  // the siblings.
  if (g.valid && g.child && g.visible) exposeBehind(hwnd, g.rect);
  focusWindowDestroyed(hwnd);
  caretWindowDestroyed(hwnd);
  compositionWindowDestroyed(hwnd);
  menus::windowDestroyed(hwnd);
  gdi::windowContextsDestroyed(hwnd);
  scrollBarsDestroyed(hwnd);
  destroySurface(hwnd);
  forget(hwnd);
}

void clientRect(HWND hwnd, RECT* rect) { GetClientRect(hwnd, rect); }

bool defaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  if (menus::defaultProcedure(hwnd, msg, wParam, lParam, result)) return true;
  if (compositionDefault(hwnd, msg)) return true;
  switch (msg) {
    // The empty paint matters: BeginPaint takes the update region, and without that
    // paintMessageSource would report WM_PAINT for this window again and again.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return true;
    }
    case WM_ERASEBKGND:
      *result = eraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
      return true;
    case WM_WINDOWPOSCHANGED:
      reportPlacement(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
      return true;
    case WM_ACTIVATE:
      // A nonzero high word means the window is minimized, and then it gets no focus.
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(hwnd);
      return true;
    case WM_SYSCOMMAND:
      // The low four bits are the system's own and are masked off before comparing: 0xF032 becomes
      // 0xF030, SC_MAXIMIZE.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return true;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return true;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return true;
        default:
          return false;
      }
    case WM_SETTEXT:
      storeText(hwnd, reinterpret_cast<LPCSTR>(lParam));
      *result = TRUE;
      return true;
    case WM_SETCURSOR:
      // A class without a cursor leaves the current one in place and answers 0.
      if (HCURSOR cursor = classCursor(hwnd)) {
        SetCursor(cursor);
        *result = TRUE;
      }
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      // Controls on the face colour; edit fields and lists on the window colour.
      bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      auto hdc = reinterpret_cast<HDC>(wParam);
      SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(hdc, GetSysColor(field ? COLOR_WINDOW : COLOR_3DFACE));
      *result = reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_3DFACE));
      return true;
    }
    case WM_NCHITTEST: {
      RECT window{};
      GetWindowRect(hwnd, &window);
      // The casts keep the sign of screen coordinates left of or above the primary monitor: 0xFFF6
      // is -10, not 65526.
      POINT at{static_cast<SHORT>(LOWORD(lParam)) - window.left,
               static_cast<SHORT>(HIWORD(lParam)) - window.top};
      LRESULT part = scrollBarHit(hwnd, at);
      POINT inClient{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ScreenToClient(hwnd, &inClient);
      // Scroll bars are tested in window coordinates, the menu bar in client coordinates, where it
      // lies above y = 0.
      if (part == HTNOWHERE && inMenuBar(hwnd, inClient)) part = HTMENU;
      *result = part != HTNOWHERE ? part
                : (at.x >= 0 && at.y >= 0 && at.x < window.right - window.left &&
                   at.y < window.bottom - window.top)
                    ? HTCLIENT
                    : HTNOWHERE;
      return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
        // Returns after the drag has ended, since the tracker runs its own message loop; the
        // window may be gone by then.
        trackScrollBar(hwnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ,
                       {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
      }
      return true;
    case WM_NCPAINT:
      paintScrollBars(hwnd);
      return true;
    case WM_MOUSEWHEEL: {
      Geometry g = geometry(hwnd);
      // Each child that leaves the wheel unhandled hands it to its parent, and the parent's answer
      // comes back as the result.
      if (g.child && g.parent) *result = SendMessage(g.parent, msg, wParam, lParam);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qor::platform::display
