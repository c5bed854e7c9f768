// The "STATIC" class: text (left with word wrap, centred, right, simple,
// without wrap), filled and framed rectangles, icons; clicks reported with
// SS_NOTIFY.
#include "control_common.h"

namespace qor::platform::controls {
namespace {

struct StaticState {
  HFONT font = nullptr;
  // The control does not destroy the icon; a replaced one is handed back to the sender.
  HICON icon = nullptr;  // SS_ICON
};

void paintText(HWND hwnd, HDC hdc, DWORD style, const RECT& client) {
  HBRUSH background = controlColours(hwnd, hdc, WM_CTLCOLORSTATIC);
  FillRect(hdc, &client, background);
  UINT kind = style & SS_TYPEMASK;
  // This default stays for kinds not named below, such as SS_LEFTNOWORDWRAP: left, tabs expanded,
  // lines not wrapped.
  UINT format = DT_LEFT | DT_EXPANDTABS;
  if (kind == SS_CENTER)
    format = DT_CENTER | DT_WORDBREAK;
  else if (kind == SS_RIGHT)
    format = DT_RIGHT | DT_WORDBREAK;
  else if (kind == SS_LEFT)
    format |= DT_WORDBREAK;
  else if (kind == SS_SIMPLE)
    format = DT_LEFT | DT_SINGLELINE;
  // Without this flag DrawText takes "&" as the mark for an underlined letter.
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // Set after controlColours(), so the grey of a disabled control wins over a colour chosen there.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(hdc, TRANSPARENT);
  std::string text = windowText(hwnd);
  // A copy, as DrawText takes a rectangle it may change.
  RECT r = client;
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Expects a kind from SS_BLACKRECT to SS_WHITEFRAME, which paint() has checked; the black kinds
// keep the first colour.
void paintShape(HDC hdc, UINT kind, const RECT& client) {
  int colour = COLOR_WINDOWFRAME;
  if (kind == SS_GRAYRECT || kind == SS_GRAYFRAME) colour = COLOR_BTNSHADOW;
  if (kind == SS_WHITERECT || kind == SS_WHITEFRAME) colour = COLOR_WINDOW;
  // The three filled kinds are numbered before the three framed ones, so one comparison tells them
  // apart.
  if (kind <= SS_WHITERECT) {
    FillRect(hdc, &client, GetSysColorBrush(colour));
  } else {
    FrameRect(hdc, &client, GetSysColorBrush(colour));
  }
}

void paint(HWND hwnd, StaticState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  // The type is a number within the style and not a set of flags, so it is masked out and compared
  // as a whole.
  UINT kind = style & SS_TYPEMASK;
  if (kind >= SS_BLACKRECT && kind <= SS_WHITEFRAME) {
    paintShape(hdc, kind, client);
  } else if (kind == SS_ICON) {
    FillRect(hdc, &client, controlColours(hwnd, hdc, WM_CTLCOLORSTATIC));
    if (s.icon) DrawIcon(hdc, 0, 0, s.icon);
  } else {
    paintText(hwnd, hdc, style, client);
  }
  // Drawn last, or the background fill would cover the edge.
  if (style & SS_SUNKEN) DrawEdge(hdc, &client, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* s = trackState<StaticState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (auto r = commonMessage(hwnd, msg, wParam, lParam, s->font, TextChange::Repaint)) return *r;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // For SS_ICON the window's title names an icon resource of the creating module; LoadIcon
      // gives a shared icon that need not be destroyed.
      if (cs && (cs->style & SS_TYPEMASK) == SS_ICON && cs->lpszName && cs->lpszName[0]) {
        s->icon = LoadIcon(cs->hInstance, cs->lpszName);
      }
      return 0;
    }
    case STM_SETICON:
    case STM_SETIMAGE: {
      // Only icons are kept; other image types change nothing and answer 0.
      if (msg == STM_SETIMAGE && wParam != IMAGE_ICON) return 0;
      HICON previous = s->icon;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam, where wParam is the
      // image type.
      s->icon = reinterpret_cast<HICON>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
    case STM_GETIMAGE:
      return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon) : 0;
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Without SS_NOTIFY a click ends here and the parent hears nothing.
      if (GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY) {
        notifyParent(hwnd, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The static object registers the class during the initialisation of globals; CS_DBLCLKS is what
// makes WM_LBUTTONDBLCLK arrive.
struct Registration {
  Registration() { registerControlClass("STATIC", staticProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;

}  // namespace
}  // namespace qor::platform::controls
