// The combo box (internal): its state, shared by the control and its
// dropped list.
#pragma once

#include <string>
#include <vector>

#include "control_common.h"

namespace qor::platform::controls {

struct ComboRow {
  std::string text;
  ULONG_PTR data = 0;
};

struct ComboState {
  std::vector<ComboRow> rows;
  int current = -1;   // the selected row
  int hot = -1;       // dropped: the highlighted row
  int top = 0;        // dropped: the first row shown
  int visibleRows = 1;
  bool dropped = false;
  bool focused = false;
  bool openedByPress = false;  // the press that opened the list is still down
  bool releasingCapture = false;
  bool settingText = false;  // the combo itself changes the edit's text
  bool extendedUI = false;
  HWND edit = nullptr;  // CBS_DROPDOWN / CBS_SIMPLE
  WNDPROC editProc = nullptr;
  HWND list = nullptr;  // the dropped list (a popup), while dropped
  HFONT font = nullptr;
  int fullHeight = 0;   // field and list, as created
  int itemHeight = 0;   // 0: from the font
};

// The dropped list's window class and the list's own operations
// (control_combo_list.cpp).
constexpr const char* kComboListClass = "ComboLBox";
// Rows are drawn this far inside the list's frame.
constexpr int kListFrame = 1;
HWND createComboList(HWND combo, ComboState& s, const RECT& screen);
// Puts the highlighted row in view and redraws the list.
void showHotRow(HWND combo, ComboState& s);
// The row of the dropped list under a point of the combo's client area;
// -1 when none, -2 when the point is on the list but not on a row (its
// scroll bar).
int comboListRowAt(HWND combo, const ComboState& s, POINT inCombo);

}  // namespace qor::platform::controls
