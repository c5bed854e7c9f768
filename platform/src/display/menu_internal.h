// Menus inside the layer: the menu table, and what the menu bar, popup
// menus and their tracking share.
//
// Lock order: windowMutex() before menuMutex(); no procedure is called and
// no window call is made with menuMutex() held.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win.h"

namespace qor::platform::menus {

// Bits an item keeps: its kind and its state.
constexpr UINT kTypeBits = MF_POPUP | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

struct Item {
  UINT flags = 0;           // kTypeBits | kStateBits
  UINT_PTR id = 0;          // the command (0 for popups and separators)
  HMENU submenu = nullptr;  // MF_POPUP
  std::string text;         // CP932, with '&' marks
};

// An item as shown: its text split at the tab, the access key found.
struct ShownItem {
  Item item;
  std::string label;     // before the tab, '&' marks removed
  std::string shortcut;  // after the tab
  int accessIndex = -1;  // byte offset of the access key in `label`
  char accessKey = 0;    // upper-cased ASCII access key, 0 when none
};

// A copy of a menu's items (nothing for a handle that is not a menu).
std::optional<std::vector<Item>> itemsOf(HMENU menu);
std::optional<std::vector<ShownItem>> shownItemsOf(HMENU menu);
ShownItem shown(const Item& item);
bool selectable(const Item& item);  // not a separator, not greyed or disabled

// The window's menu and the window whose menu bar shows a menu.
HMENU windowMenu(HWND hwnd);
// The window was destroyed: its menu goes with it, tracking ends.
void windowDestroyed(HWND hwnd);

// Where a command id sits in a menu (searched in submenus too), and
// whether it or a popup on its way is greyed or disabled.
struct Found {
  bool found = false;
  bool disabled = false;
};
Found findCommand(HMENU menu, UINT_PTR id);

// The default window procedure's part (menu_default.cpp): the menu bar's
// keys and clicks.  True when the message was handled.
bool defaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// A key went down (seen by TranslateAccelerator): an Alt released after
// it no longer opens the menu bar.
void noteKeyDown(WPARAM vk);

}  // namespace qor::platform::menus

namespace qor::platform::menus {

// The menu bar (display_menubar.cpp).  The selected item of a window's bar
// while its menu is tracked (-1 none), repainted when it changes.
void setBarHot(HWND top, int index, bool open);
// The bar item under a screen point: its index, -1 on the band but on no
// item, -2 off the band.
int barItemAt(HWND top, POINT screen);
// An item's rectangle on the screen.
RECT barItemOnScreen(HWND top, int index);
// Forgets a destroyed window's selection.
void forgetBar(HWND top);

}  // namespace qor::platform::menus
