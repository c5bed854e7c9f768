// Menus from resources, and the menus of windows: the menu bar's menu, set,
// redrawn and destroyed with its window.
#include "display_state.h"
#include "menu_internal.h"
#include "menu_track.h"
#include "resource_templates.h"
#include "window.h"

namespace qor::platform::menus {
namespace {

// Builds the menu depth first and stops at the first failure. Items added so far stay in `menu`,
// which the caller has to destroy.
bool addItems(HMENU menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    // MF_END only marks the last item of a template level, so it is not passed on.
    UINT flags = item.flags & static_cast<UINT>(~MF_END);
    if (item.flags & MF_POPUP) {
      HMENU submenu = CreatePopupMenu();
      if (!addItems(submenu, item.items) ||
          !AppendMenu(menu, flags, reinterpret_cast<UINT_PTR>(submenu), item.text.c_str())) {
        // The submenu is not attached yet, so it is freed here. Once appended, it belongs to its
        // parent and is destroyed with it.
        DestroyMenu(submenu);
        return false;
      }
    } else if (!AppendMenu(menu, flags, item.id, item.text.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace

HMENU windowMenu(HWND hwnd) {
  auto w = lookupWindow(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(windowMutex());
  // A child window has no menu bar, so its menu field is never handed out as one.
  return (w->style & WS_CHILD) ? nullptr : w->menu;
}

void windowDestroyed(HWND hwnd) {
  // Tracking ends first, so the loop stops before the menu it shows is destroyed.
  endTracking(hwnd);
  forgetBar(hwnd);
  auto w = lookupWindow(hwnd);
  if (!w) return;
  HMENU menu;
  {
    std::lock_guard lock(windowMutex());
    menu = (w->style & WS_CHILD) ? nullptr : w->menu;
    // Detached under the lock, so later lookups find no menu; it is destroyed only after the lock
    // is released.
    w->menu = nullptr;
  }
  if (menu) DestroyMenu(menu);
}

}  // namespace qor::platform::menus

using namespace qor::platform;

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResource(instance, name, RT_MENU);
  if (!found) return nullptr;
  const void* data = LockResource(LoadResource(instance, found));
  auto items = readMenu(data, SizeofResource(instance, found));
  if (!data || !items) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  if (!menus::addItems(menu, *items)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

HMENU GetMenu(HWND hwnd) { return menus::windowMenu(hwnd); }

BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto w = lookupWindowOrFail(hwnd);
  if (!w) return FALSE;
  if (menu != nullptr && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(windowMutex());
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Setting the same menu again causes no resize and no redraw.
    if (w->menu == menu) return TRUE;
    // The previous menu is only detached, not destroyed; it remains the caller's.
    w->menu = menu;
  }
  // The client area grew or shrank by the band.
  RECT client;
  GetClientRect(hwnd, &client);
  if (IsWindowVisible(hwnd)) {
    display::imageOf(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // The outer size is unchanged, but the owner has to lay out its content again for the new client
  // height.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  DrawMenuBar(hwnd);
  return TRUE;
}
