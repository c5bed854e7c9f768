// The default window procedure.
#include <algorithm>

#include "window.h"
#include "window_hooks.h"

namespace qor::platform {
namespace {

// The low four bits of the command are not part of its code, so 0xF063 is masked to 0xF060 and
// still closes the window.
constexpr WPARAM kSysCommandMask = 0xFFF0;
constexpr WPARAM kSysCommandClose = 0xF060;
constexpr LRESULT kHitClient = 1;

// A null text is stored as empty, and an unknown window is ignored.
void storeText(HWND hwnd, LPCSTR text) {
  auto window = lookupWindow(hwnd);
  if (!window) return;
  std::lock_guard lock(windowMutex());
  window->text = text ? text : "";
}

// The size includes the terminator: a five-character text and a size of 4 give three characters, a
// NUL and the result 3.
LRESULT copyText(HWND hwnd, WPARAM size, LPSTR buffer) {
  auto window = lookupWindow(hwnd);
  if (!window || buffer == nullptr || size == 0) return 0;
  std::lock_guard lock(windowMutex());
  size_t n = std::min(window->text.size(), static_cast<size_t>(size - 1));
  window->text.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT textLength(HWND hwnd) {
  auto window = lookupWindow(hwnd);
  if (!window) return 0;
  std::lock_guard lock(windowMutex());
  return static_cast<LRESULT>(window->text.size());
}

}  // namespace
}  // namespace qor::platform

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  namespace p = qor::platform;
  // The hook goes first and ends the handling only when it returns nonzero; otherwise its result
  // is dropped.
  if (auto hook = p::windowHooks().defWindowProc) {
    LRESULT result = 0;
    if (hook(hwnd, msg, wParam, lParam, &result)) return result;
  }
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // The name may be a resource number in place of a pointer, which must not be read as a
      // string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) p::storeText(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      p::storeText(hwnd, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT:
      return p::copyText(hwnd, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH:
      // Without the terminator, so a buffer for WM_GETTEXT needs one byte more.
      return p::textLength(hwnd);
    case WM_SYSCOMMAND:
      // Sent as WM_CLOSE so that the window's own procedure can still decide to stay open.
      if ((wParam & p::kSysCommandMask) == p::kSysCommandClose) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_NCHITTEST:
      return p::kHitClient;
    case WM_MOUSEACTIVATE:
      // A child asks its parent first: a parent's no-activate holds for
      // what lies on it.
      if (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) {
        // When the parent also ends up here, the question climbs on to its own parent while that
        // window is a child too. An answer of 0 counts as none, and the window is activated.
        if (HWND parent = GetParent(hwnd)) {
          LRESULT parents = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
          if (parents != 0) return parents;
        }
      }
      return MA_ACTIVATE;
    case WM_NCACTIVATE:
    // TRUE lets the change of activation, or the end of the session, go ahead.
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}
