// The message box symbols, drawn in a 32 x 32 window: a red disc with a
// white cross (stop), a blue disc with a question mark, a yellow triangle
// with an exclamation mark, a blue disc with an "i".
#include <string>

#include "msgbox_icon.h"
#include "win.h"

namespace qor::platform::choosers {
namespace {

// The previous brush and pen are selected back before the deletes, because GDI objects must not be
// deleted while selected. The other drawing helpers keep to the same order.
void disc(HDC hdc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  Ellipse(hdc, r.left, r.top, r.right, r.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void triangle(HDC hdc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  // In a 32 x 32 window the corners are (16, 1), (31, 30) and (0, 30), leaving room for the
  // outline inside the edges.
  POINT points[] = {
      {(r.left + r.right) / 2, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left, r.bottom - 2}};
  Polygon(hdc, points, 3);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void cross(HDC hdc, const RECT& r) {
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(hdc, pen);
  // 32 * 3 / 10 = 9, so the strokes run between 9 and 23 and stay within the disc.
  int inset = (r.right - r.left) * 3 / 10;
  MoveToEx(hdc, r.left + inset, r.top + inset, nullptr);
  LineTo(hdc, r.right - inset, r.bottom - inset);
  MoveToEx(hdc, r.right - inset, r.top + inset, nullptr);
  LineTo(hdc, r.left + inset, r.bottom - inset);
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void mark(HDC hdc, RECT r, const char* symbol, COLORREF colour) {
  // A negative height asks for the size of the characters without extra leading: -32 * 2 / 3 gives
  // -21, about two thirds of the symbol.
  HFONT font = CreateFont(-(r.bottom - r.top) * 2 / 3, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0,
                          0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(hdc, font);
  // Otherwise the text would fill a box of background colour over the shape.
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, colour);
  DrawText(hdc, symbol, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(hdc, old);
  DeleteObject(font);
}

void paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  // Fills the area around the shape with the dialog's face colour; WM_ERASEBKGND leaves this to
  // the paint.
  FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
  // The symbol is set after the window is created. Until then the value is 0, and only the
  // background is drawn.
  switch (GetWindowLongPtr(hwnd, GWLP_USERDATA)) {
    case MB_ICONHAND:
      disc(hdc, r, RGB(208, 32, 32));
      cross(hdc, r);
      break;
    case MB_ICONQUESTION:
      disc(hdc, r, RGB(32, 80, 200));
      mark(hdc, r, "?", RGB(255, 255, 255));
      break;
    case MB_ICONEXCLAMATION: {
      triangle(hdc, r, RGB(248, 208, 32));
      RECT lower = r;
      // A triangle is widest at the bottom, so the mark is moved down: the top drops by 4 of 32
      // pixels, which also shrinks the font from 21 to 18.
      lower.top += (r.bottom - r.top) / 8;
      mark(hdc, lower, "!", RGB(0, 0, 0));
      break;
    }
    case MB_ICONASTERISK:
      disc(hdc, r, RGB(32, 80, 200));
      mark(hdc, r, "i", RGB(255, 255, 255));
      break;
    default:
      break;
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK iconProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Reported as erased, since paint() covers the whole client area; erasing first could
      // flicker.
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The static object registers the class during start-up, before any message box can be laid out.
struct Registration {
  Registration() {
    WNDCLASS wc{};
    // A global class is found whichever module instance creates the control.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = iconProcedure;
    wc.lpszClassName = kMessageIconClass;
    RegisterClass(&wc);
  }
} registration;

}  // namespace
}  // namespace qor::platform::choosers
