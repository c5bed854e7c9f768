/*
 * Turns window messages into calls of overridable handlers and creates, places and pumps the
 * windows. create registers the class if needed and passes the object to windowProcedure, which
 * brings each later message to dispatch. Messages without a handler of their own go to onMessage
 * and from there, unless overridden, to the system's default. The place methods copy a kept
 * rectangle into the members that create reads, so they have to run before it.
 */
#include <string>

#include "framework_display.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"

namespace display = framework_display;

LRESULT VQLWindow::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Returning -1 from WM_CREATE makes CreateWindowEx destroy the window and return null, so
      // onCreated runs only after onCreate gave 0.
      if (onCreate(wParam, reinterpret_cast<LPCREATESTRUCT>(lParam)) != 0) return -1;
      return onCreated();
    case WM_PAINT: {
      HWND hwnd = handles.window;
      HDC dc = display::beginPaint(hwnd, &paintRect);
      // A rectangle without width and height, such as 0,0,0,0, skips onPaint, but endPaint still
      // has to match beginPaint.
      if (paintRect.left != paintRect.right || paintRect.top != paintRect.bottom) onPaint(dc);
      display::endPaint(hwnd, dc);
      return 0;
    }
    case WM_ERASEBKGND:
      if (IsIconic(handles.window)) return 1;
      if (onEraseBackground(reinterpret_cast<HDC>(wParam))) return 1;
      return onMessage(message, wParam, lParam);
    case WM_GETMINMAXINFO:
      onGetMinMaxInfo(reinterpret_cast<LPMINMAXINFO>(lParam));
      return onMessage(message, wParam, lParam);
    case WM_QUERYDRAGICON:
      if (handles.icon != nullptr) return reinterpret_cast<LRESULT>(handles.icon);
      return onMessage(message, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
      // DefWindowProc sends WM_SIZE and WM_MOVE in answer to this message, so a handler that
      // returns 0 suppresses those as well.
      if (onWindowPosChanged() == 0) return 0;
      return onMessage(message, wParam, lParam);
    case WM_NCDESTROY:
      onNcDestroy();  // the object may be gone after this
      return 0;
    case WM_COMMAND:
      return onCommand(wParam, wParam, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      int count = display::droppedFileCount(drop);
      for (int i = 0; i < count; ++i) {
        std::string path = display::droppedFile(drop, i);
        if (path.empty()) continue;  // too long for the operation's buffer: skipped, not cut
        // A handler gives up the remaining files by returning 0; the drop is finished after that
        // too.
        if (onDropFile(path.c_str()) == 0) break;
      }
      display::finishDrop(drop);
      return 0;
    }
    default:
      return onMessage(message, wParam, lParam);
  }
}

LRESULT VQLWindow::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(handles.window, message, wParam, lParam);
}

int VQLWindow::onCreate(WPARAM, LPCREATESTRUCT) { return 0; }
void VQLWindow::onNcDestroy() { onDestroyed(); }
LRESULT VQLWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return defaultProc(message, wParam, lParam);
}
int VQLWindow::onDropFile(LPCSTR) { return 0; }
int VQLWindow::onEraseBackground(HDC) { return 0; }
void VQLWindow::onDestroyed() {}
int VQLWindow::onCreated() { return 0; }
void VQLWindow::onPaint(HDC) {}
int VQLWindow::onWindowPosChanged() { return 1; }
void VQLWindow::onGetMinMaxInfo(LPMINMAXINFO) {}
LRESULT VQLWindow::onCommand(WPARAM, WPARAM, UINT, HWND) { return 0; }

VQLWindow* VQLWindow::create(int* registeredFlag, LPCSTR className, LPCSTR cursorName,
                             HBRUSH background, LPCSTR title, DWORD style, DWORD exStyle,
                             HWND parent, int id) {
  // The flag belongs to the caller and lets a class be registered once: 0 registers it and becomes
  // 1, and later calls skip this step. With a null flag, a named class must be registered already.
  if (registeredFlag != nullptr && *registeredFlag == 0 && className != nullptr) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS;
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = ownInstance();
    wc.hIcon = handles.icon;
    wc.hIconSm = handles.smallIcon != nullptr ? handles.smallIcon : handles.icon;
    wc.hCursor = cursorName != nullptr ? display::systemCursor(cursorName) : nullptr;
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (RegisterClassEx(&wc) == 0) return nullptr;
    *registeredFlag = 1;
  }
  // Messages sent inside CreateWindowEx before WM_NCCREATE find the object here. It is cleared
  // afterwards if no message took it, so that no other window picks it up.
  pendingWindow = this;
  // A window with a parent passes its id in the menu argument, which is where CreateWindowEx
  // expects a child's identifier.
  HMENU menu = parent == nullptr ? handles.menu : reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  HWND hwnd = CreateWindowEx(exStyle, className != nullptr ? className : kDefaultWindowClass, title,
                             style, x, y, width, height, parent, menu, ownInstance(), this);
  if (pendingWindow == this) pendingWindow = nullptr;
  // A failed creation has sent WM_NCDESTROY: a heap object has deleted
  // itself, so nothing of it is touched.
  if (hwnd == nullptr) return nullptr;
  handles.window = hwnd;
  return this;
}

bool rememberedPlace(const WindowRect& kept) {
  return kept.x != kUnsetRect && kept.y != kUnsetRect;
}

// Without a kept place nothing is changed, so the position set before stays in force.
bool VQLWindow::placeFrom(const WindowRect& kept) {
  if (!rememberedPlace(kept)) return false;
  x = kept.x;
  y = kept.y;
  return true;
}

bool VQLWindow::placeAndSizeFrom(const WindowRect& kept) {
  if (!placeFrom(kept)) return false;
  width = kept.width;
  height = kept.height;
  return true;
}

// Takes the outer rectangle, frame included: left 100 and right 740 give a width of 640. Without a
// window, kept and its changed mark stay as they were.
void VQLWindow::rememberRect(WindowRect& kept) const {
  RECT r{};
  if (handles.window == nullptr || !GetWindowRect(handles.window, &r)) return;
  kept.x = r.left;
  kept.y = r.top;
  kept.width = r.right - r.left;
  kept.height = r.bottom - r.top;
  kept.changed = 1;
}

bool VQLWindow::placedNormally() const {
  HWND hwnd = handles.window;
  return hwnd != nullptr && !IsIconic(hwnd) && !IsZoomed(hwnd);
}

HWND VQLWindow::getItem(int id, HWND window) const {
  return GetDlgItem(window != nullptr ? window : handles.window, id);
}

// Handles at most one message and does not wait for one. A result of 0 does not prove that the
// queue was empty, since a window procedure may return 0 too.
LRESULT VQLWindow::pumpMessage() {
  MSG msg;
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
  if (msg.message == WM_QUIT) {
    // PeekMessage has already removed WM_QUIT, so it is posted again for the loop further out to
    // see.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return 0;
  }
  if (int translated = translateWindowAccelerator(&msg)) return translated;
  TranslateMessage(&msg);
  return DispatchMessage(&msg);
}
