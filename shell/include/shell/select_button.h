// A black entry button of a popup ("VQL_DefaultSelectButtonClass"): it asks
// its parent (CMD_QUERY_ACTIVITY with its id) whether what it stands for is
// available.  Available, a click takes the focus (CMD_SELECT_PRESSED to the
// parent) and the release posts its id to the parent; unavailable, it
// ignores clicks and shows its caption grey.  Typed characters go to the
// parent as CMD_SELECT_CHAR; the keys of accelerator table 20 reach the
// parent as their commands; the focus leaving for a window outside the
// parent posts KEY_ESCAPE to the parent.  A heap object that deletes
// itself with its window.
#pragma once

#include "shell/framework.h"

class SelectButton : public VQLWindow {
 public:
  // rect (when given) holds x, y, width and height.  The object, or none
  // (the object is then gone).
  SelectButton* create(HWND parent, const RECT* rect, LPCSTR caption, int id);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  void onNcDestroy() override;

  int id = 0;  // its control id: the activity it stands for

 private:
  // Whether the parent says the activity can be cancelled now.
  bool available() const;
  HWND parentWindow() const;
};

inline constexpr const char* kSelectButtonClass = "VQL_DefaultSelectButtonClass";
inline constexpr int kSelectButtonAccelerators = 20;
