// Dialog state (internal).
#pragma once

#include "win.h"

namespace qor::platform::dialogs {

struct DialogState {
  bool ended = false;
  INT_PTR result = 0;
  int defaultId = 0;  // 0: none set
  HWND savedFocus = nullptr;
  HFONT font = nullptr;
  HFONT ownFont = nullptr;  // made from the template, deleted with the dialog
  SIZE units{1, 1};         // pixels per 4 horizontal and 8 vertical dialog units
};

// The state of a dialog (any window whose procedure ends in DefDlgProc),
// or null.
DialogState* stateOf(HWND dialog);

}  // namespace qor::platform::dialogs
