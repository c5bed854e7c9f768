// The modem strings, the redial options and the string-box editor.
#include <cstring>
#include <array>
#include <new>

#include "resource_ids.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/port_settings.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/commands.h"

namespace {

constexpr int kModemFirstRow = IDC_MODEM_ROW_FIRST;
constexpr int kTitleFirst = IDC_STRING_BOX_TITLE_FIRST;
constexpr int kTextFirst = IDC_STRING_BOX_TEXT_FIRST;
// The controls are addressed as first id plus button index, so both id ranges must have exactly
// one id per button.
static_assert(IDC_STRING_BOX_TITLE_LAST - IDC_STRING_BOX_TITLE_FIRST + 1 == kStringBoxButtons &&
              IDC_STRING_BOX_TEXT_LAST - IDC_STRING_BOX_TEXT_FIRST + 1 == kStringBoxButtons);

// Points at a text inside Settings.Modems; bytes is the whole size of that field, terminator
// included.
struct ModemRow {
  char* value;
  int bytes;
};

// Rows IDC_MODEM_ROW_FIRST to IDC_MODEM_ROW_LAST in order.
constexpr int kModemRows = IDC_MODEM_ROW_LAST - IDC_MODEM_ROW_FIRST + 1;
// The order must follow the control ids, since fill and store count up from kModemFirstRow. A
// missing initializer would still compile and leave a row with a null pointer and size 0, so a new
// id needs its entry here as well.
std::array<ModemRow, kModemRows> modemRows() {
  ModemSettings& m = Settings.Modems;
  return {{{m.Dial, sizeof m.Dial},
           {m.Init[0], sizeof m.Init[0]},
           {m.Init[1], sizeof m.Init[1]},
           {m.Init[2], sizeof m.Init[2]},
           {m.Init[3], sizeof m.Init[3]},
           {m.Init[4], sizeof m.Init[4]},
           {m.OK, sizeof m.OK},
           {m.Error, sizeof m.Error},
           {m.CONNECT, sizeof m.CONNECT},
           {m.BUSY1, sizeof m.BUSY1},
           {m.BUSY2, sizeof m.BUSY2}}};
}

// Has no working copy: store reads the rows directly into the live settings and then saves them
// together.
class ModemSettingsDialog : public SettingsDialog {
 public:
  ModemSettingsDialog() { helpKeyword = IDH_MODEM_SETTINGS; }

 protected:
  void fill() override {
    int id = kModemFirstRow;
    for (const ModemRow& row : modemRows()) setItemText(id++, row.value);
  }
  bool store() override {
    int id = kModemFirstRow;
    // One byte is kept for the terminator, so a field of 40 bytes would take at most 39
    // characters.
    for (const ModemRow& row : modemRows()) readRow(id++, row.value, row.bytes - 1);
    saveModemStrings();
    return true;
  }
};

enum : int {
  kPlus = IDC_REDIAL_PLUS,
  kConnectNext = IDC_REDIAL_NEXT_ENTRY,
  kRedialTime = IDC_REDIAL_SECONDS
};
// Used for both the typing limit and the check on OK. The limit comes out at 4 characters, the
// length of 9999.
constexpr NumberField kRedialTimeField{kRedialTime, 0, 9999};

class RedialDialog : public SettingsDialog {
 public:
  RedialDialog() { helpKeyword = IDH_MAIL_AND_REDIAL; }

 protected:
  void fill() override {
    checkButton(kPlus, Settings.Dial.Plus != 0 ? BST_CHECKED : BST_UNCHECKED);
    checkButton(kConnectNext, Settings.Dial.ConnectNext != 0 ? BST_CHECKED : BST_UNCHECKED);
    setItemInt(kRedialTime, static_cast<UINT>(Settings.Dial.RedialTime), FALSE);
    limitNumberField(handles.window, kRedialTimeField);
  }
  bool store() override {
    int64_t redialTime = 0;
    // The number is the only input that can be refused, so it is read first. A refusal then leaves
    // all three redial settings as they were.
    if (!readNumberField(handles.window, kRedialTimeField, &redialTime)) return false;
    Settings.Dial.Plus = isButtonChecked(kPlus) == BST_CHECKED ? 1 : 0;
    Settings.Dial.ConnectNext = isButtonChecked(kConnectNext) == BST_CHECKED ? 1 : 0;
    Settings.Dial.RedialTime = static_cast<int>(redialTime);
    return true;
  }
};

// Edits a private copy of a string-box set and, on OK, writes it back to the caller's set and from
// there to one of two places: a section of an ini file or the registry entry of a port. The set
// and the section are held as pointers, so both must stay valid as long as the dialog uses them.
class StringBoxDialog : public SettingsDialog {
 public:
  StringBoxDialog(int portIndex, StringBoxSet* set, LPCSTR section, int toFile)
      : portIndex_(portIndex), set_(set), section_(section), toFile_(toFile) {}

 protected:
  void fill() override {
    std::memcpy(&work_, set_, sizeof work_);
    for (int i = 0; i < kStringBoxButtons; ++i) {
      setItemText(kTitleFirst + i, work_.title[i]);
      setItemText(kTextFirst + i, work_.text[i]);
    }
  }
  bool store() override {
    for (int i = 0; i < kStringBoxButtons; ++i) {
      readRow(kTitleFirst + i, work_.title[i], kStringBoxTitleBytes - 1);
      readRow(kTextFirst + i, work_.text[i], kStringBoxTextBytes - 2);
    }
    // The caller's set is updated first because both writers below take their data from it, not
    // from the copy.
    std::memcpy(set_, &work_, sizeof work_);
    if (toFile_ != 0) {
      char path[kPathValueBytes * 2];
      makeNetFilePath(path, sizeof path);
      // The folder has to be in place before the ini file can be written into it.
      ensureFolderOf(path);
      iniWriteStringBox(section_, set_, path);
    } else {
      regWriteStringBox(portIndex_, set_);
      // Sessions are numbered from 1 here, while portIndex_ counts from 0. The reload goes to
      // every session, not just the one whose port was edited; the file branch sends none.
      for (int session = 1; session <= kSessionCount; ++session)
        sendToPortWindow(session, CMD_STRING_BOX_RELOAD, 0, 0);
    }
    return true;
  }

 private:
  int portIndex_;
  StringBoxSet* set_;
  LPCSTR section_;
  int toFile_;
  StringBoxSet work_{};
};

}  // namespace

int runModemSettingsDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) ModemSettingsDialog, IDD_MODEM_SETTINGS, parent);
}

int runRedialDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) RedialDialog, IDD_REDIAL_SETTINGS, parent);
}

int runStringBoxDialog(HWND parent, int portIndex, StringBoxSet* set, LPCSTR section, int toFile) {
  // Returns 0 without opening the dialog when there is no set to edit or the port index is outside
  // 0 to kSessionCount - 1. The index is checked even when the result goes to a file.
  if (set == nullptr || portIndex < 0 || portIndex >= kSessionCount) return 0;
  // A section name is needed only for the file; for the registry it may be null.
  if (toFile != 0 && section == nullptr) return 0;
  return runSettingsDialog(new (std::nothrow) StringBoxDialog(portIndex, set, section, toFile),
                           IDD_STRING_BOX_SETTINGS, parent);
}
