/*
 * Gives dialogs their default button handling and lets a VQLControl take over the messages of an
 * existing window class. Creating a control swaps in the framework's window procedure and keeps
 * the old one; unhandled messages go back to it. On WM_NCDESTROY the swap is undone before the
 * object is told.
 */
#include "framework_display.h"
#include "shell/framework.h"
#include "shell/resource.h"

LRESULT VQLDialog::defaultProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT VQLDialog::onCommand(WPARAM, WPARAM id, UINT, HWND) {
  switch (LOWORD(id)) {
    case IDOK:
    case IDYES:
      endDialog(1);
      break;
    case IDCANCEL:
    case IDNO:
      endDialog(0);
      break;
    default:
      break;
  }
  return 0;
}

// Destroys the window and ignores the result code; an override is needed to make use of it.
int VQLDialog::endDialog(int) { return DestroyWindow(handles.window); }

LRESULT VQLControl::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY: {
      // Kept in a local so the steps below don't depend on handles after the old procedure has
      // run.
      HWND hwnd = handles.window;
      LRESULT result = defaultProc(message, wParam, lParam);
      // Unhooked before onNcDestroy, so no later message can reach an object that has gone.
      SetWindowLongPtr(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
      SetWindowLongPtr(hwnd, GWL_USERDATA, 0);
      onNcDestroy();  // the object may be gone after this
      return result;
    }
    case WM_COMMAND:
      return onCommand(wParam, wParam, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    default:
      return onMessage(message, wParam, lParam);
  }
}

LRESULT VQLControl::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (previousProc == nullptr) return DefWindowProc(handles.window, message, wParam, lParam);
  return CallWindowProc(previousProc, handles.window, message, wParam, lParam);
}

LRESULT VQLControl::onCommand(WPARAM wParam, WPARAM, UINT, HWND control) {
  // Rebuilds the original lParam from the control's handle, so the old procedure sees the message
  // unchanged.
  return defaultProc(WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control));
}

VQLControl* VQLControl::create(LPCSTR className, DWORD style, HWND parent, HACCEL accelerators,
                               int id, DWORD exStyle) {
  pendingWindow = this;
  handles.accelerators = accelerators;
  int clientWidth = 0;
  int clientHeight = 0;
  // The control fills its parent's client area; without a parent, the window already in handles is
  // measured.
  framework_display::clientSize(parent != nullptr ? parent : handles.window, &clientWidth,
                                &clientHeight);
  x = 0;
  y = 0;
  width = clientWidth;
  height = clientHeight;
  HWND hwnd =
      CreateWindowEx(exStyle, className, nullptr, style, 0, 0, width, height, parent,
                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ownInstance(), nullptr);
  // The control's own procedure ran its creation: the pending binding is
  // not for it.
  if (pendingWindow == this) pendingWindow = nullptr;
  if (hwnd == nullptr) return nullptr;
  handles.window = hwnd;
  // Window handle and object pointer are set before the procedure is swapped, so both are in place
  // when the first message arrives through it.
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProcedure)));
  return this;
}
