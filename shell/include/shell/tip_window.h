// The yellow tooltip shown under the mouse: a popup window of the
// resource library's tip class, sized to its text, that never takes the
// activation or the focus.  The window that shows it destroys it.  A heap
// object that deletes itself with its window.
#pragma once

#include "resource_ids.h"  // IDS_TIP_CLASS
#include "shell/framework.h"

inline constexpr int kTipTextBytes = 64;  // 63 characters and the terminator

class TipWindow : public VQLWindow {
 public:
  // Opens the tip below the mouse cursor: 1 when the window exists, else 0
  // (the object is then gone).
  int create(LPCSTR text);
  void onPaint(HDC dc) override;
  void onNcDestroy() override;

  char text[kTipTextBytes] = "";
};
