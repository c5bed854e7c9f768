/*
 * Shows a short text in a popup just below the mouse pointer, painted as a rounded yellow box with
 * a blue frame. Creation measures the text before the window exists, so position and size are
 * ready for the base class; painting uses the same font and mapping mode, so the text fits. The
 * object must come from new: it deletes itself when its window is destroyed or when creation
 * fails.
 */
#include "shell/tip_window.h"

#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

int registeredTipWindow = 0;
constexpr COLORREF kTipFace = 0x00FFFF;
constexpr COLORREF kTipFrame = 0xFF0000;
constexpr int kClassNameBytes = 128;
constexpr int kMargin = 8;  // added to the text's width and height

// The text's extent in the stock system font, measured on the desktop.
SIZE systemFontExtent(LPCSTR text) {
  SIZE extent{};
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  if (dc == nullptr) return extent;
  int oldMode = SetMapMode(dc, MM_TEXT);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  GetTextExtentPoint32(dc, text, lstrlen(text), &extent);
  SelectObject(dc, oldFont);
  SetMapMode(dc, oldMode);
  ReleaseDC(desktop, dc);
  return extent;
}

}  // namespace

int TipWindow::create(LPCSTR tipText) {
  copyBounded(text, tipText != nullptr ? tipText : "", sizeof text);
  char className[kClassNameBytes] = "";
  loadText(IDS_TIP_CLASS, className, sizeof className);
  POINT mouse{};
  GetCursorPos(&mouse);
  SIZE extent = systemFontExtent(text);
  x = mouse.x;
  y = mouse.y + GetSystemMetrics(SM_CYCURSOR);
  width = extent.cx + kMargin;
  height = extent.cy + kMargin;
  // Set up before the base create, because onNcDestroy may delete this object during it;
  // afterwards the watch can be asked without touching a member.
  const CreationWatch watch(this);
  bool created = className[0] != '\0' &&
                 VQLWindow::create(&registeredTipWindow, className, IDC_ARROW, nullptr, nullptr,
                                   WS_POPUP, WS_EX_NOACTIVATE, nullptr, 0) != nullptr;
  if (!created) {
    // A failed creation may have destroyed the object already.
    if (!watch.gone()) delete this;
    return 0;
  }
  HWND hwnd = handles.window;
  ShowWindow(hwnd, SW_HIDE);
  UpdateWindow(hwnd);
  // The zeros are ignored under SWP_NOMOVE and SWP_NOSIZE, and SWP_NOACTIVATE leaves the user's
  // active window active.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  return 1;
}

void TipWindow::onPaint(HDC dc) {
  RECT client{};
  GetClientRect(handles.window, &client);
  int oldMode = SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  HPEN frame = CreatePen(PS_SOLID, 1, kTipFrame);
  HBRUSH face = CreateSolidBrush(kTipFace);
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, face);
  RoundRect(dc, client.left, client.top, client.right, client.bottom, 8, 8);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(face);
  DeleteObject(frame);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, 0x000000);
  // Starting at 4 puts half of the 8 pixel margin on each side.
  TextOut(dc, 4, 4, text, lstrlen(text));
  SelectObject(dc, oldFont);
  SetMapMode(dc, oldMode);
}

void TipWindow::onNcDestroy() {
  VQLWindow::onNcDestroy();
  delete this;
}
