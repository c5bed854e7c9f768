// The "BUTTON" class: push buttons, check boxes (two and three states),
// radio buttons and group boxes, driven by the mouse (press, capture,
// release inside), the space bar and BM_ messages; BN_CLICKED to the
// parent.
#include <algorithm>
#include <string>
#include <vector>

#include "control_common.h"

namespace qor::platform::controls {
namespace {

// Implements the window procedure for the button kinds, where the BS_ type bits in the window
// style choose the drawing and the behaviour. buttonProc keeps a ButtonState per window and turns
// mouse, key and BM_ messages into changes of its fields. A completed press goes to click(), which
// changes the check through BM_SETCHECK for the automatic kinds and then tells the parent.
// Painting reads the same state, so a change is followed by InvalidateRect and drawn at the next
// WM_PAINT. A static object at the end registers the class during static initialisation.
constexpr int kBoxSize = 13;
constexpr int kTextGap = 4;

// tracking and pushed are separate because a held mouse button can be dragged off the control:
// tracking stays true while pushed goes false, and pushed goes true again when the pointer
// returns. A press of the space bar sets pushed alone.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // the left button went down on it
  bool focused = false;
  HFONT font = nullptr;
};

UINT kindOf(HWND hwnd) { return static_cast<UINT>(GetWindowLong(hwnd, GWL_STYLE) & BS_TYPEMASK); }

bool isCheckBox(UINT kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE;
}
bool isRadio(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

// An automatic radio button checks itself and clears the other automatic
// radio buttons of its group (siblings up to the next WS_GROUP).
void checkInGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> siblings;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    siblings.push_back(c);
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  if (at == siblings.end()) return;
  // The group runs from the nearest WS_GROUP sibling at or before this one up to the next
  // WS_GROUP, which is left out. With four buttons where the first and the fourth have WS_GROUP, a
  // click on the second visits the first three. The forward search starts one past the clicked
  // button, so that its own WS_GROUP does not end the range.
  auto first = at;
  while (first != siblings.begin() && !(GetWindowLong(*first, GWL_STYLE) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !(GetWindowLong(*last, GWL_STYLE) & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it) {
    char name[16];
    // The range may hold other controls, whose low style bits mean something else, so the class
    // name is tested before the kind.
    if (!GetClassName(*it, name, sizeof name) || lstrcmpi(name, "BUTTON") != 0) continue;
    if (kindOf(*it) != BS_AUTORADIOBUTTON) continue;
    SendMessage(*it, BM_SETCHECK, *it == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void click(HWND hwnd, ButtonState& s) {
  switch (kindOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      SendMessage(hwnd, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Steps through unchecked 0, checked 1, indeterminate 2 and back to 0.
      SendMessage(hwnd, BM_SETCHECK, (s.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      checkInGroup(hwnd);
      break;
    default:
      break;
  }
  // Comes after the check has changed, so a parent that asks for it in its handler gets the new
  // value. The parent may also destroy the button here, so s must not be used after this call.
  notifyParent(hwnd, BN_CLICKED);
}

void drawCaption(HDC hdc, HWND hwnd, RECT r, UINT format) {
  std::string text = windowText(hwnd);
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(hdc, TRANSPARENT);
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &r,
           format | DT_SINGLELINE | DT_VCENTER);
}

void paintPush(HWND hwnd, HDC hdc, const ButtonState& s, const RECT& client) {
  RECT r = client;
  bool isDefault = (GetWindowLong(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (isDefault) {
    FrameRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  DrawEdge(hdc, &r, s.pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  RECT text = r;
  if (s.pushed) OffsetRect(&text, 1, 1);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  drawCaption(hdc, hwnd, text, DT_CENTER);
  if (s.focused) {
    RECT focus = r;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(hdc, &focus);
  }
}

void paintCheck(HWND hwnd, HDC hdc, const ButtonState& s, const RECT& client, bool radio) {
  HBRUSH background = controlColours(hwnd, hdc, WM_CTLCOLORBTN);
  FillRect(hdc, &client, background);
  // Centres the box: a client height of 21 gives top = (21 - 13) / 2 = 4, so the box covers 4 to
  // 17.
  int top = (client.bottom - kBoxSize) / 2;
  RECT box{0, top, kBoxSize, top + kBoxSize};
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(s.pushed ? LTGRAY_BRUSH : WHITE_BRUSH));
  if (radio) {
    Ellipse(hdc, box.left, box.top, box.right, box.bottom);
    if (s.check) {
      SelectObject(hdc, GetStockObject(BLACK_BRUSH));
      Ellipse(hdc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
  } else {
    Rectangle(hdc, box.left, box.top, box.right, box.bottom);
    if (s.check == BST_CHECKED || s.check == BST_INDETERMINATE) {
      HPEN mark = CreatePen(PS_SOLID, 2, s.check == BST_CHECKED ? 0 : GetSysColor(COLOR_GRAYTEXT));
      SelectObject(hdc, mark);
      MoveToEx(hdc, box.left + 3, box.top + 6, nullptr);
      LineTo(hdc, box.left + 5, box.top + 9);
      LineTo(hdc, box.left + 10, box.top + 3);
      SelectObject(hdc, GetStockObject(BLACK_PEN));
      DeleteObject(mark);
    }
  }
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  RECT text{kBoxSize + kTextGap, 0, client.right, client.bottom};
  drawCaption(hdc, hwnd, text, DT_LEFT);
  if (s.focused) {
    RECT focus = text;
    // DT_CALCRECT draws nothing and only fits the rectangle to the text. It is then centred as the
    // caption is: a text 15 high in a client 21 high gives top 3 - 1 = 2 and bottom 2 + 17 = 19,
    // one pixel free above and below.
    DrawText(hdc, windowText(hwnd).c_str(), -1, &focus, DT_CALCRECT | DT_SINGLELINE);
    int height = focus.bottom - focus.top;
    focus.top = (client.bottom - height) / 2 - 1;
    focus.bottom = focus.top + height + 2;
    focus.right += 1;
    focus.left -= 1;
    DrawFocusRect(hdc, &focus);
  }
}

void paintGroup(HWND hwnd, HDC hdc, const RECT& client) {
  HBRUSH background = controlColours(hwnd, hdc, WM_CTLCOLORSTATIC);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  // The frame starts half a text line down, so that its top edge runs behind the middle of the
  // caption.
  int line = tm.tmHeight / 2;
  RECT frame{client.left, client.top + line, client.right, client.bottom};
  DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
  std::string text = windowText(hwnd);
  if (text.empty()) return;
  RECT caption{8, 0, client.right - 8, tm.tmHeight};
  DrawText(hdc, text.c_str(), -1, &caption, DT_CALCRECT | DT_SINGLELINE);
  caption.right += 4;
  caption.left -= 2;
  // Wipes the part of the frame behind the caption, with two pixels spare on the left and four on
  // the right; left is then moved back so that the text still starts at 8.
  FillRect(hdc, &caption, background);
  SetBkMode(hdc, TRANSPARENT);
  caption.left += 2;
  DrawText(hdc, text.c_str(), -1, &caption, DT_SINGLELINE | DT_LEFT);
}

void paint(HWND hwnd, ButtonState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  UINT kind = kindOf(hwnd);
  if (kind == BS_OWNERDRAW) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                     (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    item.hwndItem = hwnd;
    item.hDC = hdc;
    item.rcItem = client;
    // SendMessage returns after the parent has drawn, which matters because item lives on this
    // stack and hdc ends with EndPaint.
    SendMessage(GetParent(hwnd), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  } else if (kind == BS_GROUPBOX) {
    paintGroup(hwnd, hdc, client);
  } else if (isCheckBox(kind)) {
    paintCheck(hwnd, hdc, s, client, false);
  } else if (isRadio(kind)) {
    paintCheck(hwnd, hdc, s, client, true);
  } else {
    paintPush(hwnd, hdc, s, client);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

bool inside(HWND hwnd, LPARAM lParam) {
  RECT client;
  GetClientRect(hwnd, &client);
  // While the mouse is captured the pointer can be left of or above the window, so the words are
  // read as signed: 0xFFFF is -1 and not 65535.
  int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

void setPushed(HWND hwnd, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* s = trackState<ButtonState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (auto r = commonMessage(hwnd, msg, wParam, lParam, s->font, TextChange::Repaint)) return *r;
  UINT kind = kindOf(hwnd);
  switch (msg) {
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_GETDLGCODE:
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (isRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_SETFOCUS:
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      if (s->tracking) {
        // Cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED at once, and
        // its handler acts on a press still being tracked.
        s->tracking = false;
        ReleaseCapture();
      }
      setPushed(hwnd, *s, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click;
    // without this case that press would be lost.
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX) return 0;
      s->tracking = true;
      SetCapture(hwnd);
      SetFocus(hwnd);
      setPushed(hwnd, *s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) setPushed(hwnd, *s, inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP:
      if (!s->tracking) return 0;
      s->tracking = false;
      ReleaseCapture();
      setPushed(hwnd, *s, false);
      if (inside(hwnd, lParam)) click(hwnd, *s);
      return 0;
    case WM_CAPTURECHANGED:
      if (s->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        s->tracking = false;
        setPushed(hwnd, *s, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && kind != BS_GROUPBOX) setPushed(hwnd, *s, true);
      return 0;
    case WM_KEYUP:
      // pushed shows that the press still stands: losing the focus clears it, and the release then
      // does nothing.
      if (wParam == VK_SPACE && s->pushed) {
        setPushed(hwnd, *s, false);
        click(hwnd, *s);
      }
      return 0;
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK: {
      // Values above 2 count as checked, and so does indeterminate on a kind without three states.
      // Setting the check does not notify the parent.
      UINT check =
          static_cast<UINT>(wParam) > BST_INDETERMINATE ? BST_CHECKED : static_cast<UINT>(wParam);
      if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE)
        check = BST_CHECKED;
      if (!isCheckBox(kind) && !isRadio(kind)) return 0;
      if (s->check != check) {
        s->check = check;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // A checked radio button becomes a tab stop, an unchecked one not.
      if (isRadio(kind)) {
        LONG_PTR style = GetWindowLong(hwnd, GWL_STYLE);
        SetWindowLong(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE:
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      setPushed(hwnd, *s, wParam != 0);
      return 0;
    case BM_SETSTYLE:
      SetWindowLong(hwnd, GWL_STYLE,
                    (GetWindowLong(hwnd, GWL_STYLE) & ~0xFFFF) | (wParam & 0xFFFF));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) click(hwnd, *s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

struct Registration {
  Registration() { registerControlClass("BUTTON", buttonProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;

}  // namespace
}  // namespace qor::platform::controls
