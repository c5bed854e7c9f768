// A flat-faced push button with a caption ("VQL_DefaultTextButtonClass"):
// raised while up, flat while the left button is held on it; releasing the
// left button posts WM_COMMAND (its id) to its parent wherever the mouse is.
// A heap object that deletes itself with its window.
#pragma once

#include "shell/framework.h"

class TextButton : public VQLWindow {
 public:
  // rect (when given) holds x, y, width and height.  The object, or none
  // (the object is then gone).
  TextButton* create(HWND parent, const RECT* rect, LPCSTR caption, int id);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  void onNcDestroy() override;

  int pressed = 0;  // 1 while the left button is held down on it
};

inline constexpr const char* kTextButtonClass = "VQL_DefaultTextButtonClass";
