// The dropped list of a combo box: a popup under the field that shows the
// rows from the combo's state, with a scroll bar when they do not all fit.
// The combo keeps the mouse and the keys; the list only draws and scrolls.
#include <algorithm>

#include "control_combo.h"

namespace qor::platform::controls {
namespace {

// The slot that holds a state pointer in the other controls holds the combo's window handle here.
// It stays null until createComboList fills it, so messages sent during creation find no combo.
HWND comboOf(HWND list) { return reinterpret_cast<HWND>(GetWindowLongPtr(list, kStateSlot)); }

// The combo owns the state, so it is looked up again for each message and not kept here; null once
// the combo's window is gone.
ComboState* comboState(HWND list) {
  HWND combo = comboOf(list);
  return combo && IsWindow(combo) ? stateOf<ComboState>(combo) : nullptr;
}

// The largest top that still fills the list: 20 rows with 8 visible give 12. When all rows fit it
// is 0, not a negative number.
int maximumTop(const ComboState& s) {
  return std::max(static_cast<int>(s.rows.size()) - s.visibleRows, 0);
}

// The range ends at the last row's index and the page is the visible rows, so the thumb stops at
// maximumTop: for 20 rows and 8 visible, 19 - 8 + 1 = 12.
void updateBar(HWND list, const ComboState& s) {
  SCROLLINFO info{sizeof info,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  static_cast<int>(s.rows.size()) - 1,
                  static_cast<UINT>(s.visibleRows),
                  s.top,
                  0};
  SetScrollInfo(list, SB_VERT, &info, TRUE);
}

void paint(HWND list, ComboState& s, HWND combo) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(list, &ps);
  RECT client;
  GetClientRect(list, &client);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  // The combo's parent is asked, with the combo as the control. It may set the text colour in the
  // DC, so that colour is read only after this call.
  HBRUSH background = controlColours(combo, hdc, WM_CTLCOLORLISTBOX);
  FillRect(hdc, &client, background);
  COLORREF text = GetTextColor(hdc);
  SetBkMode(hdc, TRANSPARENT);
  // A height of 0 would put every row at the same y, and the loop would never reach its break at
  // the bottom edge.
  int h = std::max(s.itemHeight, 1);
  for (int row = s.top; row < static_cast<int>(s.rows.size()); ++row) {
    int y = kListFrame + (row - s.top) * h;
    if (y >= client.bottom - kListFrame) break;
    RECT r{kListFrame, y, client.right - kListFrame, y + h};
    bool hot = row == s.hot;
    if (hot) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    const std::string& t = s.rows[static_cast<size_t>(row)].text;
    TextOut(hdc, r.left + 2, y, t.data(), static_cast<int>(t.size()));
  }
  // Drawn last, so that a row reaching into the border cannot cover it.
  FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  SelectObject(hdc, oldFont);
  EndPaint(list, &ps);
}

void scroll(HWND list, ComboState& s, WORD code, int thumb) {
  int top = s.top;
  switch (code) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= s.visibleRows;
      break;
    case SB_PAGEDOWN:
      top += s.visibleRows;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      top = thumb;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = maximumTop(s);
      break;
    default:
      return;
  }
  // Paging past an end stops at that end; a line up from row 0 gives -1, which becomes 0, and the
  // list is not redrawn.
  top = std::clamp(top, 0, maximumTop(s));
  if (top == s.top) return;
  s.top = top;
  updateBar(list, s);
  InvalidateRect(list, nullptr, TRUE);
}

LRESULT CALLBACK listProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      ComboState* s = comboState(list);
      // Without a state the default procedure takes the message and validates the window;
      // otherwise WM_PAINT would keep coming back.
      if (!s) break;
      paint(list, *s, comboOf(list));
      return 0;
    }
    case WM_ERASEBKGND:
      // paint fills the whole client area, so erasing first would only flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the field keeps the focus
    case WM_MOUSEWHEEL:
      // The wheel turned over the list: the combo box (the focus) scrolls it.
      if (HWND combo = comboOf(list); combo != nullptr && IsWindow(combo))
        return SendMessage(combo, WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    case WM_VSCROLL:
      // The thumb position travels in 16 bits. It fits because insertRow stops at 32767 rows,
      // which makes 32766 the last index.
      if (ComboState* s = comboState(list))
        scroll(list, *s, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
      return 0;
    default:
      break;
  }
  return DefWindowProc(list, msg, wParam, lParam);
}

// The static object registers the class during static initialisation, so createComboList needs no
// set-up call.
struct Registration {
  Registration() {
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = listProc;
    wc.cbWndExtra = kExtraBytes;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kComboListClass;
    RegisterClass(&wc);
  }
} registration;

}  // namespace

// Sets visibleRows and top for the new list, but neither shows the window nor stores it in s.list;
// both are left to the caller. Null when the window cannot be created.
HWND createComboList(HWND combo, ComboState& s, const RECT& screen) {
  // Climbs to the first window that is not a child, as only such a window can own a popup; the
  // list then stays above it.
  HWND owner = combo;
  while (owner && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  int count = static_cast<int>(s.rows.size());
  int h = std::max(s.itemHeight, 1);
  int available = std::max<int>((screen.bottom - screen.top - 2 * kListFrame) / h, 1);
  // Only whole rows count: 102 pixels less the frame hold 6 rows of 16, and the window becomes 98
  // high. An empty combo still gets the height of one row.
  s.visibleRows = std::clamp(count, 1, available);
  DWORD style = WS_POPUP | (count > s.visibleRows ? WS_VSCROLL : 0);
  int height = s.visibleRows * h + 2 * kListFrame;
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kComboListClass,
                             "", style, screen.left, screen.top, screen.right - screen.left, height,
                             owner, nullptr, nullptr, nullptr);
  if (!list) return nullptr;
  SetWindowLongPtr(list, kStateSlot, reinterpret_cast<LONG_PTR>(combo));
  // Opens with the highlighted row near the middle: row 10 with 6 visible gives top 7. No
  // highlight (-1) gives 0. maximumTop needs the visibleRows set above.
  s.top = std::clamp(s.hot - s.visibleRows / 2, 0, maximumTop(s));
  if (style & WS_VSCROLL) updateBar(list, s);
  return list;
}

// Moves top no further than needed: with 6 visible from row 0, highlighting row 8 makes top 3.
// With no highlight only the clamp acts, which pulls top back after rows were deleted.
void showHotRow(HWND, ComboState& s) {
  if (!s.list) return;
  if (s.hot >= 0 && s.hot < s.top) s.top = s.hot;
  if (s.hot >= s.top + s.visibleRows) s.top = s.hot - s.visibleRows + 1;
  s.top = std::clamp(s.top, 0, maximumTop(s));
  if (GetWindowLong(s.list, GWL_STYLE) & WS_VSCROLL) updateBar(s.list, s);
  InvalidateRect(s.list, nullptr, TRUE);
}

int comboListRowAt(HWND combo, const ComboState& s, POINT inCombo) {
  if (!s.list) return -1;
  POINT p = inCombo;
  ClientToScreen(combo, &p);
  RECT window{};
  GetWindowRect(s.list, &window);
  if (p.x < window.left || p.x >= window.right || p.y < window.top || p.y >= window.bottom)
    return -1;
  ScreenToClient(s.list, &p);
  RECT client;
  GetClientRect(s.list, &client);
  // Inside the window but outside its client area means the scroll bar, since the window rectangle
  // includes the bar.
  if (p.x < 0 || p.x >= client.right || p.y < 0 || p.y >= client.bottom) return -2;
  // The frame line above the first row counts as that row. With top 3 and rows of 16, y 40 gives 3
  // + 39 / 16 = row 5.
  int row = s.top + std::max<int>(p.y - kListFrame, 0) / std::max(s.itemHeight, 1);
  return row < static_cast<int>(s.rows.size()) ? row : -2;
}

}  // namespace qor::platform::controls
