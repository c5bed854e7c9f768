// The directory window's list: loading it from the file, its layout and
// menu marks, painting a row, and the keys of the list.
#include <algorithm>
#include <ctime>

#include "icons/icon_files.h"
#include "directory/net_select.h"
#include "net_select_internal.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/time_stamps.h"
#include "nt35shim.h"

namespace {

// The text of the new-entry row.
constexpr char kNewEntryText[] = "新規登録";
constexpr int kLineBytes = 256;

// Only the ASCII letters a to z change; every other byte is returned as it is, whatever the
// locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The icon field is overwritten without a release, so the caller must first have released the old
// image or handed it on. `loadNetList` does so through `freeNetList`, `fillNetListItem` by
// releasing `scratch`.
void loadItemIcon(NetListItem& item) {
  item.icon = EntryIcon{};
  if (item.Icon[0] == '\0') return;
  char path[kNetPathBytes];
  lstrcpyn(path, Settings.Directory.Icon, sizeof path);
  const int used = lstrlen(path);
  // The folder text leaves at least one byte of `path`, so the bound is never below 1 and a name
  // that is too long is cut, not written past the end.
  lstrcpyn(path + used, item.Icon, static_cast<int>(sizeof path) - used);
  loadIconFile(path, &item.icon);
}

int netIconWidth() {
  return Settings.NetSelect.IconXsize != 0 ? Settings.NetSelect.IconXsize
                                           : GetSystemMetrics(SM_CXICON);
}
int netIconHeight() {
  return Settings.NetSelect.IconYsize != 0 ? Settings.NetSelect.IconYsize
                                           : GetSystemMetrics(SM_CYICON);
}

// The taller of the text and the icon decides. With a font height of 16 and 32-pixel icons, a
// detailed row is 3 * 16 + 4 = 52, while a simple one has 20 for text and takes the icon's 36.
int netRowHeight() {
  const int lines = Settings.NetSelect.Simple ? 1 : 3;
  int height = lines * netSelectFontMetrics.tmHeight + 4;
  if (!Settings.NetSelect.TextOnly) height = std::max(height, netIconHeight() + 4);
  return std::max(height, 1);
}

int netColumnWidth() { return 32 * netSelectFontMetrics.tmAveCharWidth + netIconWidth() + 8; }

void NetSelectWindow::releaseItemIcon(NetListItem& item) {
  releaseEntryIcon(&item.icon);
  item.icon = EntryIcon{};
}

// Only the images are released and the count reset; the array stays for the next load. The list
// box keeps its rows, and `drawItem` paints nothing for those above the new count.
void NetSelectWindow::freeNetList() {
  if (items != nullptr) {
    for (int i = 0; i < count; ++i) releaseItemIcon(items[i]);
  }
  count = 0;
}

// Rebuilds the rows from the file so that list box row i stands for `items[i]`, with the new-entry
// row last, at index `count`. The rest of the window relies on this match.
int NetSelectWindow::loadNetList() {
  const bool visible = IsWindowVisible(list) != 0;
  ShowWindow(list, SW_HIDE);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  freeNetList();
  char path[kNetPathBytes];
  makeNetFilePath(path, sizeof path);
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  scanNetFile(path, local.tm_hour, [this](const NetListItem& scanned) {
    // Entries beyond the array's capacity are passed over; the scan itself runs on.
    if (count >= kNetListMax) return;
    NetListItem& item = items[count];
    item = scanned;
    loadItemIcon(item);
    SendMessage(list, LB_ADDSTRING, 0, count);
    ++count;
  });
  SendMessage(list, LB_ADDSTRING, 0, count);
  // The remembered row may lie past a list that has become shorter. With 5 entries, 5 or more
  // falls back to 0; with no entries, row 0 is the new-entry row.
  if (netSelectLastIndex >= count) netSelectLastIndex = 0;
  SendMessage(list, LB_SETTOPINDEX, netSelectLastIndex, 0);
  SendMessage(list, LB_SETSEL, TRUE, netSelectLastIndex);
  SendMessage(list, LB_SETCARETINDEX, netSelectLastIndex, 0);
  // Shown without activation, so a reload started by the watch thread does not take the focus.
  if (visible) ShowWindow(list, SW_SHOWNA);
  return 1;
}

void NetSelectWindow::relayout() {
  ShowWindow(list, SW_HIDE);
  SendMessage(list, LB_SETCOLUMNWIDTH, netColumnWidth(), 0);
  // The bound includes `count` because the new-entry row needs its height set too.
  for (int i = 0; i <= count; ++i) SendMessage(list, LB_SETITEMHEIGHT, i, netRowHeight());
  if (IsWindowVisible(window())) ShowWindow(list, SW_SHOWNA);
  InvalidateRect(list, nullptr, TRUE);
  setMenuMarks();
}

// Works by position: the second submenu must begin with the simple, detailed and text-only items,
// in that order.
void NetSelectWindow::setMenuMarks() {
  HMENU view = GetSubMenu(GetMenu(window()), 1);
  if (view == nullptr) return;
  const UINT chosen = Settings.NetSelect.Simple ? 0 : 1;
  if (shellLevel != 0) {
    CheckMenuRadioItem(view, 0, 1, chosen, MF_BYPOSITION);
  } else {
    CheckMenuItem(view, 0, MF_BYPOSITION | (chosen == 0 ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(view, 1, MF_BYPOSITION | (chosen == 1 ? MF_CHECKED : MF_UNCHECKED));
  }
  CheckMenuItem(view, 2, MF_BYPOSITION | (Settings.NetSelect.TextOnly ? MF_CHECKED : MF_UNCHECKED));
}

void NetSelectWindow::redrawEntry(int32_t id) {
  for (int i = 0; i < count; ++i) {
    if (items[i].id != id) continue;
    RECT r;
    if (SendMessage(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)) != LB_ERR) {
      InvalidateRect(list, &r, TRUE);
    }
    return;
  }
}

// Returns 0 for another control's item and 1 otherwise. Row `count` is the new-entry row; a row
// beyond it is left unpainted.
LRESULT NetSelectWindow::drawItem(const DRAWITEMSTRUCT* item) {
  if (item == nullptr || item->CtlID != kNetListId) return 0;
  const int row = static_cast<int>(item->itemID);
  if (row < 0 || row > count) return 1;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, Settings.Color.NetText);
  HBRUSH fill = CreateSolidBrush(Settings.Color.NetBack);
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  if (Settings.NetSelect.IconXsize == 0 || Settings.NetSelect.IconYsize == 0) {
    Settings.NetSelect.IconXsize = GetSystemMetrics(SM_CXICON);
    Settings.NetSelect.IconYsize = GetSystemMetrics(SM_CYICON);
  }
  const int iconWidth = Settings.NetSelect.IconXsize;
  const int iconHeight = Settings.NetSelect.IconYsize;
  const bool textOnly = Settings.NetSelect.TextOnly != 0;
  // The frame: down-right lines, then up-left ones.
  HPEN downRight = CreatePen(PS_SOLID, 1, Settings.Color.NetLineDownRight);
  HPEN upLeft = CreatePen(PS_SOLID, 1, Settings.Color.NetLineUpLeft);
  HGDIOBJ oldPen = SelectObject(dc, downRight);
  MoveToEx(dc, r.right - 1, r.top, nullptr);
  LineTo(dc, r.right - 1, r.bottom - 1);
  // `LineTo` leaves out its end point, so the line aims one pixel past the left edge to cover the
  // corner.
  LineTo(dc, r.left - 1, r.bottom - 1);
  SelectObject(dc, upLeft);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right, r.top);
  const int rowHeight = r.bottom - r.top;
  const int textX = r.left + 8 + (textOnly ? 0 : iconWidth);
  const int iconX = r.left + 4;
  // Centres the icon: a 52-pixel row and a 32-pixel icon give an offset of 10. An icon taller than
  // the row starts at the top.
  const int iconY = r.top + std::max(0, (rowHeight - (textOnly ? 0 : iconHeight)) / 2);
  const int fontHeight = netSelectFontMetrics.tmHeight;
  if (row < count) {
    const NetListItem& entry = items[row];
    ExtTextOut(dc, textX, r.top + 2, ETO_CLIPPED, &r, entry.Name, lstrlen(entry.Name), nullptr);
    if (!Settings.NetSelect.Simple) {
      char line[kLineBytes];
      // Ports count from 1: with `serialPortCount` at 4, port 4 gets the prefix and port 5 shows
      // its text alone.
      if (entry.Port - 1 < serialPortCount) {
        lstrcpy(line, "Tel. ");
        lstrcpyn(line + 5, entry.TelNo, static_cast<int>(sizeof line) - 5);
      } else {
        lstrcpyn(line, entry.TelNo, sizeof line);
      }
      ExtTextOut(dc, textX, r.top + 2 + fontHeight, ETO_CLIPPED, &r, line, lstrlen(line), nullptr);
      line[0] = '\0';
      // A zero time, as `copyNetEntry` gives a copy, leaves the line blank.
      if (entry.LastAccess != 0) formatTimeStamp(line, entry.LastAccess);
      ExtTextOut(dc, textX, r.top + 2 + 2 * fontHeight, ETO_CLIPPED, &r, line, lstrlen(line),
                 nullptr);
    }
    if (!textOnly) {
      // An entry whose own image did not load shows the default icon.
      if (drawEntryIcon(dc, iconX, iconY, iconWidth, iconHeight, &entry.icon) == 0) {
        XDrawIconEx(dc, iconX, iconY, defaultIcon, iconWidth, iconHeight, 0, nullptr, DI_NORMAL);
      }
    }
  } else {
    ExtTextOut(dc, textX, r.top + (rowHeight - fontHeight - 2) / 2, ETO_CLIPPED, &r, kNewEntryText,
               lstrlen(kNewEntryText), nullptr);
    if (!textOnly) {
      XDrawIconEx(dc, iconX, iconY, newEntryIcon, iconWidth, iconHeight, 0, nullptr, DI_NORMAL);
    }
  }
  if (item->itemState & ODS_SELECTED) {
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    // The transparent background mode set above keeps the gaps of the hatch unfilled, so the text
    // and icon already drawn show through.
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    DeleteObject(hatch);
  }
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
  // The old pen goes back first, since a pen must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, oldPen);
  DeleteObject(downRight);
  DeleteObject(upLeft);
  SelectObject(dc, oldFont);
  return 1;
}

// Answers the list box's key query: -2 means the key is dealt with here, -1 leaves it to the list
// box's default action.
LRESULT NetSelectWindow::keyToItem(WPARAM wParam) {
  const int key = LOWORD(wParam);
  const int caret = HIWORD(wParam);
  switch (key) {
    case VK_ESCAPE:
      PostMessage(window(), WM_CLOSE, 0, 0);
      return -2;
    case VK_UP:
    case VK_DOWN: {
      if (!Settings.NetSelect.CursorLoop) return -1;
      int to = -1;
      // The new-entry row takes part in the loop: with 5 entries, Up on row 0 goes to row 5 and
      // Down on row 5 goes to row 0.
      if (key == VK_UP && caret == 0) to = count;
      if (key == VK_DOWN && caret == count) to = 0;
      if (to < 0) return -1;
      SendMessage(list, LB_SETSEL, FALSE, -1);
      SendMessage(list, LB_SETTOPINDEX, to, 0);
      SendMessage(list, LB_SETSEL, TRUE, to);
      SendMessage(list, LB_SETCARETINDEX, to, 0);
      return -2;
    }
    case VK_DELETE:
      deleteNetEntry();
      return -2;
    default:
      return -1;
  }
}

LRESULT NetSelectWindow::charToItem(WPARAM wParam) {
  const char c = static_cast<char>(LOWORD(wParam));
  if (c == '\r') {
    // A connect that succeeds closes the window, so nothing of the list is touched after this
    // call.
    connectSelected();
    return -2;
  }
  const char letter = upper(c);
  if (letter < 'A' || letter > 'Z') return -1;
  const int caret = HIWORD(wParam);
  int found = caret;
  // Searches from the row after the caret and wraps round, so repeating a letter steps through its
  // entries. With 4 entries and the caret on 3, it tries rows 4, 0, 1 and 2, and row 4, the
  // new-entry row, never matches. Without a match `found` stays at the caret, which is then
  // selected again.
  for (int step = 1; step <= count; ++step) {
    const int row = (caret + step) % (count + 1);
    if (row < count && upper(items[row].Name[0]) == letter) {
      found = row;
      break;
    }
  }
  SendMessage(list, LB_SETSEL, FALSE, caret);
  SendMessage(list, LB_SETTOPINDEX, found, 0);
  SendMessage(list, LB_SETSEL, TRUE, found);
  SendMessage(list, LB_SETCARETINDEX, found, 0);
  return -2;
}
