/*
 * Places a window in the middle of the desktop and, if the user's setting allows, the mouse
 * pointer in the middle of a control.
 */
#include "shell/dialog_support.h"

#include "shell/resource.h"
#include "shell/settings.h"

void centreWindow(HWND window) {
  RECT desktop{};
  RECT own{};
  GetClientRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  int width = own.right - own.left;
  int height = own.bottom - own.top;
  int desktopWidth = desktop.right - desktop.left;
  int desktopHeight = desktop.bottom - desktop.top;
  // A 400 wide window on a 1000 wide desktop starts at 300.
  MoveWindow(window, (desktopWidth - width) / 2, (desktopHeight - height) / 2, width, height, TRUE);
}

int moveCursorToControl(HWND control, BOOL setFocus) {
  // With the setting off the focus stays put too, even if setFocus is given.
  if (Settings.Startup.AutoCursoronDialog == 0) return 1;
  if (setFocus) SetFocus(control);
  RECT rect{};
  GetWindowRect(control, &rect);
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  return 0;
}
