// The settings dialogs as the terminal window's service.
#include "settings/settings_dialogs.h"
#include "terminal/services.h"

namespace {

// Turns each dialog's result into a bool: true only for 1, so Cancel and a dialog that could not
// be created both give false. The leading :: is essential, because without it the name would find
// the member function itself and the call would recurse without end.
struct ProgramSettingsDialogs : SettingsDialogs {
  bool runDirectorySettingsDialog(HWND owner) override {
    return ::runDirectorySettingsDialog(owner) == 1;
  }
  bool runViewDialog(HWND owner) override { return ::runViewDialog(owner) == 1; }
  bool runBacklogDialog(HWND owner) override { return ::runBacklogDialog(owner) == 1; }
  bool runStartupDialog(HWND owner) override { return ::runStartupDialog(owner) == 1; }
  bool runExecuteDialog(HWND owner) override { return ::runExecuteDialog(owner) == 1; }
  bool runSoundDialog(HWND owner) override { return ::runSoundDialog(owner) == 1; }
  bool runMailDialog(HWND owner) override { return ::runMailDialog(owner) == 1; }
  bool runModemSettingsDialog(HWND owner) override { return ::runModemSettingsDialog(owner) == 1; }
  bool runRedialDialog(HWND owner) override { return ::runRedialDialog(owner) == 1; }
  // portIndex counts from 0; an index out of range also comes back as false.
  bool runPortDialog(HWND owner, int portIndex) override {
    return ::runPortDialog(owner, portIndex) == 1;
  }
  bool runSmartIconSetupDialog(HWND owner) override {
    return ::runSmartIconSetupDialog(owner) == 1;
  }
  bool runKeyAssignDialog(HWND owner) override { return ::runKeyAssignDialog(owner) == 1; }
};

}  // namespace

SettingsDialogs* programSettingsDialogs() {
  // One object for the whole program, created at the first call. Callers must not delete it.
  static ProgramSettingsDialogs dialogs;
  return &dialogs;
}
