// Windows and window classes (internal).
//
// Windows live in one table keyed by handle; handles are never reused, so
// a destroyed window's handle finds nothing.  Callers hold a shared_ptr
// while they use a window, so a window procedure that destroys its own
// window (or its parent) leaves the caller's object valid, marked gone.
// Every field below is guarded by windowMutex(); procedures are never
// called with it held.  Lock order: a queue's mutex before windowMutex().
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "queue.h"
#include "win.h"

namespace qor::platform {

struct WindowClass {
  std::string name;  // as registered (CP932)
  WNDCLASSEX info{};
  std::string menuName;
  std::vector<BYTE> classExtra;
  ATOM atom = 0;
  int windows = 0;  // live windows of the class
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HWND parent = nullptr;       // WS_CHILD windows only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // top of the z-order first
  std::string text;
  std::vector<BYTE> extra;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  RECT rect{};           // in the parent's client coordinates (screen for top-level)
  HMENU menu = nullptr;  // top-level windows: the menu shown in the menu bar
  bool messageOnly = false;
  // Top-level windows made with CW_USEDEFAULT: the display's window manager
  // chooses the place, until the window is moved or the place reported.
  bool defaultPosition = false;
  bool destroying = false;  // DestroyWindow has begun
  bool finishing = false;   // WM_NCDESTROY is under way
  bool gone = false;        // removed from the table
};

std::mutex& windowMutex();
// A window in the table, or null (nothing is set).
std::shared_ptr<Window> lookupWindow(HWND hwnd);
// The same, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> lookupWindowOrFail(HWND hwnd);
// Top-level windows, top first (message-only windows excluded).
std::vector<HWND> topLevelWindows();
// Calls the window's current procedure (no lock held).
LRESULT callProcedure(const std::shared_ptr<Window>& window, UINT msg, WPARAM wParam,
                      LPARAM lParam);
// Delivers a message on the calling thread; 0 for a window that is gone.
LRESULT sendToOwnWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The table's own entries (window_table.cpp).
HWND insertWindow(std::shared_ptr<Window> window);
void eraseWindow(HWND hwnd);  // marks it gone
// Removes every window of a thread from the table (the thread has ended)
// and returns them.
std::vector<std::shared_ptr<Window>> takeThreadWindows(DWORD threadId);
// Removes `hwnd` from its parent's children or the top-level list.
void unlinkWindowLocked(Window& window);
void linkWindowLocked(Window& window);
std::shared_ptr<Window> lookupWindowLocked(HWND hwnd);
// The same without taking a reference: valid while the lock is held.
Window* findWindowLocked(HWND hwnd);

// Forgets the windows of a thread that ends, without messages: their
// procedures may already be gone with the thread's code.  Their handles
// are refused from then on.
void forgetThreadWindows(DWORD threadId);

// Window classes (window_class.cpp).
std::shared_ptr<WindowClass> findClass(LPCSTR name, HINSTANCE instance);
void countClassWindow(WindowClass& windowClass, int delta);

// The desktop window's fixed handle.
HWND desktopWindowHandle();

// Case-insensitive comparison of CP932 text (ASCII letters only; the
// second byte of a double-byte character is never folded).
bool equalNoCase(const std::string& a, const char* b);

}  // namespace qor::platform
