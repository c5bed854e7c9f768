// The view dialog (the screen's display values) and the backlog dialog;
// both leave their values to the save at exit.
#include <array>
#include <iterator>
#include <new>
#include <utility>

#include "resource_ids.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/settings.h"

namespace {

constexpr int kCursorPercentageMax = 100;
constexpr const char* kCursorPercentageRefused = "ｶｰｿﾙ形状に指定可能なのは 1～100までの数値です";

enum : int {
  kBackspaceCls = IDC_VIEW_BACKSPACE_ERASES,
  kStringBox = IDC_VIEW_STRING_BOX,
  kWidth = IDC_VIEW_COLUMNS,
  kTab = IDC_VIEW_TAB,
  kEdgeSpace = IDC_VIEW_LEFT_MARGIN,
  kSpace = IDC_VIEW_LINE_GAP,
  kScrollMax = IDC_VIEW_SCROLL_STEP,
  kCursorPercentage = IDC_VIEW_CURSOR_HEIGHT,
  kScrollFirst = IDC_VIEW_SCROLL_FIRST,
  kStringBoxTypeFirst = IDC_VIEW_BUTTONS_FIRST,
  kChoices = 3,
  kBacklogFirstRow = IDC_BACKLOG_ROW_FIRST,
};
// chosen() and the fill code assume exactly three neighbouring buttons in each group, standing for
// the values 0, 1 and 2.
static_assert(IDC_VIEW_SCROLL_LAST - IDC_VIEW_SCROLL_FIRST + 1 == kChoices &&
              IDC_VIEW_BUTTONS_LAST - IDC_VIEW_BUTTONS_FIRST + 1 == kChoices);

// The view dialog's numbers, in the order they are read.
constexpr NumberField kViewNumbers[] = {
    {kCursorPercentage, 1, kCursorPercentageMax, kCursorPercentageRefused},
    {kWidth, 20, 255},
    {kTab, 1, 32},
    {kEdgeSpace, 0, 100},
    {kSpace, 0, 100},
    {kScrollMax, 0, 255}};
constexpr int kViewNumberCount = static_cast<int>(std::size(kViewNumbers));

// Each number passes through kViewNumbers twice: fill() limits its control by the table, and
// store() checks the typed text against it.
class ViewDialog : public SettingsDialog {
 public:
  ViewDialog() { helpKeyword = IDH_VIEW_SETTINGS; }

 protected:
  void fill() override {
    const ViewSettings& view = Settings.View;
    checkButton(kBackspaceCls, view.BackspaceCls != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kStringBox, view.StringBox != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Each value is paired with its control's id, so this order may differ from that of
    // kViewNumbers.
    const std::pair<int, int> numbers[] = {
        {kWidth, view.Width},         {kTab, view.Tab},
        {kEdgeSpace, view.EdgeSpace}, {kSpace, view.Space},
        {kScrollMax, view.ScrollMax}, {kCursorPercentage, view.CursorPercentage}};
    for (const auto& [id, value] : numbers) setItemInt(id, static_cast<UINT>(value), FALSE);
    for (const NumberField& field : kViewNumbers) limitNumberField(handles.window, field);
    // The stored value is the button's position: a Scroll of 1 checks the second button and clears
    // the other two.
    checkRadioButton(kScrollFirst, kScrollFirst + kChoices - 1, kScrollFirst + view.Scroll);
    checkRadioButton(kStringBoxTypeFirst, kStringBoxTypeFirst + kChoices - 1,
                     kStringBoxTypeFirst + view.StringBoxType);
  }
  bool store() override {
    int64_t numbers[kViewNumberCount] = {};
    // All six numbers are checked before the first write, so a refusal leaves the view settings as
    // they were.
    if (!readNumberFields(handles.window, kViewNumbers, kViewNumberCount, numbers)) return false;
    ViewSettings& view = Settings.View;
    // The indices follow kViewNumbers, where the cursor percentage comes first: 1 is the width, 2
    // the tab, 3 the edge space, 4 the space and 5 the scroll maximum. A row moved in that table
    // must be moved here as well.
    view.CursorPercentage = static_cast<int>(numbers[0]);
    view.BackspaceCls = isButtonChecked(kBackspaceCls) == BST_CHECKED ? 1 : 0;
    view.StringBox = isButtonChecked(kStringBox) == BST_CHECKED ? 1 : 0;
    view.Width = static_cast<int>(numbers[1]);
    view.Tab = static_cast<int>(numbers[2]);
    view.EdgeSpace = static_cast<int>(numbers[3]);
    view.Space = static_cast<int>(numbers[4]);
    view.Scroll = chosen(kScrollFirst);
    view.StringBoxType = chosen(kStringBoxTypeFirst);
    view.ScrollMax = static_cast<int>(numbers[5]);
    return true;
  }

 private:
  // 0 when the first button is checked, 1 for the second, else 2.
  int chosen(int first) const {
    if (isButtonChecked(first) == BST_CHECKED) return 0;
    // With no button checked this also gives 2, the third choice.
    return isButtonChecked(first + 1) == BST_CHECKED ? 1 : 2;
  }
};

// The rows in order, as values() gives their settings.
constexpr NumberField kBacklogNumbers[] = {
    {kBacklogFirstRow, 1, 32},       {kBacklogFirstRow + 1, 0, 100},
    {kBacklogFirstRow + 2, 0, 100},  {kBacklogFirstRow + 3, 0, 100},
    {kBacklogFirstRow + 4, 0, 4096}, {kBacklogFirstRow + 5, 0, 999999}};
constexpr int kBacklogNumberCount = static_cast<int>(std::size(kBacklogNumbers));
// fill() counts the ids upwards from the first row, so each row needs its entry in the table.
static_assert(IDC_BACKLOG_ROW_LAST - IDC_BACKLOG_ROW_FIRST + 1 == kBacklogNumberCount);

// values() ties the rows to their settings in both directions, and kBacklogNumbers holds their
// ranges. The two are matched by position alone.
class BacklogDialog : public SettingsDialog {
 public:
  BacklogDialog() { helpKeyword = IDH_BACKLOG_SETTINGS; }

 protected:
  void fill() override {
    int id = kBacklogFirstRow;
    for (int* value : values()) setItemInt(id++, static_cast<UINT>(*value), FALSE);
    for (const NumberField& field : kBacklogNumbers) limitNumberField(handles.window, field);
  }
  bool store() override {
    int64_t numbers[kBacklogNumberCount] = {};
    // Nothing is written to the settings unless every row is accepted.
    if (!readNumberFields(handles.window, kBacklogNumbers, kBacklogNumberCount, numbers))
      return false;
    int i = 0;
    for (int* value : values()) *value = static_cast<int>(numbers[i++]);
    // The row accepts 0 to 100, but 0 is not kept: typing 0 stores a bar height of 1.
    if (Settings.Backlog.BarHeight == 0) Settings.Backlog.BarHeight = 1;
    return true;
  }

 private:
  // Rows IDC_BACKLOG_ROW_FIRST to IDC_BACKLOG_ROW_LAST in order.
  static std::array<int*, 6> values() {
    // The order must match kBacklogNumbers, or a setting would be checked against another one's
    // range. The fourth entry, BarHeight, has 0 to 100, and the fifth, 0 to 4096, is the only one
    // that lives in Settings.Buffers.
    return {&Settings.Backlog.Tab,       &Settings.Backlog.EdgeSpace, &Settings.Backlog.Space,
            &Settings.Backlog.BarHeight, &Settings.Buffers.BackLog,   &Settings.Backlog.Save};
  }
};

}  // namespace

int runViewDialog(HWND parent) {
  // If the allocation fails, the null pointer goes through to runSettingsDialog(), which returns 0
  // as for Cancel.
  return runSettingsDialog(new (std::nothrow) ViewDialog, IDD_VIEW_SETTINGS, parent);
}

int runBacklogDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) BacklogDialog, IDD_BACKLOG_SETTINGS, parent);
}
