/*
 * A child window that acts as a button in a popup and leaves the decisions to its parent. It asks
 * the parent by a sent WM_COMMAND whether it is available, and reports presses, releases and
 * characters the same way. Losing focus to a window outside the popup posts the Esc command to the
 * parent. The object deletes itself when its window is destroyed, so it must come from new and
 * must not be used afterwards.
 */
#include "shell/select_button.h"

#include "framework_display.h"
#include "shell/command_ids.h"
#include "shell/key_assignments.h"
#include "shell/resource.h"

namespace {

int registeredSelectButton = 0;
constexpr COLORREF kAvailableText = 0xFFFFFF;
constexpr COLORREF kUnavailableText = 0x787878;
constexpr COLORREF kFocusFrame = 0x00FFFF;
constexpr int kCaptionMax = 80;               // 79 characters and the terminator
constexpr int kKeyEscape = KEY_FIRST + 0x11;  // the Esc key's id

}  // namespace

SelectButton* SelectButton::create(HWND parent, const RECT* rect, LPCSTR caption, int buttonId) {
  id = buttonId;
  if (rect != nullptr) {
    // The right and bottom members carry the width and height, not edges: {10, 20, 80, 24} is 80
    // wide and 24 high. A null rect keeps the values already set.
    x = rect->left, y = rect->top, width = rect->right, height = rect->bottom;
  }
  HINSTANCE module = resourceInstance != nullptr ? resourceInstance : ownInstance();
  // Released in onNcDestroy.
  handles.accelerators = framework_display::loadAccelerators(module, kSelectButtonAccelerators);
  if (VQLWindow::create(&registeredSelectButton, kSelectButtonClass, IDC_ARROW,
                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), caption,
                        WS_CHILD | WS_CLIPSIBLINGS, 0, parent, buttonId) == nullptr) {
    return nullptr;
  }
  ShowWindow(handles.window, SW_SHOW);
  UpdateWindow(handles.window);
  return this;
}

HWND SelectButton::parentWindow() const { return GetParent(handles.window); }

bool SelectButton::available() const {
  // Sent, not posted, because the parent's answer is needed at once.
  return SendMessage(parentWindow(), WM_COMMAND, CMD_QUERY_ACTIVITY, id) != 0;
}

LRESULT SelectButton::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handles.window;
  switch (message) {
    case WM_LBUTTONDOWN:
      // A press on a button that already has the focus is not reported again.
      if (available() && GetFocus() != hwnd) {
        // The button that loses the focus handles WM_KILLFOCUS inside this call, before the parent
        // hears of the press.
        SetFocus(hwnd);
        SendMessage(parentWindow(), WM_COMMAND, CMD_SELECT_PRESSED, id);
      }
      break;
    case WM_LBUTTONUP:
      // Posted, so this handler has finished before the parent acts on the id, even if that
      // destroys the button.
      if (available()) PostMessage(parentWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0);
      break;
    case WM_CHAR:
      PostMessage(parentWindow(), WM_COMMAND, CMD_SELECT_CHAR, static_cast<LPARAM>(wParam & 0xFF));
      break;
    case WM_SETFOCUS:
      // Repaints with the background erased to bring in the focus frame; the same call on losing
      // focus removes it.
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case WM_KILLFOCUS: {
      // Another button of the same popup keeps it open; any other window
      // closes it.
      auto next = reinterpret_cast<HWND>(wParam);
      // A null handle means no window of this thread's takes the focus, which also closes the
      // popup.
      if (next == nullptr || !IsChild(parentWindow(), next)) {
        PostMessage(parentWindow(), WM_COMMAND, kKeyEscape, 0);
      } else {
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      break;
    }
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

// Passes commands on to the parent, with the control's handle as lParam.
LRESULT SelectButton::onCommand(WPARAM wParam, WPARAM, UINT, HWND control) {
  PostMessage(parentWindow(), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control));
  return 0;
}

void SelectButton::onPaint(HDC dc) {
  HWND hwnd = handles.window;
  RECT client{};
  GetClientRect(hwnd, &client);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, available() ? kAvailableText : kUnavailableText);
  if (GetFocus() == hwnd) {
    HPEN pen = CreatePen(PS_SOLID, 1, kFocusFrame);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The empty brush makes RoundRect draw only the outline and leave the background as it is.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, client.left, client.top, client.right, client.bottom, 4, 4);
    // The old objects go back first, since a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  char caption[kCaptionMax] = "";
  int length = GetWindowText(hwnd, caption, sizeof caption);
  SIZE extent{};
  GetTextExtentPoint32(dc, caption, length, &extent);
  int widthInside = client.right - client.left - 4;
  // Centres a caption that fits and otherwise starts it at 2, so its beginning stays visible. In a
  // width of 100 the limit is 96: a 40 wide text starts at 30, a 98 wide one at 2.
  int left = extent.cx < widthInside ? (client.right - client.left - extent.cx) / 2 : 2;
  TextOut(dc, left, 2, caption, length);
}

void SelectButton::onNcDestroy() {
  framework_display::freeAccelerators(handles.accelerators);
  handles.accelerators = nullptr;
  // The base class cleans up while the object still exists; no member may be touched after the
  // delete.
  VQLWindow::onNcDestroy();
  delete this;
}
