// The "LISTBOX" class: rows of CP932 text with data, single, multiple
// (a click toggles a row) or extended selection (a click selects one row,
// Shift extends from the anchor, Ctrl toggles), sorting, owner-drawn rows,
// mouse and keys, LB_ messages and LBN_ notifications; created with WS_VSCROLL, its scroll bar
// shows the rows in view when they do not all fit, and WM_VSCROLL scrolls them.  A multi-column
// list scrolls by columns on its horizontal bar instead.
#include <algorithm>
#include <deque>
#include <string>

#include "control_common.h"

namespace qor::platform::controls {
namespace {

// Rows a list holds at most; adding beyond answers LB_ERRSPACE.
constexpr size_t kMaximumRows = 32767;

// Which fields count depends on the style: text is filled only when hasStrings() holds, and
// selected is used only by multiple and extended lists. A single-selection list keeps its choice
// in ListState::current instead.
struct Row {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;
};

struct ListState {
  // A full list that drops its first row for each new one (a trace) must
  // not move every row each time: rows go at either end in constant time.
  std::deque<Row> rows;
  int current = -1;  // single selection: the selected row
  int caret = 0;     // the row with the focus rectangle
  int anchor = 0;    // extended selection: where Shift's ranges start
  // First row in view; painting, hit testing and the scroll bar count from it.
  int top = 0;
  // 0 means not measured yet: rowHeight() then fills it in, and WM_SETFONT sets it back to 0.
  int rowHeight = 0;
  bool focused = false;
  bool ownBar = false;  // created with WS_VSCROLL (multi-column: WS_HSCROLL)
  int columnWidth = 0;  // multi-column lists; 0 until set
  // Set by WM_SETFONT and not deleted by the list; null draws with DEFAULT_GUI_FONT.
  HFONT font = nullptr;
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool multiple(HWND hwnd) { return (styleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// Extended selection wins over LBS_MULTIPLESEL when both are given.
bool extended(HWND hwnd) { return (styleOf(hwnd) & LBS_EXTENDEDSEL) != 0; }
bool ownerDrawn(HWND hwnd) { return (styleOf(hwnd) & LBS_OWNERDRAWFIXED) != 0; }
// An owner-drawn list without LBS_HASSTRINGS keeps only the caller's value for each row, so adding
// and LB_GETTEXT carry a ULONG_PTR there instead of text.
bool hasStrings(HWND hwnd) { return !ownerDrawn(hwnd) || (styleOf(hwnd) & LBS_HASSTRINGS); }
bool multiColumn(HWND hwnd) { return (styleOf(hwnd) & LBS_MULTICOLUMN) != 0; }
bool wantsKeys(HWND hwnd) { return (styleOf(hwnd) & LBS_WANTKEYBOARDINPUT) != 0; }

// Measured once and then cached. The font gives the height, and the parent of an owner-drawn list
// may replace it through WM_MEASUREITEM. The result is at least 1, because columnRows() and
// rowAt() divide by it.
int rowHeight(HWND hwnd, ListState& s) {
  if (s.rowHeight > 0) return s.rowHeight;
  HDC hdc = GetDC(hwnd);
  SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  ReleaseDC(hwnd, hdc);
  // Stored before the parent is asked, so a call that comes back here during WM_MEASUREITEM gets
  // the font's height instead of asking again.
  s.rowHeight = std::max<int>(tm.tmHeight, 1);
  if (ownerDrawn(hwnd)) {
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    // The font's height goes in as the proposal, so a parent that leaves the structure alone gets
    // rows of that height.
    measure.itemHeight = static_cast<UINT>(s.rowHeight);
    SendMessage(GetParent(hwnd), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
    s.rowHeight = std::max<int>(static_cast<int>(measure.itemHeight), 1);
  }
  return s.rowHeight;
}

// Rows one column holds (all rows of a list with one column).
int columnRows(HWND hwnd, ListState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Only whole rows count: a client height of 100 with rows of 16 gives 6, and the strip of 4
  // below them is left out. The minimum of 1 lets callers divide by the result even when the
  // window has no height.
  return std::max<int>(client.bottom / rowHeight(hwnd, s), 1);
}

// Until LB_SETCOLUMNWIDTH is sent, one column takes the whole client width; the minimum of 1 keeps
// the divisions by it valid in a window without width.
int columnWidth(HWND hwnd, const ListState& s) {
  if (s.columnWidth > 0) return s.columnWidth;
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max<int>(client.right, 1);
}

// Whole columns in view, at least one.
int visibleColumns(HWND hwnd, ListState& s) {
  if (!multiColumn(hwnd)) return 1;
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max<int>(client.right / columnWidth(hwnd, s), 1);
}

// The page for the keys and the scroll bar; in a multi-column list it spans all whole columns in
// view.
int visibleRows(HWND hwnd, ListState& s) { return columnRows(hwnd, s) * visibleColumns(hwnd, s); }

// The rectangle of a row from the top row (which starts a column in a
// multi-column list).
RECT rowRect(HWND hwnd, ListState& s, int row) {
  RECT client;
  GetClientRect(hwnd, &client);
  int h = rowHeight(hwnd, s);
  if (!multiColumn(hwnd)) {
    // A row above the top row gets a negative y, which LB_GETITEMRECT passes on as it is.
    int y = (row - s.top) * h;
    return {0, y, client.right, y + h};
  }
  int perColumn = columnRows(hwnd, s);
  int width = columnWidth(hwnd, s);
  // With 6 rows a column, top 6 and columns 80 wide, row 14 lies in column 14 / 6 - 6 / 6 = 1, so
  // x is 80, and it is the third row down, as 14 % 6 = 2.
  int column = row / perColumn - s.top / perColumn;
  int y = (row % perColumn) * h;
  return {column * width, y, column * width + width, y + h};
}

// The row under a client point, -1 for none.
int rowAt(HWND hwnd, ListState& s, int x, int y) {
  if (y < 0 || x < 0) return -1;
  int r = s.top + y / rowHeight(hwnd, s);
  if (multiColumn(hwnd)) {
    int perColumn = columnRows(hwnd, s);
    // The strip under the last whole row belongs to no row; without this check a click there would
    // count as the first row of the next column.
    if (y / rowHeight(hwnd, s) >= perColumn) return -1;
    // The reverse of rowRect(): with top 6, 6 rows a column, columns 80 wide and rows of 16, the
    // point (90, 35) gives 6 + 1 * 6 + 2 = 14.
    r = s.top + (x / columnWidth(hwnd, s)) * perColumn + y / rowHeight(hwnd, s);
  }
  // A point in the blank space after the last row gives -1 as well.
  return r < static_cast<int>(s.rows.size()) ? r : -1;
}

// Moves the top row by the least that brings the given row into view. It changes only s.top: the
// caller repaints, and listProc() sees the new top and updates the bar.
void showRow(HWND hwnd, ListState& s, int row) {
  if (multiColumn(hwnd)) {
    int perColumn = columnRows(hwnd, s);
    int column = row / perColumn;
    int first = s.top / perColumn;
    int shown = visibleColumns(hwnd, s);
    if (column < first) first = column;
    // Puts the column last in view: with 2 columns shown, column 4 makes column 3 the first.
    if (column >= first + shown) first = column - shown + 1;
    s.top = std::max(first, 0) * perColumn;
    return;
  }
  int rows = visibleRows(hwnd, s);
  if (row < s.top) s.top = row;
  // Puts the row last in view: with 6 rows shown, row 10 gives top 5, so rows 5 to 10 are seen.
  if (row >= s.top + rows) s.top = row - rows + 1;
  s.top = std::max(s.top, 0);
}

// For changes made by LB_ messages, which LBS_NOREDRAW may keep from repainting. What the user
// does with mouse and keys calls InvalidateRect directly and shows even with that style.
void redraw(HWND hwnd) {
  if (!(styleOf(hwnd) & LBS_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
}

// WPARAM is unsigned, so a caller's -1 arrives as a huge number and fails here too.
bool validRow(const ListState& s, WPARAM row) { return row < s.rows.size(); }

// The row must exist, as it is not checked here.
bool selectedRow(HWND hwnd, const ListState& s, int row) {
  if (multiple(hwnd)) return s.rows[static_cast<size_t>(row)].selected;
  return row == s.current;
}

// Answers the index the row got, or LB_ERRSPACE when the list is full. A negative position, or one
// past the end, appends.
int insertRow(HWND hwnd, ListState& s, int at, LPARAM value) {
  if (s.rows.size() >= kMaximumRows) return LB_ERRSPACE;
  Row row;
  if (hasStrings(hwnd)) {
    // A null pointer gives a row with empty text.
    row.text = value ? reinterpret_cast<LPCSTR>(value) : "";
  } else {
    row.data = static_cast<ULONG_PTR>(value);
  }
  if (at < 0 || static_cast<size_t>(at) > s.rows.size()) at = static_cast<int>(s.rows.size());
  s.rows.insert(s.rows.begin() + at, row);
  // Keeps the selection on the same row: with row 3 selected, an insertion at 2 makes it 4. With
  // nothing selected, -1 is below any position and stays.
  if (s.current >= at) ++s.current;
  redraw(hwnd);
  return at;
}

int findRow(const ListState& s, WPARAM start, LPCSTR text, bool exact) {
  return findRowIn(s.rows, start, text, exact);
}

// Called for the user's choices only; LB_SETCURSEL and LB_SETSEL change the selection without this
// notice.
void selectionChanged(HWND hwnd) {
  if (styleOf(hwnd) & LBS_NOTIFY) notifyParent(hwnd, LBN_SELCHANGE);
}

// The caret moves to a row, shown.
void moveCaret(HWND hwnd, ListState& s, int row) {
  s.caret = row;
  showRow(hwnd, s, row);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The user chose a row of a single or LBS_MULTIPLESEL list (mouse or
// keys): the selection moves there, or the row toggles.
void userSelect(HWND hwnd, ListState& s, int row, bool toggle) {
  // A click on blank space arrives here as -1 and does nothing.
  if (row < 0 || static_cast<size_t>(row) >= s.rows.size()) return;
  bool changed = false;
  if (multiple(hwnd)) {
    if (toggle) {
      s.rows[static_cast<size_t>(row)].selected = !s.rows[static_cast<size_t>(row)].selected;
      changed = true;
    }
  } else if (s.current != row) {
    s.current = row;
    changed = true;
  }
  moveCaret(hwnd, s, row);
  // Told last, when selection, caret and top row already agree, so a parent that queries the list
  // while handling the notice sees the new state.
  if (changed) selectionChanged(hwnd);
}

// How a row is chosen in an extended list, from the modifiers held.
enum class Extend {
  kAlone,   // the row alone; it becomes the anchor
  kRange,   // the rows from the anchor to it alone
  kAdd,     // the rows from the anchor to it added to the selection
  kToggle,  // the row toggles; it becomes the anchor
  kCaret,   // only the caret moves
};

// Shift decides that a range is meant, and Ctrl then whether the old selection is kept. kCaret
// does not come from here; key() picks it itself.
Extend extendFor(bool shift, bool control) {
  if (shift) return control ? Extend::kAdd : Extend::kRange;
  return control ? Extend::kToggle : Extend::kAlone;
}

// The user chose a row of an extended list (mouse or keys).
void extendedSelect(HWND hwnd, ListState& s, int row, Extend how) {
  if (row < 0 || static_cast<size_t>(row) >= s.rows.size()) return;
  const int count = static_cast<int>(s.rows.size());
  // Rows may have been deleted since the anchor was set, so it is first brought back into the
  // list.
  s.anchor = std::clamp(s.anchor, 0, count - 1);
  // The range kinds leave the anchor alone: with anchor 5, Shift and row 2 select 2 to 5, and
  // Shift and row 7 after that select 5 to 7.
  if (how == Extend::kAlone || how == Extend::kToggle) s.anchor = row;
  const int low = std::min(s.anchor, row);
  const int high = std::max(s.anchor, row);
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    bool& selected = s.rows[static_cast<size_t>(i)].selected;
    bool want = selected;
    switch (how) {
      case Extend::kAlone:
        want = i == row;
        break;
      case Extend::kRange:
        want = i >= low && i <= high;
        break;
      case Extend::kAdd:
        want = selected || (i >= low && i <= high);
        break;
      case Extend::kToggle:
        if (i == row) want = !selected;
        break;
      case Extend::kCaret:
        break;
    }
    // The comparison must come before the assignment, because selected refers to the row itself.
    changed = changed || want != selected;
    selected = want;
  }
  moveCaret(hwnd, s, row);
  if (changed) selectionChanged(hwnd);
}

// WM_VKEYTOITEM or WM_CHARTOITEM to the owner: true when the list is to
// handle the key itself (-1, or a row: the caret moves there first).
bool askOwner(HWND hwnd, ListState& s, UINT message, WPARAM key) {
  // Characters typed in an empty list are not passed on, while WM_VKEYTOITEM is sent even then.
  if (s.rows.empty() && message == WM_CHARTOITEM) return false;
  // The key goes in the low word and the caret in the high one; kMaximumRows keeps the caret
  // within 16 bits.
  auto answer = static_cast<int>(SendMessage(
      GetParent(hwnd), message, MAKEWPARAM(LOWORD(key), s.caret), reinterpret_cast<LPARAM>(hwnd)));
  // The parent may destroy the list while it answers, and s would then point to freed state.
  // Nothing may touch s before this check.
  if (!IsWindow(hwnd) || stateOf<ListState>(hwnd) != &s) return false;
  // -2 says the owner has dealt with the key completely.
  if (answer == -2) return false;
  // A row as the answer becomes the place key() goes on from: in a single-selection list the
  // answer 4 to VK_DOWN sets current to 4, and the key then selects row 5 if there is one.
  if (answer >= 0 && answer < static_cast<int>(s.rows.size())) {
    s.caret = answer;
    if (!multiple(hwnd)) s.current = answer;
    showRow(hwnd, s, answer);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return true;
}

void paint(HWND hwnd, ListState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH background = controlColours(hwnd, hdc, WM_CTLCOLORLISTBOX);
  FillRect(hdc, &client, background);
  // Read after controlColours(), which has the DC and may set its colour, and kept because
  // selected rows change the DC's text colour.
  COLORREF text = GetTextColor(hdc);
  SetBkMode(hdc, TRANSPARENT);
  for (int row = s.top; static_cast<size_t>(row) < s.rows.size(); ++row) {
    RECT r = rowRect(hwnd, s, row);
    // Rows run downwards and then to the right, so the first one wholly outside the client area
    // ends the loop.
    if (r.top >= client.bottom || r.left >= client.right) break;
    int y = r.top;
    bool selected = selectedRow(hwnd, s, row);
    // The owner draws the whole row, its highlight and focus mark included; the list passes only
    // state, rectangle and data.
    if (ownerDrawn(hwnd)) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_LISTBOX;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      item.itemID = static_cast<UINT>(row);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState =
          (selected ? ODS_SELECTED : 0) | (s.focused && row == s.caret ? ODS_FOCUS : 0);
      item.hwndItem = hwnd;
      item.hDC = hdc;
      item.rcItem = r;
      item.itemData = s.rows[static_cast<size_t>(row)].data;
      SendMessage(GetParent(hwnd), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      continue;
    }
    if (selected) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Set for unselected rows too, as the row before may have left the highlight colour in the DC.
    SetTextColor(hdc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    const std::string& t = s.rows[static_cast<size_t>(row)].text;
    TextOut(hdc, r.left + 2, y, t.data(), static_cast<int>(t.size()));
    if (s.focused && row == s.caret) DrawFocusRect(hdc, &r);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// First finds the row a key leads to, counted from the caret or, in a single-selection list, from
// the selected row. That row is then limited to the list and handed to the selection code of the
// list's kind.
void key(HWND hwnd, ListState& s, WPARAM vk) {
  if (s.rows.empty()) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  int last = static_cast<int>(s.rows.size()) - 1;
  int from = multiple(hwnd) ? s.caret : std::max(s.current, 0);
  int page = visibleRows(hwnd, s);
  int to = from;
  switch (vk) {
    case VK_LEFT:
      if (!multiColumn(hwnd)) return;
      to = from - columnRows(hwnd, s);
      break;
    case VK_RIGHT:
      if (!multiColumn(hwnd)) return;
      to = from + columnRows(hwnd, s);
      break;
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      // With nothing selected, from is 0 already; adding 1 would skip the first row, so Down picks
      // row 0.
      to = s.current < 0 && !multiple(hwnd) ? 0 : from + 1;
      break;
    case VK_PRIOR:
      to = from - page;
      break;
    case VK_NEXT:
      to = from + page;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = last;
      break;
    // Space acts on the caret's row without moving it; a single-selection list ignores it.
    case VK_SPACE:
      if (extended(hwnd)) {
        extendedSelect(hwnd, s, s.caret, extendFor(shift, control));
      } else if (multiple(hwnd)) {
        userSelect(hwnd, s, s.caret, true);
      }
      return;
    default:
      return;
  }
  // Makes Up on the first row, or a page past the end, stop at the nearest row.
  to = std::clamp(to, 0, last);
  // With Shift held the range runs from the anchor whether Ctrl is down or not; with neither key
  // the new row alone is selected.
  if (extended(hwnd)) {
    // Ctrl moves the caret alone (Space then toggles its row).
    extendedSelect(hwnd, s, to, control && !shift ? Extend::kCaret : extendFor(shift, false));
  } else if (multiple(hwnd)) {
    // In an LBS_MULTIPLESEL list movement leaves the selection as it is; Space toggles.
    moveCaret(hwnd, s, to);
  } else {
    userSelect(hwnd, s, to, false);
  }
}

// The scroll bar follows the rows in view (hidden when all fit); a
// multi-column list's counts columns.
void syncBar(HWND hwnd, ListState& s) {
  int count = static_cast<int>(s.rows.size());
  if (multiColumn(hwnd)) {
    int perColumn = columnRows(hwnd, s);
    // Rounds up, so a part-filled last column counts: 14 rows at 6 a column give (14 + 5) / 6 = 3.
    int columns = (count + perColumn - 1) / perColumn;
    SCROLLINFO info{sizeof info,
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    std::max(columns - 1, 0),
                    static_cast<UINT>(visibleColumns(hwnd, s)),
                    s.top / perColumn,
                    0};
    SetScrollInfo(hwnd, SB_HORZ, &info, TRUE);
    return;
  }
  SCROLLINFO info{sizeof info,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(count - 1, 0),
                  static_cast<UINT>(visibleRows(hwnd, s)),
                  s.top,
                  0};
  // Windows stops the thumb at maximum - page + 1. With 20 rows and 6 in view the range is 0 to 19
  // and the last position 14, the same limit scroll() sets with count - page.
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Sideways by columns: the top row stays the first of a column.
void scrollColumns(HWND hwnd, ListState& s, WORD code, int thumb) {
  int perColumn = columnRows(hwnd, s);
  int columns = (static_cast<int>(s.rows.size()) + perColumn - 1) / perColumn;
  int page = visibleColumns(hwnd, s);
  int first = s.top / perColumn;
  switch (code) {
    case SB_LINELEFT:
      --first;
      break;
    case SB_LINERIGHT:
      ++first;
      break;
    case SB_PAGELEFT:
      first -= page;
      break;
    case SB_PAGERIGHT:
      first += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      first = thumb;
      break;
    case SB_LEFT:
      first = 0;
      break;
    case SB_RIGHT:
      // One past the last column on purpose; the clamp below brings it back to the last full page.
      first = columns;
      break;
    default:
      return;
  }
  // With 3 columns and 2 in view the first column is at most 1; when all columns fit, the limit is
  // 0.
  first = std::clamp(first, 0, std::max(columns - page, 0));
  if (first * perColumn == s.top) return;
  s.top = first * perColumn;
  InvalidateRect(hwnd, nullptr, TRUE);
}

void scroll(HWND hwnd, ListState& s, WORD code, int thumb) {
  int count = static_cast<int>(s.rows.size());
  int page = visibleRows(hwnd, s);
  int top = s.top;
  switch (code) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = thumb;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = count;
      break;
    default:
      return;
  }
  // Keeps the last page full: 20 rows with 6 in view allow a top of 14 at most, and SB_BOTTOM
  // relies on this. When all rows fit, the top can only be 0.
  top = std::clamp(top, 0, std::max(count - page, 0));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Handles one message for a list whose state exists; listProc() has checked s. The cases leave the
// scroll bar alone, since listProc() compares the state before and after and updates it.
LRESULT listMessage(HWND hwnd, ListState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The count before the message acts; a case that removes rows has to ask rows.size() again.
  int count = static_cast<int>(s->rows.size());
  switch (msg) {
    case WM_VSCROLL:
      // The thumb position comes in 16 bits; kMaximumRows keeps it within a SHORT.
      if (!multiColumn(hwnd)) scroll(hwnd, *s, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
      return 0;
    case WM_HSCROLL:
      if (multiColumn(hwnd)) {
        scrollColumns(hwnd, *s, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
      }
      return 0;
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      // paint() fills the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      // Forces a new measurement, which also drops a height set by LB_SETITEMHEIGHT and asks the
      // parent of an owner-drawn list again.
      s->rowHeight = 0;
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      // Without DLGC_WANTARROWS a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (styleOf(hwnd) & LBS_NOTIFY) notifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (styleOf(hwnd) & LBS_NOTIFY) notifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      // The casts to SHORT keep the sign, so a point left of or above the client area gives no row
      // instead of a distant one.
      int row =
          rowAt(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      if (extended(hwnd)) {
        extendedSelect(hwnd, *s, row,
                       extendFor((wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0));
      } else {
        userSelect(hwnd, *s, row, true);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // The first click came as WM_LBUTTONDOWN and made its selection then, so only the notice is
      // left to send.
      if (styleOf(hwnd) & LBS_NOTIFY) notifyParent(hwnd, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN:
      if (wantsKeys(hwnd) && !askOwner(hwnd, *s, WM_VKEYTOITEM, wParam)) return 0;
      if (IsWindow(hwnd)) key(hwnd, *s, wParam);
      return 0;
    case WM_CHAR:
      // The answer is not needed, as the list does nothing of its own with characters; a row in it
      // has already moved the caret.
      if (wantsKeys(hwnd) && !hasStrings(hwnd)) askOwner(hwnd, *s, WM_CHARTOITEM, wParam);
      return 0;
    case WM_MOUSEWHEEL: {
      // One notch is 120, and turning away from the user is positive, hence the subtraction: at
      // top 10 a value of -120 gives 10 + 3 = 13, if the list has that many rows.
      int notches = static_cast<SHORT>(HIWORD(wParam)) / 120;
      s->top = std::clamp(s->top - notches * 3, 0, std::max(count - 1, 0));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_ADDSTRING:
      // LBS_SORT places only rows with strings; others go to the end through -1. LB_INSERTSTRING
      // takes the position as given, even in a sorted list.
      return insertRow(hwnd, *s,
                       (styleOf(hwnd) & LBS_SORT) && hasStrings(hwnd)
                           ? sortedPlace(s->rows, reinterpret_cast<LPCSTR>(lParam))
                           : -1,
                       lParam);
    case LB_INSERTSTRING:
      return insertRow(hwnd, *s, static_cast<int>(static_cast<LONG>(wParam)), lParam);
    case LB_DELETESTRING:
      if (!validRow(*s, wParam)) return LB_ERR;
      s->rows.erase(s->rows.begin() + static_cast<long>(wParam));
      // Keeps the selection on its row: with 5 selected, deleting 2 makes it 4. Deleting the
      // selected row itself leaves none.
      if (s->current == static_cast<int>(wParam))
        s->current = -1;
      else if (s->current > static_cast<int>(wParam))
        --s->current;
      // The inner max matters when the last row goes: size - 1 would be -1, below the lower bound,
      // which std::clamp does not allow.
      s->caret = std::clamp(s->caret, 0, std::max(static_cast<int>(s->rows.size()) - 1, 0));
      s->top = std::clamp(s->top, 0, std::max(static_cast<int>(s->rows.size()) - 1, 0));
      redraw(hwnd);
      return static_cast<LRESULT>(s->rows.size());
    case LB_RESETCONTENT:
      s->rows.clear();
      s->current = -1;
      s->caret = s->top = s->anchor = 0;
      redraw(hwnd);
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_SETCURSEL:
      if (multiple(hwnd)) return LB_ERR;
      // -1 is the usual way to clear the selection, and a row out of range clears it too; both
      // answer LB_ERR.
      if (static_cast<LONG>(wParam) < 0 || !validRow(*s, wParam)) {
        s->current = -1;
        redraw(hwnd);
        return LB_ERR;
      }
      s->current = s->caret = static_cast<int>(wParam);
      showRow(hwnd, *s, s->current);
      redraw(hwnd);
      return s->current;
    case LB_GETCURSEL:
      // Multiple and extended lists have no one selected row, so they answer with the caret.
      return multiple(hwnd) ? s->caret : s->current;
    case LB_SETSEL: {
      if (!multiple(hwnd)) return LB_ERR;
      // Here wParam is the new state and lParam the row, with -1 for all rows.
      auto row = static_cast<LONG>(lParam);
      if (row == -1) {
        for (Row& r : s->rows) r.selected = wParam != 0;
      } else if (row >= 0 && row < count) {
        s->rows[static_cast<size_t>(row)].selected = wParam != 0;
        if (wParam) s->anchor = row;
      } else {
        return LB_ERR;
      }
      redraw(hwnd);
      return 0;
    }
    case LB_GETSEL:
      if (!validRow(*s, wParam)) return LB_ERR;
      return selectedRow(hwnd, *s, static_cast<int>(wParam)) ? 1 : 0;
    case LB_GETSELCOUNT:
      if (!multiple(hwnd)) return LB_ERR;
      return std::count_if(s->rows.begin(), s->rows.end(), [](const Row& r) { return r.selected; });
    case LB_GETSELITEMS: {
      if (!multiple(hwnd) || lParam == 0) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the number of entries the caller's array holds; indices are written in rising
      // order until it is full.
      for (int i = 0; i < count && n < static_cast<int>(wParam); ++i) {
        if (s->rows[static_cast<size_t>(i)].selected) out[n++] = i;
      }
      return n;
    }
    case LB_GETTEXT:
      // The caller's buffer needs room for the text and its closing null, one more than
      // LB_GETTEXTLEN answers; in a list without strings it receives the ULONG_PTR value instead.
      if (!validRow(*s, wParam) || lParam == 0) return LB_ERR;
      if (!hasStrings(hwnd)) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = s->rows[wParam].data;
        return sizeof(ULONG_PTR);
      }
      std::copy(s->rows[wParam].text.begin(), s->rows[wParam].text.end(),
                reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[s->rows[wParam].text.size()] = '\0';
      return static_cast<LRESULT>(s->rows[wParam].text.size());
    case LB_GETTEXTLEN:
      if (!validRow(*s, wParam)) return LB_ERR;
      return hasStrings(hwnd) ? static_cast<LRESULT>(s->rows[wParam].text.size())
                              : sizeof(ULONG_PTR);
    case LB_GETITEMDATA:
      if (!validRow(*s, wParam)) return LB_ERR;
      return static_cast<LRESULT>(s->rows[wParam].data);
    case LB_SETITEMDATA:
      if (!validRow(*s, wParam)) return LB_ERR;
      s->rows[wParam].data = static_cast<ULONG_PTR>(lParam);
      return 0;
    case LB_FINDSTRING:
      return findRow(*s, wParam, reinterpret_cast<LPCSTR>(lParam), false);
    case LB_FINDSTRINGEXACT:
      return findRow(*s, wParam, reinterpret_cast<LPCSTR>(lParam), true);
    case LB_SELECTSTRING: {
      int row = findRow(*s, wParam, reinterpret_cast<LPCSTR>(lParam), false);
      // A multiple or extended list only answers the row found, with nothing selected.
      if (row >= 0 && !multiple(hwnd)) {
        s->current = s->caret = row;
        showRow(hwnd, *s, row);
        redraw(hwnd);
      }
      return row;
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETCOLUMNWIDTH:
      s->columnWidth = std::max(static_cast<int>(wParam), 1);
      redraw(hwnd);
      return 0;
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list, although no such row exists.
      if (!validRow(*s, wParam) && !(wParam == 0 && count == 0)) return LB_ERR;
      s->top = static_cast<int>(wParam);
      // Rounds down to the first row of a column: with 6 rows a column, 14 becomes 12.
      if (multiColumn(hwnd)) s->top -= s->top % columnRows(hwnd, *s);
      redraw(hwnd);
      return 0;
    case LB_GETCARETINDEX:
      return s->caret;
    case LB_GETANCHORINDEX:
      return s->anchor;
    case LB_SETANCHORINDEX:
      if (!validRow(*s, wParam)) return LB_ERR;
      s->anchor = static_cast<int>(wParam);
      return 0;
    case LB_SETCARETINDEX:
      if (!validRow(*s, wParam)) return LB_ERR;
      s->caret = static_cast<int>(wParam);
      showRow(hwnd, *s, s->caret);
      redraw(hwnd);
      return 0;
    case LB_GETITEMHEIGHT:
      return rowHeight(hwnd, *s);
    case LB_SETITEMHEIGHT:
      // 0 is refused because it stands for "not measured" in the state. All rows share one height,
      // so wParam is not looked at.
      if (LOWORD(lParam) == 0) return LB_ERR;
      s->rowHeight = LOWORD(lParam);
      redraw(hwnd);
      return 0;
    case LB_GETITEMRECT: {
      if (!validRow(*s, wParam) || lParam == 0) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = rowRect(hwnd, *s, static_cast<int>(wParam));
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Wraps listMessage() to keep the scroll bar in step: it notes what the bar depends on, lets the
// message act, and calls syncBar() if anything differs.
LRESULT CALLBACK listProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListState* s = trackState<ListState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_CREATE) {
    if (multiColumn(hwnd)) {
      // Columns scroll sideways: no vertical bar.
      s->ownBar = (styleOf(hwnd) & WS_HSCROLL) != 0;
      if (styleOf(hwnd) & WS_VSCROLL) ShowScrollBar(hwnd, SB_VERT, FALSE);
    } else {
      s->ownBar = (styleOf(hwnd) & WS_VSCROLL) != 0;
      // Rows are never wider than the list: no horizontal bar.
      if (styleOf(hwnd) & WS_HSCROLL) ShowScrollBar(hwnd, SB_HORZ, FALSE);
    }
  }
  size_t rows = s->rows.size();
  int top = s->top;
  int height = s->rowHeight;
  int width = s->columnWidth;
  LRESULT result = listMessage(hwnd, s, msg, wParam, lParam);
  // The message may have destroyed the window and its state, so these tests come before s->rows
  // and the other fields are read again; s->ownBar itself is read first.
  if (s->ownBar && IsWindow(hwnd) && stateOf<ListState>(hwnd) == s &&
      (rows != s->rows.size() || top != s->top || height != s->rowHeight ||
       width != s->columnWidth || msg == WM_CREATE || msg == WM_SIZE)) {
    syncBar(hwnd, *s);
  }
  return result;
}

// The static object below registers the class while the program's globals are initialised, so no
// other code has to call for it.
struct Registration {
  Registration() { registerControlClass("LISTBOX", listProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;

}  // namespace
}  // namespace qor::platform::controls
