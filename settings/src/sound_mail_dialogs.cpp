// The sound dialog (switches, the first four sound files, waiting for a
// sound's end) and the mail dialog with its locked password change.
#include <cstring>
#include <new>

#include "resource_ids.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/settings.h"

namespace {

constexpr int kNameFirst = IDC_SOUND_FILE_FIRST;
// Follows from the id range, so the dialog shows and stores only this many entries of WaveName.
constexpr int kShownWaves = IDC_SOUND_FILE_LAST - IDC_SOUND_FILE_FIRST + 1;
constexpr int kSwitchFirst = IDC_SOUND_SWITCH_FIRST;
constexpr int kGoOn = IDC_SOUND_GO_ON;
constexpr int kWaitForEnd = IDC_SOUND_WAIT_FOR_END;

enum : int {
  kAddress = IDC_MAIL_ADDRESS,
  kUserName = IDC_MAIL_USER_NAME,
  kOldPassword = IDC_MAIL_OLD_PASSWORD,
  kNewPassword = IDC_MAIL_NEW_PASSWORD,
  kOldLabel = IDC_MAIL_OLD_PASSWORD_LABEL,
  kNewLabel = IDC_MAIL_NEW_PASSWORD_LABEL,
  kLogOnAtStart = IDC_MAIL_LOG_ON_AT_START,
};
constexpr int kOldPasswordChars = 127;

int* soundSwitch(int index) {
  int* const switches[] = {&Settings.Sound.Wave, &Settings.Sound.Connect, &Settings.Sound.Binary};
  // Null past the last switch ends the loops in fill() and store(). The order must match the check
  // box ids.
  return index < 3 ? switches[index] : nullptr;
}

class SoundDialog : public SettingsDialog {
 public:
  SoundDialog() {
    helpKeyword = IDH_SOUND_SETTINGS;
    browseFirst = kNameFirst;
    browseLast = kNameFirst + kShownWaves - 1;
  }

 protected:
  void fill() override {
    for (int i = 0; int* value = soundSwitch(i); ++i)
      checkButton(kSwitchFirst + i, *value != 0 ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < kShownWaves; ++i) setItemText(kNameFirst + i, Settings.Sound.WaveName[i]);
    // The two buttons form one group: any nonzero Sync selects waiting, and the other button is
    // cleared.
    checkRadioButton(kGoOn, kWaitForEnd, Settings.Sound.Sync != 0 ? kWaitForEnd : kGoOn);
  }
  bool store() override {
    for (int i = 0; int* value = soundSwitch(i); ++i)
      *value = isButtonChecked(kSwitchFirst + i) == BST_CHECKED ? 1 : 0;
    for (int i = 0; i < kShownWaves; ++i)
      readRow(kNameFirst + i, Settings.Sound.WaveName[i], kPathValueBytes - 1);
    // Decided by the first button alone, so with neither checked the result is 1, waiting.
    Settings.Sound.Sync = isButtonChecked(kGoOn) == BST_CHECKED ? 0 : 1;
    return true;
  }
  int choose(LPSTR path) override { return runWaveFileChooser(handles.window, path); }
};

// The password rows have two states, held in unlocked_. While it is 0, only the old password can
// be typed. Once that matches, or when no password is set, only the new one can be typed and
// store() takes it over.
class MailDialog : public SettingsDialog {
 public:
  MailDialog() { helpKeyword = IDH_MAIL_AND_REDIAL; }

 protected:
  void fill() override {
    setItemText(kAddress, Settings.Mail.Address);
    setItemText(kUserName, Settings.Mail.UserName);
    checkButton(kLogOnAtStart, Settings.Mail.Startup != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Without a stored password there is nothing to confirm, so the new row is open from the start
    // and the old one is locked.
    if (Settings.Mail.Password[0] == '\0') {
      unlocked_ = 1;
      lockRow(kOldPassword, kOldLabel, true);
    } else {
      lockRow(kNewPassword, kNewLabel, true);
    }
  }
  bool store() override {
    readRow(kAddress, Settings.Mail.Address, kMailTextBytes - 1);
    readRow(kUserName, Settings.Mail.UserName, kMailTextBytes - 1);
    Settings.Mail.Startup = isButtonChecked(kLogOnAtStart) == BST_CHECKED ? 1 : 0;
    // A new password counts only in the unlocked state, and an empty row keeps the present one.
    if (unlocked_ != 0) {
      // As many bytes as this buffer has are copied, so Password must be at least kMailTextBytes
      // long.
      char typed[kMailTextBytes];
      readRow(kNewPassword, typed, kMailTextBytes - 1);
      if (typed[0] != '\0') std::memcpy(Settings.Mail.Password, typed, sizeof typed);
    }
    return true;
  }
  bool onOwnCommand(int id, UINT code) override {
    if (id != kOldPassword) return false;
    // Runs on each edit of the old password row until it matches. The row's other notifications
    // are swallowed.
    if (code == EN_CHANGE && unlocked_ == 0) tryUnlock();
    return true;
  }

 private:
  // Makes the edit row read-only and disabled, or neither, and greys its label along with it.
  void lockRow(int edit, int label, bool locked) {
    sendItemMessage(edit, EM_SETREADONLY, locked ? TRUE : FALSE, 0);
    EnableWindow(getItem(edit), locked ? FALSE : TRUE);
    EnableWindow(getItem(label), locked ? FALSE : TRUE);
  }
  void tryUnlock() {
    char typed[kOldPasswordChars + 1];
    readRow(kOldPassword, typed, kOldPasswordChars);
    // The whole text must match, so the rows change over at the keystroke that completes the
    // password.
    if (std::strcmp(typed, Settings.Mail.Password) != 0) return;
    lockRow(kOldPassword, kOldLabel, true);
    lockRow(kNewPassword, kNewLabel, false);
    // Must follow the unlocking above, because a disabled control cannot take the focus, and the
    // row that had it has just been disabled.
    SetFocus(getItem(kNewPassword));
    unlocked_ = 1;
  }

  int unlocked_ = 0;
};

}  // namespace

int runSoundDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) SoundDialog, IDD_SOUND_SETTINGS, parent);
}

int runMailDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) MailDialog, IDD_MAIL_SETTINGS, parent);
}
