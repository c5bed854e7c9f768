// Hooks through which a display backend follows the window tree.
//
//  - created: after a window entered the table and before WM_NCCREATE (the
//    backend makes its surface); also called when creation later fails.
//  - destroyed: after WM_NCDESTROY, just before the handle goes.
//  - defWindowProc: asked first by DefWindowProc; returns true and sets
//    *result when it handled the message (painting, sizing, input).
//  - clientRect: the client area of a new window for its first WM_SIZE
//    (less the menu bar and other bands); without it, the whole window.
//  - loadMenu: the menu a class names for its top-level windows; without
//    it they have none.
//  - messageBox: asked by MessageBox when the caller installed no presenter
//    of its own; returns true and sets *answer when it showed the box on
//    the screen.  Without it, or when it declines, the box is recorded.
//  - screenRect: the screen's rectangle (GetSystemMetrics' screen sizes);
//    without it, as in a console tool, an empty one.  It runs on the
//    caller's thread.
// The others run on the window's thread.  Set them once, before windows exist.
#pragma once

#include "win.h"

namespace qor::platform {

struct WindowHooks {
  void (*created)(HWND hwnd) = nullptr;
  void (*destroyed)(HWND hwnd) = nullptr;
  bool (*defWindowProc)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) = nullptr;
  void (*clientRect)(HWND hwnd, RECT* rect) = nullptr;
  HMENU (*loadMenu)(HINSTANCE instance, LPCSTR name) = nullptr;
  bool (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* answer) = nullptr;
  void (*screenRect)(RECT* rect) = nullptr;
};

void setWindowHooks(const WindowHooks& hooks);
WindowHooks windowHooks();

}  // namespace qor::platform
