// Tracking a menu (internal): the modal loop that runs a popup menu or
// the menu bar's drop-downs with the keyboard and the mouse.
#pragma once

#include "menu_internal.h"

namespace qor::platform::menus {

struct TrackRequest {
  HWND owner = nullptr;
  UINT flags = 0;  // TPM_ flags
  // A popup menu at a screen point...
  HMENU popup = nullptr;
  POINT at{};
  // ...or the owner's menu bar: the item to select first, its drop-down
  // open or not.
  bool bar = false;
  int barIndex = 0;
  bool barOpen = false;
  bool selectFirst = false;  // the first item of the first popup selected
};

// Runs the loop; the chosen command, 0 when none.  Fails (returns 0 and
// sets *ran false) while the thread already tracks a menu.
UINT_PTR track(const TrackRequest& request, bool* ran);
// Ends the thread's tracking when it belongs to `owner` (null: any).
void endTracking(HWND owner);
// The screen rectangle of an item of a popup the thread's tracking shows.
bool shownItemOnScreen(HMENU menu, UINT position, RECT* rect);

}  // namespace qor::platform::menus
