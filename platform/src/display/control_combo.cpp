// The "COMBOBOX" class: a selection field (or an edit field) with a
// dropped list of rows; mouse and keys, CBN_ notifications.  The rows and
// the CB_ messages are in control_combo_rows.cpp.
#include <algorithm>
#include <cstring>

#include "control_combo.h"

namespace qor::platform::controls::combo {
namespace {

// Rows of a dropped list when the creation height leaves no room for one.
constexpr int kDefaultDroppedRows = 8;
constexpr int kEditId = 1001;

}  // namespace

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
// The low two bits are the kind as a number, not as flags: CBS_DROPDOWNLIST is 3, so a test of
// single bits would also match CBS_SIMPLE (1) and CBS_DROPDOWN (2). A combo box that is not
// list-only gets an edit child in create().
bool isListOnly(HWND hwnd) { return (styleOf(hwnd) & 3) == CBS_DROPDOWNLIST; }

// Measured from the font once and then kept in s.itemHeight, where 0 means not known; WM_SETFONT
// sets it back to 0 so that layout() measures the new font. A measured height is at least 1.
int itemHeight(HWND hwnd, ComboState& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  s.itemHeight = std::max<int>(tm.tmHeight, 1);
  return s.itemHeight;
}

// The field: the row's height inside a two-pixel sunken edge, and a
// little room.
int fieldHeight(HWND hwnd, ComboState& s) { return itemHeight(hwnd, s) + 6; }
int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Forces the window to the height of the closed field, whatever height it was created with, and
// fits the edit into it. With rows 16 high the field is 22; at a client width of 100 and a button
// 16 wide, the edit is 79 wide and ends at 82, where paint() starts the button.
void layout(HWND hwnd, ComboState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  int field = fieldHeight(hwnd, s);
  if (client.bottom != field) {
    RECT window;
    GetWindowRect(hwnd, &window);
    SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left, field,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(hwnd, &client);
  }
  if (s.edit) {
    MoveWindow(s.edit, 3, 3, std::max<int>(client.right - buttonWidth() - 5, 1),
               std::max(field - 6, 1), TRUE);
  }
}

void notify(HWND hwnd, WORD code) { notifyParent(hwnd, code); }

void showSelectionText(HWND hwnd, ComboState& s) {
  if (s.edit) {
    const char* text = s.current >= 0 ? s.rows[static_cast<size_t>(s.current)].text.c_str() : "";
    // SetWindowText can make the edit send EN_CHANGE and EN_UPDATE; the flag makes WM_COMMAND
    // ignore them, so that the parent hears CBN_EDITCHANGE for the user's typing and not for a
    // selection.
    s.settingText = true;
    SetWindowText(s.edit, text);
    SendMessage(s.edit, EM_SETSEL, 0, -1);
    s.settingText = false;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

void setCurrent(HWND hwnd, ComboState& s, int row) {
  s.current = row;
  showSelectionText(hwnd, s);
}

void drop(HWND hwnd, ComboState& s) {
  if (s.dropped || !IsWindowEnabled(hwnd)) return;
  notify(hwnd, CBN_DROPDOWN);
  // The parent's CBN_DROPDOWN handler may refill the rows, destroy the combo box or drop the list
  // itself, so the state is checked again and the sizes are measured after the call.
  if (!IsWindow(hwnd) || s.dropped) return;
  RECT field;
  GetWindowRect(hwnd, &field);
  int h = itemHeight(hwnd, s);
  // The list gets what the creation height leaves below the field: 120 in all with a field of 22
  // leaves 98. If not even one row and the frame fit, room for kDefaultDroppedRows rows is used
  // instead.
  int room = s.fullHeight - (field.bottom - field.top);
  if (room < h + 2 * kListFrame) room = h * kDefaultDroppedRows + 2 * kListFrame;
  RECT screen{field.left, field.bottom, field.right, field.bottom + room};
  s.hot = s.current;
  s.list = createComboList(hwnd, s, screen);
  if (!s.list) return;
  s.dropped = true;
  // Shown without activation, so the focus stays where it is and keys still come to the field; the
  // capture below does the same for the mouse.
  ShowWindow(s.list, SW_SHOWNA);
  UpdateWindow(s.list);
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Closes the list; `take` makes the highlighted row the selection.
void closeUp(HWND hwnd, ComboState& s, bool take) {
  if (!s.dropped) return;
  // Cleared before anything else, because ReleaseCapture and DestroyWindow can send messages that
  // lead back here; the nested call then returns at the test above.
  s.dropped = false;
  s.openedByPress = false;
  int chosen = s.hot;
  HWND list = s.list;
  s.list = nullptr;
  if (GetCapture() == hwnd) {
    s.releasingCapture = true;
    ReleaseCapture();
    s.releasingCapture = false;
  }
  if (list) DestroyWindow(list);
  // Picking the row that is already selected closes the list without CBN_SELCHANGE. A new row is
  // set before the notifications, so the parent can read it in each of them.
  bool changed = take && chosen >= 0 && chosen != s.current;
  if (changed) setCurrent(hwnd, s, chosen);
  InvalidateRect(hwnd, nullptr, TRUE);
  notify(hwnd, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // A notification may end in the parent destroying the combo box, so the window is checked before
  // the next one.
  if (!IsWindow(hwnd)) return;
  notify(hwnd, CBN_CLOSEUP);
  if (!IsWindow(hwnd)) return;
  if (changed) notify(hwnd, CBN_SELCHANGE);
}

// A user's step through the rows of the closed field.
namespace {

void stepSelection(HWND hwnd, ComboState& s, int to) {
  if (s.rows.empty()) return;
  // Steps past the ends stop at them: with 10 rows, a page of 6 from row 7 gives 13 and so row 9.
  // If that is the current row already, nothing changes and the parent is not told.
  to = std::clamp(to, 0, static_cast<int>(s.rows.size()) - 1);
  if (to == s.current) return;
  setCurrent(hwnd, s, to);
  notify(hwnd, CBN_SELCHANGE);
}

int pageRows(HWND hwnd, ComboState& s) {
  // A closed field has no visible rows to count, so the page comes from the creation height, less
  // one row: 120 / 16 - 1 = 6.
  return s.dropped ? s.visibleRows
                   : std::max(s.fullHeight / std::max(itemHeight(hwnd, s), 1) - 1, 1);
}

// Keys the field (or its edit) takes; false for keys it leaves alone.
bool key(HWND hwnd, ComboState& s, WPARAM vk, bool alt) {
  int last = static_cast<int>(s.rows.size()) - 1;
  if (s.dropped) {
    int hot = s.hot;
    switch (vk) {
      case VK_UP:
        hot = hot < 0 ? 0 : hot - 1;
        break;
      case VK_DOWN:
        hot = hot + 1;
        break;
      case VK_PRIOR:
        hot -= pageRows(hwnd, s);
        break;
      case VK_NEXT:
        hot += pageRows(hwnd, s);
        break;
      case VK_HOME:
        hot = 0;
        break;
      case VK_END:
        hot = last;
        break;
      case VK_RETURN:
      case VK_F4:
        closeUp(hwnd, s, true);
        return true;
      case VK_ESCAPE:
        closeUp(hwnd, s, false);
        return true;
      default:
        return false;
    }
    // Alt with an arrow takes the row highlighted before this key: the moved value is still in the
    // local hot, and closeUp() reads s.hot.
    if (alt && (vk == VK_UP || vk == VK_DOWN)) {
      closeUp(hwnd, s, true);
      return true;
    }
    // An empty list takes the key but has no row to highlight, and std::clamp needs an upper bound
    // not below the lower.
    if (last < 0) return true;
    s.hot = std::clamp(hot, 0, last);
    showHotRow(hwnd, s);
    return true;
  }
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    drop(hwnd, s);
    return true;
  }
  int from = s.current;
  switch (vk) {
    case VK_UP:
      stepSelection(hwnd, s, from < 0 ? 0 : from - 1);
      return true;
    case VK_DOWN:
      stepSelection(hwnd, s, from + 1);
      return true;
    case VK_PRIOR:
      stepSelection(hwnd, s, from - pageRows(hwnd, s));
      return true;
    case VK_NEXT:
      stepSelection(hwnd, s, from + pageRows(hwnd, s));
      return true;
    case VK_HOME:
      // With an edit field, Home and End move its caret, so they are left to it while the list is
      // closed.
      if (s.edit) return false;
      stepSelection(hwnd, s, 0);
      return true;
    case VK_END:
      if (s.edit) return false;
      stepSelection(hwnd, s, last);
      return true;
    default:
      return false;
  }
}

void paintButton(HDC hdc, const RECT& r, bool pressed) {
  FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
  RECT edge = r;
  DrawEdge(hdc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  int cx = (r.left + r.right) / 2 + (pressed ? 1 : 0);
  int cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
  POINT mark[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(COLOR_BTNTEXT));
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
  Polygon(hdc, mark, 3);
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
}

void paint(HWND hwnd, ComboState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  HBRUSH background =
      controlColours(hwnd, hdc, isListOnly(hwnd) ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT);
  FillRect(hdc, &client, background);
  RECT edge = client;
  DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
  RECT button{client.right - 2 - buttonWidth(), 2, client.right - 2, client.bottom - 2};
  paintButton(hdc, button, s.dropped);
  if (isListOnly(hwnd)) {
    RECT text{3, 3, button.left - 1, client.bottom - 3};
    bool marked = s.focused && !s.dropped;
    if (marked) FillRect(hdc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd)) {
      SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    } else if (marked) {
      SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (s.current >= 0) {
      const std::string& t = s.rows[static_cast<size_t>(s.current)].text;
      RECT clip = text;
      clip.left += 1;
      DrawText(hdc, t.c_str(), static_cast<int>(t.size()), &clip,
               DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (marked) DrawFocusRect(hdc, &text);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// The edit field of a CBS_DROPDOWN combo: the keys that move the selection
// or drop the list go to the combo box.
LRESULT CALLBACK editProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  ComboState* s = combo ? stateOf<ComboState>(combo) : nullptr;
  if (!s || !s->editProc) return DefWindowProc(edit, msg, wParam, lParam);
  WNDPROC original = s->editProc;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (key(combo, *s, wParam, msg == WM_SYSKEYDOWN)) return 0;
      break;
    case WM_CHAR:
      if (s->dropped && (wParam == '\r' || wParam == 0x1B)) return 0;
      break;
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProc(original, edit, msg, wParam, lParam);
      // Inside a dialog, the arrows and, with the list open, Enter and Escape would be taken for
      // navigation; these codes bring them to key().
      return code | DLGC_WANTARROWS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    }
    default:
      break;
  }
  return CallWindowProc(original, edit, msg, wParam, lParam);
}

void create(HWND hwnd, ComboState& s, const CREATESTRUCT* cs) {
  // Kept before layout() shrinks the window, as drop() and pageRows() need the height asked for at
  // creation.
  s.fullHeight = cs ? cs->cy : 0;
  if (!isListOnly(hwnd)) {
    DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_LEFT;
    if (styleOf(hwnd) & CBS_AUTOHSCROLL) editStyle |= ES_AUTOHSCROLL;
    s.edit =
        CreateWindowEx(0, "EDIT", "", editStyle, 0, 0, 1, 1, hwnd,
                       reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
    if (s.edit) {
      s.editProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
    }
  }
  layout(hwnd, s);
}

// Mouse messages of the combo box, which holds the capture while dropped.
void mouse(HWND hwnd, ComboState& s, UINT msg, LPARAM lParam) {
  // The combo box has the capture while dropped, so positions over the list come in the field's
  // coordinates and may be negative; the words are read as signed.
  POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  RECT client;
  GetClientRect(hwnd, &client);
  bool onField = p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom;
  if (!s.dropped) {
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return;
    if (GetFocus() != hwnd && GetFocus() != s.edit) SetFocus(hwnd);
    drop(hwnd, s);
    s.openedByPress = s.dropped;
    return;
  }
  int row = comboListRowAt(hwnd, s, p);
  switch (msg) {
    case WM_MOUSEMOVE:
      if (row >= 0 && row != s.hot) {
        s.hot = row;
        showHotRow(hwnd, s);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      s.openedByPress = false;
      if (row >= 0) {
        s.hot = row;
        showHotRow(hwnd, s);
      } else if (row == -2) {
        // The list's scroll bar: it takes the mouse until the release.
        POINT screen = p;
        ClientToScreen(hwnd, &screen);
        HWND list = s.list;
        // Giving up the capture sends WM_CAPTURECHANGED, which would close the list if the flag
        // were not set. The list then gets the press as a non-client message, which carries screen
        // coordinates, and the combo box takes the capture back afterwards if the list is still
        // open.
        s.releasingCapture = true;
        ReleaseCapture();
        SendMessage(list, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
        s.releasingCapture = false;
        if (IsWindow(hwnd) && s.dropped) SetCapture(hwnd);
      } else {
        closeUp(hwnd, s, false);
      }
      return;
    case WM_LBUTTONUP:
      // A release on a row takes it, so one drag from the field into the list can choose. A
      // release elsewhere, such as the one that ends the opening press, leaves the list open.
      if (row >= 0) {
        s.hot = row;
        closeUp(hwnd, s, true);
      } else if (!(s.openedByPress && onField)) {
        s.openedByPress = false;
      }
      s.openedByPress = false;
      return;
    default:
      return;
  }
}

LRESULT textMessage(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (s.edit) {
    if (msg != WM_SETTEXT) return SendMessage(s.edit, msg, wParam, lParam);
    s.settingText = true;
    BOOL done = SetWindowText(s.edit, reinterpret_cast<LPCSTR>(lParam));
    s.settingText = false;
    return done;
  }
  if (msg == WM_SETTEXT) {
    // Without an edit field the text can only be that of a row: it is looked up and selected, and
    // an unknown text gives CB_ERR and leaves the selection.
    int row = findRow(s, static_cast<WPARAM>(-1), reinterpret_cast<LPCSTR>(lParam), true);
    if (row < 0) return CB_ERR;
    setCurrent(hwnd, s, row);
    return TRUE;
  }
  std::string text = s.current >= 0 ? s.rows[static_cast<size_t>(s.current)].text : std::string();
  if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  auto* buffer = reinterpret_cast<char*>(lParam);
  if (buffer == nullptr || wParam == 0) return 0;
  // wParam counts the NUL too, and 0 was turned away above because 0 - 1 would wrap to a huge
  // size. A text of 7 characters in a buffer of 5 gives 4 characters, the NUL and a return of 4.
  size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT CALLBACK comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* s = trackState<ComboState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      // WS_VSCROLL asks for a scroll bar on the dropped list, not on the field.
      SetWindowLong(hwnd, GWL_STYLE,
                    GetWindowLong(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CREATE:
      create(hwnd, *s, reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_DESTROY:
      if (s->list) DestroyWindow(s->list);
      s->list = nullptr;
      s->dropped = false;
      return 0;
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      s->itemHeight = 0;
      if (s->edit) SendMessage(s->edit, WM_SETFONT, wParam, lParam);
      layout(hwnd, *s);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
      if (s->edit) layout(hwnd, *s);
      return 0;
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, wParam != 0);
      if (!wParam) closeUp(hwnd, *s, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return textMessage(hwnd, *s, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      if (s->edit) {
        // The edit then reports EN_SETFOCUS, and CBN_SETFOCUS is sent to the parent from there, so
        // this path does not send it as well.
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s->edit && reinterpret_cast<HWND>(wParam) == s->edit) return 0;
      closeUp(hwnd, *s, false);
      if (!IsWindow(hwnd)) return 0;
      if (!s->edit) {
        s->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        notify(hwnd, CBN_KILLFOCUS);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // When another window takes the mouse, clicks outside no longer reach the combo box to close
      // the list, so it closes now; releasingCapture marks the releases made on purpose.
      if (s->dropped && !s->releasingCapture && reinterpret_cast<HWND>(lParam) != hwnd)
        closeUp(hwnd, *s, false);
      return 0;
    case WM_COMMAND:
      if (s->edit && reinterpret_cast<HWND>(lParam) == s->edit && !s->settingText) {
        switch (HIWORD(wParam)) {
          case EN_CHANGE:
            notify(hwnd, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            notify(hwnd, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS:
            notify(hwnd, CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            if (GetFocus() != hwnd) {
              closeUp(hwnd, *s, false);
              if (IsWindow(hwnd)) notify(hwnd, CBN_KILLFOCUS);
            }
            break;
          default:
            break;
        }
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (key(hwnd, *s, wParam, msg == WM_SYSKEYDOWN)) return 0;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      if (isListOnly(hwnd) && wParam > ' ' && !s->rows.empty()) {
        char prefix[2] = {static_cast<char>(wParam), '\0'};
        // Type-ahead: the search is given the highlighted row while the list is open, the selected
        // one otherwise. An open list moves the highlight alone; a closed field changes the
        // selection and tells the parent.
        int from = s->dropped ? s->hot : s->current;
        int row = findRow(*s, static_cast<WPARAM>(from), prefix, false);
        if (row >= 0 && s->dropped) {
          s->hot = row;
          showHotRow(hwnd, *s);
        } else if (row >= 0) {
          stepSelection(hwnd, *s, row);
        }
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (s->dropped && s->list) {
        // A wheel notch is 120 and scrolls three lines: a delta of 240 gives 2 notches and six
        // SB_LINEUP messages.
        int notches = static_cast<SHORT>(HIWORD(wParam)) / 120;
        for (int i = 0; i < std::abs(notches) * 3; ++i) {
          SendMessage(s->list, WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        }
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      mouse(hwnd, *s, msg, lParam);
      return 0;
    default:
      if (msg >= CB_GETEDITSEL && msg <= CB_FINDSTRINGEXACT)
        return comboMessage(hwnd, *s, msg, wParam, lParam);
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

struct Registration {
  Registration() { registerControlClass("COMBOBOX", comboProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;
}  // namespace
}  // namespace qor::platform::controls::combo
