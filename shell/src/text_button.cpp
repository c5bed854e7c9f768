/*
 * Implements a push button as a child window that paints itself and reports a click to its parent
 * as WM_COMMAND. The mouse messages keep the pressed flag and force a repaint, and onPaint chooses
 * the raised or flat look from that flag. The object deletes itself when its window is destroyed,
 * so it must be allocated with new and not used afterwards.
 */
#include "shell/text_button.h"

namespace {

int registeredTextButton = 0;
constexpr COLORREF kShadow = 0x006464;
constexpr int kCaptionMax = 80;  // 79 characters and the terminator

void line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

// The rectangle's right and bottom are taken as width and height: {10, 20, 80, 24} is 80 wide and
// 24 high. A null rect keeps the values already in the members.
TextButton* TextButton::create(HWND parent, const RECT* rect, LPCSTR caption, int id) {
  if (rect != nullptr) {
    x = rect->left, y = rect->top, width = rect->right, height = rect->bottom;
  }
  if (VQLWindow::create(&registeredTextButton, kTextButtonClass, IDC_ARROW, nullptr, caption,
                        WS_CHILD | WS_CLIPSIBLINGS, 0, parent, id) == nullptr) {
    return nullptr;
  }
  ShowWindow(handles.window, SW_SHOW);
  UpdateWindow(handles.window);
  return this;
}

LRESULT TextButton::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handles.window;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_SETTEXT:
      // Invalidating only marks the area; painting comes later, once defaultProc has stored the
      // new text.
      InvalidateRect(hwnd, nullptr, FALSE);
      return defaultProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
      // Capture brings the button-up here even if the mouse has left the window, so the pressed
      // state can end.
      if (!pressed) SetCapture(hwnd);
      pressed = 1;
      break;
    case WM_LBUTTONUP:
      if (pressed) {
        ReleaseCapture();
        HWND parent = GetParent(hwnd);
        auto id = static_cast<WPARAM>(GetWindowLongPtr(hwnd, GWL_ID));
        // Posted, not sent, so the parent handles the command after this message is done. Without
        // a parent the button gets it itself.
        PostMessage(parent != nullptr ? parent : hwnd, WM_COMMAND, id, 0);
      }
      pressed = 0;
      break;
    // A release over the non-client area ends the press without sending a command.
    case WM_NCLBUTTONUP:
      if (pressed) ReleaseCapture();
      pressed = 0;
      break;
    default:
      return defaultProc(message, wParam, lParam);
  }
  // Only the cases that end in break get here; they may have changed pressed, so the button is
  // redrawn at once.
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  return defaultProc(message, wParam, lParam);
}

void TextButton::onPaint(HDC dc) {
  RECT client{};
  GetClientRect(handles.window, &client);
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT face = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (!pressed && face.right > face.left && face.bottom > face.top) {
    HPEN white = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HPEN shadow = CreatePen(PS_SOLID, 1, kShadow);
    HGDIOBJ old = SelectObject(dc, white);
    // LineTo leaves out its end point, so each corner is drawn by the line that starts there or
    // runs one past it.
    line(dc, face.left, face.bottom - 1, face.left, face.top);
    line(dc, face.left, face.top, face.right, face.top);
    SelectObject(dc, shadow);
    line(dc, face.right - 1, face.top + 1, face.right - 1, face.bottom - 1);
    line(dc, face.left + 1, face.bottom - 1, face.right, face.bottom - 1);
    // The old pen goes back first, because a pen still selected into a DC must not be deleted.
    SelectObject(dc, old);
    DeleteObject(white);
    DeleteObject(shadow);
    // Shrinks the face by one pixel on each side so that the fill does not cover the edges just
    // drawn.
    face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  }
  if (face.right > face.left && face.bottom > face.top) {
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  }
  char caption[kCaptionMax] = "";
  GetWindowText(handles.window, caption, sizeof caption);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT text = {client.left + 3, client.top + 2, client.right - 1, client.bottom - 2};
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  UINT format = DT_SINGLELINE | DT_CENTER;
  // Text taller than its area is aligned to the top instead of centred.
  if (metrics.tmHeight < text.bottom - text.top) format |= DT_VCENTER;
  DrawText(dc, caption, -1, &text, format);
  SelectObject(dc, oldFont);
}

// The delete must come last, as no member may be touched after it.
void TextButton::onNcDestroy() {
  VQLWindow::onNcDestroy();
  delete this;
}
