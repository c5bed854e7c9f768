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
  int current = -1;  // the selected row
  int hot = -1;      // dropped: the highlighted row
  int top = 0;       // dropped: the first row shown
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
  int fullHeight = 0;  // field and list, as created
  int itemHeight = 0;  // 0: from the font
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

// Shared by the control (control_combo.cpp) and its rows and CB_ messages
// (control_combo_rows.cpp).
namespace combo {

DWORD styleOf(HWND hwnd);
bool isListOnly(HWND hwnd);
int itemHeight(HWND hwnd, ComboState& s);
int fieldHeight(HWND hwnd, ComboState& s);
// Keeps the field's height and places the edit field.
void layout(HWND hwnd, ComboState& s);
// The field shows the selected row (the edit field gets its text).
void showSelectionText(HWND hwnd, ComboState& s);
void setCurrent(HWND hwnd, ComboState& s, int row);
void drop(HWND hwnd, ComboState& s);
// Closes the list; `take` makes the highlighted row the selection.
void closeUp(HWND hwnd, ComboState& s, bool take);
// Rows from `start + 1` on, wrapping, whose text begins with (or equals)
// `text`, compared without regard to ASCII case; CB_ERR when none.
int findRow(const ComboState& s, WPARAM start, LPCSTR text, bool exact);
// The CB_ messages.
LRESULT comboMessage(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace combo
}  // namespace qor::platform::controls
