// The key-assignment dialog: the 181 keys edited on a working copy of the
// key table; OK puts the copy in force and writes QOR.KEY at once.
//
// A control the user changes stores only its own field of the shown key,
// so a key whose command is none of the assignable ones (it shows the
// first row) keeps that command while its characters or its command after
// the prefix key are edited.
#include <cstring>
#include <new>

#include "resource_ids.h"
#include "settings/assignable_commands.h"
#include "settings/number_field.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/key_assignments.h"
#include "shell/resource.h"

namespace {

constexpr int kNameBytes = 128;
constexpr DWORD kCopyBytes = sizeof(KeyAssignment) * kKeyCount;
static_assert(kCopyBytes == 1086);

enum : int {
  kKeyList = IDC_KEY_LIST,
  kCommandList = IDC_KEY_COMMAND,
  kPrefixedList = IDC_KEY_PREFIXED_COMMAND,
  kCharacters = IDC_KEY_CHARACTERS
};
constexpr NumberField kCharactersField{kCharacters, 0, 0xFFFF};

// The row of the command lists that carries command; the first (none)
// when no row does.
int commandRow(UINT command) {
  for (int row = 0; row < kAssignableCommandCount; ++row)
    if (AssignableCommands[row] == command) return row;
  return 0;
}

class KeyAssignDialog : public SettingsDialog {
 public:
  KeyAssignDialog() { helpKeyword = IDH_KEY_ASSIGNMENT; }
  ~KeyAssignDialog() override {
    if (copyBlock_ != nullptr) GlobalFree(copyBlock_);
  }

 protected:
  void fill() override {
    copyBlock_ = GlobalAlloc(GPTR, kCopyBytes);
    if (copyBlock_ == nullptr) {
      endDialog(0);
      return;
    }
    copy_ = static_cast<KeyAssignment*>(GlobalLock(copyBlock_));
    std::memcpy(copy_, keyAssignments, kCopyBytes);
    char name[kNameBytes] = "";
    for (int row = 0; row < kAssignableCommandCount; ++row) {
      loadText(kAssignableNameFirst + static_cast<UINT>(row), name, sizeof name);
      sendItemMessage(kCommandList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      sendItemMessage(kPrefixedList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    for (int k = 0; k < kKeyCount; ++k) {
      loadText(IDS_KEY_NAME_FIRST + static_cast<UINT>(k), name, sizeof name);
      sendItemMessage(kKeyList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    sendItemMessage(kKeyList, CB_SETCURSEL, 0, 0);
    show(0);
  }

  bool store() override {
    if (copy_ == nullptr) return true;
    int64_t characters = 0;
    if (!readNumberField(handles.window, kCharactersField, &characters)) return false;
    std::memcpy(keyAssignments, copy_, kCopyBytes);
    saveKeyAssignments();
    return true;
  }

  bool onOwnCommand(int id, UINT code) override {
    if (id == kKeyList) {
      if (code != CBN_SELCHANGE) return true;
      // The shown key's characters are a number before another key shows.
      int64_t characters = 0;
      if (!readNumberField(handles.window, kCharactersField, &characters)) {
        sendItemMessage(kKeyList, CB_SETCURSEL, static_cast<WPARAM>(shown_), 0);
        return true;
      }
      show(currentRow(kKeyList));
      return true;
    }
    const bool changed = ((id == kCommandList || id == kPrefixedList) && code == CBN_SELCHANGE) ||
                         (id == kCharacters && code == EN_CHANGE);
    if (!changed) return id == kCommandList || id == kPrefixedList || id == kCharacters;
    if (ready_ && cur_ != nullptr) storeField(id);
    return true;
  }

 private:
  int currentRow(int id) const { return static_cast<int>(sendItemMessage(id, CB_GETCURSEL, 0, 0)); }

  // The controls show key k of the copy.
  void show(int k) {
    if (copy_ == nullptr || k < 0 || k >= kKeyCount) return;
    cur_ = &copy_[k];
    shown_ = k;
    ready_ = false;
    limitNumberField(handles.window, kCharactersField);
    setItemInt(kCharacters, cur_->characters, FALSE);
    sendItemMessage(kCommandList, CB_SETCURSEL, static_cast<WPARAM>(commandRow(cur_->command)), 0);
    sendItemMessage(kPrefixedList, CB_SETCURSEL,
                    static_cast<WPARAM>(commandRow(cur_->prefixedCommand)), 0);
    ready_ = true;
  }

  // The field of the shown key that control id edits, from the control.
  void storeField(int id) {
    if (id == kCharacters) {
      // Only a number is taken; OK or another key refuses anything else.
      char text[16] = "";
      getItemText(kCharacters, text, sizeof text);
      int64_t characters = 0;
      if (parseNumberText(text, kCharactersField.minimum, kCharactersField.maximum, &characters))
        cur_->characters = static_cast<uint16_t>(characters);
      return;
    }
    const int row = currentRow(id);
    if (row < 0 || row >= kAssignableCommandCount) return;
    const uint16_t command = AssignableCommands[row];
    if (id == kCommandList)
      cur_->command = command;
    else
      cur_->prefixedCommand = command;
  }

  HGLOBAL copyBlock_ = nullptr;
  KeyAssignment* copy_ = nullptr;
  KeyAssignment* cur_ = nullptr;
  int shown_ = 0;
  bool ready_ = false;
};

}  // namespace

int runKeyAssignDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) KeyAssignDialog, IDD_KEY_ASSIGNMENT, parent);
}
