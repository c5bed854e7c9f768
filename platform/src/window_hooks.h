// Hooks through which a display backend follows the window tree.
//
//  - created: after a window entered the table and before WM_NCCREATE (the
//    backend makes its surface); also called when creation later fails.
//  - destroyed: after WM_NCDESTROY, just before the handle goes.
//  - defWindowProc: asked first by DefWindowProc; returns true and sets
//    *result when it handled the message (painting, sizing, input).
// Each runs on the window's thread.  Set them once, before windows exist.
#pragma once

#include "win.h"

namespace qor::platform {

struct WindowHooks {
  void (*created)(HWND hwnd) = nullptr;
  void (*destroyed)(HWND hwnd) = nullptr;
  bool (*defWindowProc)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result) = nullptr;
};

void setWindowHooks(const WindowHooks& hooks);
WindowHooks windowHooks();

}  // namespace qor::platform
