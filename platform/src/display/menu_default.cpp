// The default window procedure's part in menus: Alt alone, F10 and Alt
// with an access key open the menu bar from the keyboard, a press on the
// bar opens it with the mouse; both go through WM_SYSCOMMAND so that a
// window may take them over.
#include "display_state.h"
#include "menu_internal.h"
#include "menu_track.h"

namespace qor::platform::menus {
namespace {

// Alt went down and nothing else since: its release opens the menu bar.
thread_local bool altAlone = false;

constexpr WPARAM kSysCommandMask = 0xFFF0;
constexpr LPARAM kRepeatBit = 1L << 30;

HWND menuWindowOf(HWND hwnd) {
  HWND top = display::topLevelOf(hwnd);
  return top && windowMenu(top) ? top : nullptr;
}

void runBar(HWND top, int index, bool open, bool selectFirst) {
  TrackRequest request;
  request.owner = top;
  request.bar = true;
  request.barIndex = index;
  request.barOpen = open;
  request.selectFirst = selectFirst;
  bool ran = false;
  UINT_PTR chosen = track(request, &ran);
  if (chosen != 0 && IsWindow(top)) PostMessage(top, WM_COMMAND, chosen, 0);
}

// The bar item whose access key is `c` (-1: none).
int itemWithAccessKey(HWND top, char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  auto items = shownItemsOf(windowMenu(top));
  if (!items) return -1;
  for (size_t i = 0; i < items->size(); ++i) {
    if ((*items)[i].accessKey == c) return static_cast<int>(i);
  }
  return -1;
}

bool sysCommand(HWND hwnd, WPARAM command, LPARAM lParam) {
  HMENU menu = windowMenu(hwnd);
  if (!menu) return false;
  if ((command & kSysCommandMask) == SC_MOUSEMENU) {
    POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    int index = barItemAt(hwnd, at);
    if (index < 0) return true;
    auto items = itemsOf(menu);
    if (!items) return true;
    const Item& item = (*items)[static_cast<size_t>(index)];
    if (!(item.flags & MF_POPUP)) {
      if (selectable(item)) PostMessage(hwnd, WM_COMMAND, item.id, 0);
      return true;
    }
    runBar(hwnd, index, true, false);
    return true;
  }
  if ((command & kSysCommandMask) == SC_KEYMENU) {
    if (lParam == 0) {
      runBar(hwnd, 0, false, false);
      return true;
    }
    int index = itemWithAccessKey(hwnd, static_cast<char>(lParam));
    if (index >= 0) runBar(hwnd, index, true, true);
    return true;
  }
  return false;
}

}  // namespace

void noteKeyDown(WPARAM vk) {
  if (vk != VK_MENU) altAlone = false;
}

bool defaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_KEYDOWN:
      altAlone = false;
      return false;
    case WM_SYSKEYDOWN:
      if (wParam == VK_MENU) {
        if (!(lParam & kRepeatBit)) altAlone = true;
        return false;
      }
      altAlone = false;
      if (wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        if (HWND top = menuWindowOf(hwnd)) {
          SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
          return true;
        }
      }
      return false;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU && altAlone) {
        altAlone = false;
        if (HWND top = menuWindowOf(hwnd)) {
          SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
          return true;
        }
      }
      return false;
    case WM_SYSCHAR:
      if (wParam == ' ') return false;
      if (HWND top = menuWindowOf(hwnd)) {
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam & 0xFF));
        return true;
      }
      return false;
    case WM_NCLBUTTONDOWN:
      if (wParam != HTMENU || !windowMenu(hwnd)) return false;
      SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
      return true;
    case WM_SYSCOMMAND:
      return sysCommand(hwnd, wParam, lParam);
    default:
      return false;
  }
}

}  // namespace qor::platform::menus
