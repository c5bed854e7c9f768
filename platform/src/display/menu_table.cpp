// The menu table: menus and their items, edited by position or by command.
#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "menu_internal.h"

namespace qor::platform::menus {
namespace {

// Holds the process's menus in one table, keyed by handle and guarded by one mutex. The Win32 menu
// calls take the lock, find the menu or item through the helpers ending in Locked, and edit it in
// place. A popup item refers to its submenu by handle, not by pointer, so a submenu that has been
// destroyed simply fails its next lookup. Readers such as painting get copies and work on them
// after the lock is released.
struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

struct Table {
  // Guards both the map and the handle counter. It is not recursive, so a function that holds it
  // must call only the Locked helpers, not another menu call.
  std::mutex mutex;
  std::unordered_map<HMENU, Menu> menus;
  uintptr_t next = 0x20000;  // handles count up and are never reused
};

Table& table() {
  // The table is never deleted, so it can still be used while static objects are being destroyed
  // at exit.
  static auto* instance = new Table;
  return *instance;
}

// A menu grows no larger than this many items.
constexpr size_t kMaximumItems = 4096;

// Needs the table's mutex held. The pointer stays good while other menus are added or erased, but
// not after this menu is erased or the lock is released.
Menu* lookupLocked(HMENU menu) {
  auto& menus = table().menus;
  auto it = menus.find(menu);
  return it == menus.end() ? nullptr : &it->second;
}

HMENU createMenu(bool popup) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto handle = reinterpret_cast<HMENU>(t.next++);
  t.menus[handle].popup = popup;
  return handle;
}

// Where an item sits. `menu` may be a submenu of the menu that was asked for, and is null when
// nothing was found.
struct Place {
  Menu* menu = nullptr;
  size_t index = 0;
};

// The item `position` names: by position in this menu, or by command id
// searched depth first through the submenus.
Place findLocked(HMENU handle, UINT position, UINT flags, int depth = 0) {
  Menu* menu = lookupLocked(handle);
  if (!menu || depth > 32) return {};
  // A position counts in this menu only, and one equal to the item count is not found; InsertMenu
  // handles that case itself.
  if (flags & MF_BYPOSITION) {
    if (position >= menu->items.size()) return {};
    return {menu, position};
  }
  // This menu's own commands are all compared before a submenu is entered, so a command here wins
  // over the same id in a popup placed earlier. Popups and separators never match by id and can
  // only be named by position.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& item = menu->items[i];
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == position)
      return {menu, i};
  }
  for (const Item& item : menu->items) {
    if (!(item.flags & MF_POPUP)) continue;
    if (Place p = findLocked(item.submenu, position, flags, depth + 1); p.menu) return p;
  }
  return {};
}

// Tells whether `target` is `from` itself or lies somewhere below it. Equality is tested first, so
// a menu counts as reaching itself.
bool reachesLocked(HMENU from, HMENU target, int depth = 0) {
  if (from == target) return true;
  Menu* menu = lookupLocked(from);
  if (!menu || depth > 32) return false;
  for (const Item& item : menu->items) {
    if ((item.flags & MF_POPUP) && reachesLocked(item.submenu, target, depth + 1)) return true;
  }
  return false;
}

void destroyLocked(HMENU handle, int depth = 0) {
  Menu* menu = lookupLocked(handle);
  if (!menu) return;
  // The items are moved out and the entry erased before the submenus are visited, because erasing
  // destroys the Menu that holds them. A submenu reached a second time is no longer in the table
  // and is passed over.
  std::vector<Item> items = std::move(menu->items);
  table().menus.erase(handle);
  if (depth > 32) return;
  for (const Item& item : items) {
    if (item.flags & MF_POPUP) destroyLocked(item.submenu, depth + 1);
  }
}

// The item an insert or modify describes; false when it cannot be one.
bool makeItemLocked(HMENU owner, UINT flags, UINT_PTR id, LPCSTR text, Item* out) {
  // Items hold only text, so bitmap and owner-drawn ones are refused.
  if (flags & (MF_BITMAP | MF_OWNERDRAW)) return false;
  Item item;
  // Drops the bits that only say how to find the item, such as MF_BYPOSITION, and also
  // MFT_RADIOCHECK.
  item.flags = flags & (kTypeBits | kStateBits);
  if (flags & MF_POPUP) {
    auto submenu = reinterpret_cast<HMENU>(id);
    // The submenu must exist and must neither be the owner nor contain it, which would make a
    // loop. If File holds Recent, putting File into Recent is refused because File reaches Recent.
    if (!lookupLocked(submenu) || reachesLocked(submenu, owner)) return false;
    item.submenu = submenu;
    if (text) item.text = text;
  } else if (!(flags & MF_SEPARATOR)) {
    // Command ids are cut to 16 bits, the room WM_COMMAND has for them: 0x10064 is stored as 0x64.
    // A separator keeps neither id nor text.
    item.id = static_cast<WORD>(id);
    if (text) item.text = text;
  }
  *out = std::move(item);
  return true;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// The copy is made under the lock and belongs to the caller, so later edits do not show in it. An
// empty menu gives an empty list, an unknown handle no list at all.
std::optional<std::vector<Item>> itemsOf(HMENU handle) {
  std::lock_guard lock(table().mutex);
  Menu* menu = lookupLocked(handle);
  if (!menu) return std::nullopt;
  return menu->items;
}

// Splits an item's text for display. "&Open\tCtrl+O" becomes label "Open" and shortcut "Ctrl+O",
// with access key 'O' at offset 0.
ShownItem shown(const Item& item) {
  ShownItem s;
  s.item = item;
  const std::string& text = item.text;
  // A plain byte search is enough, since the second byte of a CP932 character is 0x40 or higher
  // and cannot be a tab.
  size_t tab = text.find('\t');
  std::string head = text.substr(0, tab);
  if (tab != std::string::npos) s.shortcut = text.substr(tab + 1);
  for (size_t i = 0; i < head.size(); ++i) {
    auto c = static_cast<unsigned char>(head[i]);
    // Pairs are stepped over whole. A second byte can look like a first byte, and taken as one it
    // would swallow a '&' that follows it.
    if (IsDBCSLeadByte(c) && i + 1 < head.size()) {
      s.label += head.substr(i, 2);
      ++i;
      continue;
    }
    // A mark is dropped and the character after it kept, so "&&" shows one '&' and sets no access
    // key. "Save && E&xit" gives "Save & Exit" with access key 'X' at offset 8. A '&' at the very
    // end is shown as it is.
    if (c == '&' && i + 1 < head.size()) {
      ++i;
      if (head[i] != '&' && s.accessIndex < 0) {
        // The marked character is not yet appended, so the label's present size is its offset.
        // Only the first mark counts.
        s.accessIndex = static_cast<int>(s.label.size());
        char k = head[i];
        // A double-byte character gets its underline through accessIndex, but accessKey stays 0.
        if (!IsDBCSLeadByte(static_cast<BYTE>(k)))
          s.accessKey = (k >= 'a' && k <= 'z') ? static_cast<char>(k - 32) : k;
      }
      if (IsDBCSLeadByte(static_cast<BYTE>(head[i])) && i + 1 < head.size()) {
        s.label += head.substr(i, 2);
        ++i;
        continue;
      }
    }
    s.label += head[i];
  }
  return s;
}

// itemsOf has already released the lock, so the texts are split without holding it. The order is
// kept, so an index here is the position in the menu.
std::optional<std::vector<ShownItem>> shownItemsOf(HMENU menu) {
  auto items = itemsOf(menu);
  if (!items) return std::nullopt;
  std::vector<ShownItem> out;
  out.reserve(items->size());
  for (const Item& item : *items) out.push_back(shown(item));
  return out;
}

bool selectable(const Item& item) {
  return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

Found findCommand(HMENU handle, UINT_PTR id) {
  std::lock_guard lock(table().mutex);
  struct Search {
    static Found run(HMENU h, UINT_PTR id, int depth) {
      Menu* menu = lookupLocked(h);
      if (!menu || depth > 32) return {};
      // Popups are entered as they are met, so the first match from the top down is the one
      // reported.
      for (const Item& item : menu->items) {
        bool off = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (item.flags & MF_POPUP) {
          Found f = run(item.submenu, id, depth + 1);
          // Each level adds its own state on the way back, so an enabled command inside a greyed
          // popup is reported as disabled.
          if (f.found) return {true, f.disabled || off};
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
          return {true, off};
        }
      }
      return {};
    }
  };
  return Search::run(handle, id, 0);
}

}  // namespace qor::platform::menus

using namespace qor::platform::menus;

HMENU CreateMenu() { return createMenu(false); }
HMENU CreatePopupMenu() { return createMenu(true); }

// Takes the submenus along. An item in another menu that still names this handle stays there, and
// lookups through it find nothing.
BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(table().mutex);
  if (!lookupLocked(menu)) return fail(ERROR_INVALID_HANDLE);
  destroyLocked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(table().mutex);
  return lookupLocked(menu) ? TRUE : FALSE;
}

// The position becomes the largest UINT, which InsertMenu clamps to the end. MF_BYPOSITION is
// forced so that it is not taken for a command id. InsertMenu takes the lock, so it must not be
// held here.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  return InsertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

BOOL InsertMenu(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  std::lock_guard lock(table().mutex);
  Menu* menu = lookupLocked(handle);
  if (!menu) return fail(ERROR_INVALID_HANDLE);
  Place place;
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: with 3 items, position 10 becomes 3.
    place = {menu, std::min<size_t>(position, menu->items.size())};
  } else {
    place = findLocked(handle, position, flags);
    if (!place.menu) return fail(ERROR_INVALID_PARAMETER);
  }
  // Checked on the menu that will grow, which may be a submenu when the place was found by
  // command.
  if (place.menu->items.size() >= kMaximumItems) return fail(ERROR_NOT_ENOUGH_MEMORY);
  Item item;
  // The item is complete before the list is touched, so a refused one leaves the menu unchanged.
  if (!makeItemLocked(handle, flags, id, text, &item)) return fail(ERROR_INVALID_PARAMETER);
  place.menu->items.insert(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index),
                           std::move(item));
  return TRUE;
}

// Replaces the whole item, state included: a checked item modified without MF_CHECKED loses its
// check.
BOOL ModifyMenu(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  std::lock_guard lock(table().mutex);
  if (!lookupLocked(handle)) return fail(ERROR_INVALID_HANDLE);
  Place place = findLocked(handle, position, flags);
  if (!place.menu) return fail(ERROR_INVALID_PARAMETER);
  Item item;
  if (!makeItemLocked(handle, flags, id, text, &item)) return fail(ERROR_INVALID_PARAMETER);
  Item& old = place.menu->items[place.index];
  // Must be worked out before `old` is overwritten. Giving the same submenu again keeps it alive;
  // a different one, or a plain item, lets the old submenu be destroyed.
  HMENU replaced = (old.flags & MF_POPUP) && old.submenu != item.submenu ? old.submenu : nullptr;
  old = std::move(item);
  if (replaced) destroyLocked(replaced);
  return TRUE;
}

namespace {

BOOL removeItem(HMENU handle, UINT position, UINT flags, bool destroySubmenu) {
  std::lock_guard lock(table().mutex);
  if (!lookupLocked(handle)) return fail(ERROR_INVALID_HANDLE);
  Place place = findLocked(handle, position, flags);
  if (!place.menu) return fail(ERROR_INVALID_PARAMETER);
  // Copied because the erase below destroys the element, while its submenu handle is still needed.
  Item item = place.menu->items[place.index];
  place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.index));
  if (destroySubmenu && (item.flags & MF_POPUP)) destroyLocked(item.submenu);
  return TRUE;
}

}  // namespace

// The submenu of a removed popup stays in the table and can be inserted again; DeleteMenu destroys
// it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, false);
}
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return removeItem(menu, position, flags, true);
}

HMENU GetSubMenu(HMENU handle, int position) {
  std::lock_guard lock(table().mutex);
  Menu* menu = lookupLocked(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
  const Item& item = menu->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? item.submenu : nullptr;
}

int GetMenuItemCount(HMENU handle) {
  std::lock_guard lock(table().mutex);
  Menu* menu = lookupLocked(handle);
  if (!menu) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

// Gives -1 for a popup or a bad position, and 0 for a separator, which has no id.
UINT GetMenuItemID(HMENU handle, int position) {
  std::lock_guard lock(table().mutex);
  Menu* menu = lookupLocked(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    return static_cast<UINT>(-1);
  const Item& item = menu->items[static_cast<size_t>(position)];
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  return static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU handle, UINT position, UINT flags) {
  std::lock_guard lock(table().mutex);
  Place place = findLocked(handle, position, flags);
  if (!place.menu) return static_cast<UINT>(-1);
  const Item& item = place.menu->items[place.index];
  if (item.flags & MF_POPUP) {
    Menu* sub = lookupLocked(item.submenu);
    // A popup reports its item count in the second byte, capped at 255 so that it fits. A greyed
    // popup with 3 items gives 0x311. A submenu that no longer exists counts as 0.
    UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    return (count << 8) | (item.flags & 0xFF);
  }
  return item.flags;
}

int GetMenuString(HMENU handle, UINT position, LPSTR buffer, int size, UINT flags) {
  std::lock_guard lock(table().mutex);
  Place place = findLocked(handle, position, flags);
  if (!place.menu) return 0;
  const std::string& text = place.menu->items[place.index].text;
  // Without a buffer the full length in bytes is returned, not counting the terminator.
  if (buffer == nullptr || size <= 0) return static_cast<int>(text.size());
  // Leaves room for the terminator: with size 5, "&Open" is cut to "&Ope" and 4 is returned. The
  // text is the raw one, with its '&' marks and tab.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU handle, UINT position, UINT check) {
  std::lock_guard lock(table().mutex);
  Place place = findLocked(handle, position, check);
  if (!place.menu) return static_cast<DWORD>(-1);
  Item& item = place.menu->items[place.index];
  DWORD previous = item.flags & MF_CHECKED;
  // Only MF_CHECKED changes. An item marked by CheckMenuRadioItem keeps MFT_RADIOCHECK, so
  // checking it again shows a bullet, not a tick.
  item.flags = (item.flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return previous;
}

BOOL CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard lock(table().mutex);
  Place from = findLocked(handle, first, flags);
  Place to = findLocked(handle, last, flags);
  Place chosen = findLocked(handle, check, flags);
  // Both ends and the chosen item must lie in one menu, as a search by command may end in
  // different submenus. Nothing is changed on failure.
  if (!from.menu || from.menu != to.menu || from.menu != chosen.menu) return FALSE;
  // The ends may be given in either order.
  size_t lo = std::min(from.index, to.index);
  size_t hi = std::max(from.index, to.index);
  if (chosen.index < lo || chosen.index > hi) return FALSE;
  for (size_t i = lo; i <= hi; ++i) {
    Item& item = from.menu->items[i];
    if (item.flags & (MF_POPUP | MF_SEPARATOR)) continue;
    // Both bits are cleared throughout the range first, so at most the chosen item carries the
    // bullet afterwards.
    item.flags &= ~static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK);
    if (i == chosen.index) item.flags |= MF_CHECKED | MFT_RADIOCHECK;
  }
  return TRUE;
}

BOOL EnableMenuItem(HMENU handle, UINT position, UINT enable) {
  std::lock_guard lock(table().mutex);
  Place place = findLocked(handle, position, enable);
  // -1 means that no item was found, while 0 means that the item was enabled before.
  if (!place.menu) return -1;
  Item& item = place.menu->items[place.index];
  constexpr UINT kOff = MF_GRAYED | MF_DISABLED;
  BOOL previous = static_cast<BOOL>(item.flags & kOff);
  // Both off bits are replaced together, so a call with neither of them enables the item.
  item.flags = (item.flags & ~kOff) | (enable & kOff);
  return previous;
}
