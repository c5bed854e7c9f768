// The start-up options dialog and the external-program dialog.
#include <cstring>
#include <iterator>
#include <new>

#include "resource_ids.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/reg_values.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

namespace {

constexpr int kHeaderRow = IDC_STARTUP_QUOTE_HEADER;
constexpr int kMaxLineRow = IDC_STARTUP_EDITOR_LINES;
constexpr int kSwitchFirst = IDC_STARTUP_SWITCH_FIRST;
constexpr int kNameFirst = IDC_EXECUTE_NAME_FIRST;
constexpr int kKindFirst = IDC_EXECUTE_MACRO_FIRST;
// Both dialog functions reach the rows as first id + i for each entry of the list, so the two id
// ranges must be exactly that long.
static_assert(IDC_EXECUTE_NAME_LAST - IDC_EXECUTE_NAME_FIRST + 1 == kExecuteCount &&
              IDC_EXECUTE_MACRO_LAST - IDC_EXECUTE_MACRO_FIRST + 1 == kExecuteCount);

// The check boxes IDC_STARTUP_SWITCH_FIRST to IDC_STARTUP_SWITCH_LAST in order.
int* startupSwitch(int index) {
  // The position in this table is the check box's offset from the first id. The assertion below
  // checks only the number of entries, so a reordered table would silently tie boxes to the wrong
  // settings.
  StartupSettings& s = Settings.Startup;
  int* const switches[] = {&s.OneKeyBacklog,
                           &s.OneKeyCancel,
                           &s.EscapeCut,
                           &s.Japanese,
                           &s.AccessLog,
                           &s.BinaryLog,
                           &s.CheckWidth,
                           &s.NetSelect,
                           &s.AllwaysNetSelect,
                           &Settings.NetSelect.CursorLoop,
                           &s.AutoCursoronDialog,
                           &s.EnableMacroPassword,
                           &Settings.LineEdit.Child,
                           &s.WindowTopLevel,
                           &s.TimeLong,
                           &s.SyncNetSelect,
                           &s.BacklogFilter};
  static_assert(sizeof switches / sizeof switches[0] ==
                IDC_STARTUP_SWITCH_LAST - IDC_STARTUP_SWITCH_FIRST + 1);
  // The null pointer past the end is what stops the loops in fill() and store().
  return index < static_cast<int>(std::size(switches)) ? switches[index] : nullptr;
}

// The line editor's lines.
constexpr NumberField kMaxLineField{kMaxLineRow, 1, 99};

class StartupDialog : public SettingsDialog {
 public:
  StartupDialog() { helpKeyword = IDH_STARTUP_SETTINGS; }

 protected:
  void fill() override {
    for (int i = 0; int* value = startupSwitch(i); ++i)
      checkButton(kSwitchFirst + i, *value != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The header is edited in its stored form, so an escape typed stays one.
    setItemText(kHeaderRow, Settings.Startup.HeaderStored);
    setItemInt(kMaxLineRow, static_cast<UINT>(Settings.LineEdit.MaxLine), FALSE);
    limitNumberField(handles.window, kMaxLineField);
  }
  bool store() override {
    int64_t maxLine = 0;
    // The one value that can be refused is read before anything is written, so a refusal leaves
    // all settings unchanged.
    if (!readNumberField(handles.window, kMaxLineField, &maxLine)) return false;
    for (int i = 0; int* value = startupSwitch(i); ++i)
      *value = isButtonChecked(kSwitchFirst + i) == BST_CHECKED ? 1 : 0;
    StartupSettings& s = Settings.Startup;
    readRow(kHeaderRow, s.HeaderStored, kHeaderStoredBytes - 1);
    // As large as the stored form, so that the whole decoded text is there to compare with the
    // bounded copy.
    char decoded[kHeaderStoredBytes];
    decodeBackslashEscapes(decoded, s.HeaderStored);
    // Header holds the decoded text and HeaderStored the escaped one. If 45 characters are typed,
    // Header keeps 39, the comparison finds a difference, and HeaderStored is encoded again from
    // those 39. A header that fits keeps its escapes exactly as typed.
    copyBounded(s.Header, decoded, kHeaderBytes);
    // A header cut to its 39 characters is stored as cut.
    if (std::strcmp(decoded, s.Header) != 0)
      encodeBackslashEscapes(s.HeaderStored, s.Header, kHeaderStoredBytes);
    Settings.LineEdit.MaxLine = static_cast<int>(maxLine);
    return true;
  }
};

class ExecuteDialog : public SettingsDialog {
 public:
  ExecuteDialog() {
    helpKeyword = IDH_EXECUTE_SETTINGS;
    // Only the name rows can be browsed. Setting this range is also what makes the base class
    // create the browse button.
    browseFirst = kNameFirst;
    browseLast = kNameFirst + kExecuteCount - 1;
  }

 protected:
  void fill() override {
    for (int i = 0; i < kExecuteCount; ++i) {
      setItemText(kNameFirst + i, Settings.Execute[i].name);
      // Only a kind of 1 counts as checked; any other value is shown unchecked and becomes 0 on
      // OK.
      checkButton(kKindFirst + i, Settings.Execute[i].kind == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  bool store() override {
    for (int i = 0; i < kExecuteCount; ++i) {
      // Reads straight into the setting, so name must hold kPathValueBytes, the terminating zero
      // included.
      readRow(kNameFirst + i, Settings.Execute[i].name, kPathValueBytes - 1);
      Settings.Execute[i].kind = isButtonChecked(kKindFirst + i) == BST_CHECKED ? 1 : 0;
    }
    // The list is saved at once on OK, after all rows have been read; the start-up dialog's
    // store() makes no such call.
    saveExecuteList();
    return true;
  }
  // The base class puts the path into the row only when this returns 1.
  int choose(LPSTR path) override { return runFileChooser(handles.window, path, "*.*"); }
};

}  // namespace

int runStartupDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) StartupDialog, IDD_STARTUP_SETTINGS, parent);
}

int runExecuteDialog(HWND parent) {
  // fill() and store() index the list without a check, so the dialog must not open before the list
  // exists.
  if (Settings.Execute == nullptr) return 0;
  return runSettingsDialog(new (std::nothrow) ExecuteDialog, IDD_EXECUTE_SETTINGS, parent);
}
