// The modal frame of the choosers and the message box: a template without
// items built in memory, controls placed in pixels at WM_INITDIALOG.
#include <algorithm>
#include <cstring>
#include <vector>

#include "chooser_dialog.h"

namespace qor::platform::choosers {
namespace {

// Builds an empty dialog template in memory, runs it modally, and offers the helpers a dialog
// procedure needs to fill it in pixels. runDialog returns only after the procedure ends the
// dialog; during WM_INITDIALOG the procedure adds its controls and then sizes the frame with
// placeDialog. Controls and text measurements take their font from fontOf, so computed sizes match
// what is drawn. The last error is kept per thread, written by setError and read by
// CommDlgExtendedError.
thread_local DWORD lastError = 0;

void put16(std::vector<BYTE>& bytes, WORD value) {
  bytes.push_back(static_cast<BYTE>(value));
  bytes.push_back(static_cast<BYTE>(value >> 8));
}

void put32(std::vector<BYTE>& bytes, DWORD value) {
  put16(bytes, static_cast<WORD>(value));
  put16(bytes, static_cast<WORD>(value >> 16));
}

HWND topLevelOf(HWND hwnd) {
  while (hwnd && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
  return hwnd;
}

HFONT fontOf(HWND dialog) {
  auto font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

INT_PTR runDialog(HWND owner, const char* title, DLGPROC proc, LPARAM param) {
  std::vector<BYTE> bytes;
  // The fields follow the order of DLGTEMPLATE: style, extended style, item count, then x, y,
  // width and height. The four are zero because placeDialog sets the real geometry later.
  put32(bytes, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  put32(bytes, 0);
  put16(bytes, 0);  // no items
  for (int i = 0; i < 4; ++i) put16(bytes, 0);
  bytes.push_back(0);  // no menu
  bytes.push_back(0);  // the dialog class
  const char* caption = title ? title : "";
  bytes.insert(bytes.end(), caption, caption + std::strlen(caption) + 1);
  // Kept aligned for the reader of the header.
  std::vector<DWORD> aligned((bytes.size() + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  return DialogBoxIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(aligned.data()),
                                topLevelOf(owner), proc, param);
}

HWND addControl(HWND dialog, const char* className, const char* title, DWORD style, int x, int y,
                int width, int height, int id) {
  HWND control = CreateWindowEx(
      0, className, title ? title : "", style | WS_CHILD | WS_VISIBLE, x, y, width, height, dialog,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (control) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(dialog)), FALSE);
  return control;
}

void placeDialog(HWND dialog, int width, int height) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // The upper limit is applied first and zero last, so a dialog larger than the screen starts at 0
  // and keeps its top left corner visible.
  x = std::max(0, std::min(x, GetSystemMetrics(SM_CXSCREEN) - width));
  y = std::max(0, std::min(y, GetSystemMetrics(SM_CYSCREEN) - height));
  SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int lineHeight(HWND dialog) {
  HDC hdc = GetDC(dialog);
  HGDIOBJ old = SelectObject(hdc, fontOf(dialog));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  SelectObject(hdc, old);
  ReleaseDC(dialog, hdc);
  // tm starts zeroed, so when the metrics cannot be read the layouts still get a height of 8.
  return std::max<int>(tm.tmHeight, 8);
}

int textWidth(HWND dialog, const std::string& text) {
  HDC hdc = GetDC(dialog);
  HGDIOBJ old = SelectObject(hdc, fontOf(dialog));
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT only measures: it widens r to fit the text and draws nothing.
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(hdc, old);
  ReleaseDC(dialog, hdc);
  return r.right - r.left;
}

void setError(DWORD error) { lastError = error; }

}  // namespace qor::platform::choosers

DWORD CommDlgExtendedError() { return qor::platform::choosers::lastError; }
