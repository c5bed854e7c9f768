// The command-icon dialog opened from a terminal window's menu command:
// OK has that window's bar build its buttons again from the new table,
// Cancel leaves the bar's buttons as they were.
#include <cstring>
#include <vector>

#include "settings/settings_dialogs.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/icon_bar.h"
#include "terminal/icon_button.h"
#include "terminal/services.h"
#include "terminal_test_support.h"

namespace {

constexpr UINT kStep = WM_APP + 7;

// What the driver does in the dialog once it is open: notifications as
// the controls send them, then OK or Cancel.
struct Step {
  int id;
  int row;  // a list row selected; -1: a button clicked
};
std::vector<Step> steps;
bool dialogSeen = false;

HWND openDialog() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        char name[16] = "";
        if (GetClassName(window, name, sizeof name) > 0 && std::strcmp(name, WC_DIALOG) == 0 &&
            IsWindowVisible(window))
          *reinterpret_cast<HWND*>(data) = window;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

LRESULT CALLBACK driver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kStep) return DefWindowProc(window, message, wParam, lParam);
  HWND dialog = openDialog();
  if (dialog == nullptr) {
    PostMessage(window, kStep, 0, 0);  // not shown yet
    return 0;
  }
  dialogSeen = true;
  for (const Step& step : steps) {
    HWND control = GetDlgItem(dialog, step.id);
    if (step.row >= 0) SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(step.row), 0);
    const WORD code = step.row >= 0 ? LBN_SELCHANGE : BN_CLICKED;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(step.id, code), reinterpret_cast<LPARAM>(control));
  }
  return 0;
}

class IconDialogOnBar : public termtest::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    if (HasFatalFailure()) return;
    paneMakers.commandIconBar = makeSmartIconBar;
    settingsDialogs = programSettingsDialogs();
    WNDCLASS driverClass{};
    driverClass.lpfnWndProc = driver;
    driverClass.lpszClassName = "IconDialogDriver";
    RegisterClass(&driverClass);
    driver_ = CreateWindow("IconDialogDriver", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
    dialogSeen = false;
  }
  void TearDown() override {
    DestroyWindow(driver_);
    settingsDialogs = nullptr;
    TerminalTest::TearDown();
    paneMakers.commandIconBar = nullptr;
  }
  // The commands of the bar's icon buttons, in order.
  static std::vector<UINT> buttons(SmartIconBar* bar) {
    std::vector<UINT> commands;
    for (SmartIconButton* b : bar->iconButtons)
      if (b != nullptr) commands.push_back(b->command);
    return commands;
  }
  // The dialog opened by the window's menu command and driven by `run`.
  void runDialog(HWND terminal, std::vector<Step> run) {
    steps = std::move(run);
    PostMessage(driver_, kStep, 0, 0);
    SendMessage(terminal, WM_COMMAND, CMD_SMART_ICON_DIALOG, 0);
    EXPECT_TRUE(dialogSeen);
  }

  HWND driver_ = nullptr;
};

TEST_F(IconDialogOnBar, OkRebuildsTheOwnersBarCancelKeepsIt) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  auto* bar = dynamic_cast<SmartIconBar*>(w->smartIconBar);
  ASSERT_NE(bar, nullptr);
  const std::vector<UINT> before = buttons(bar);
  ASSERT_GE(before.size(), 3u);
  HWND first = bar->iconButtons[0]->window();

  // Cancel after a delete: the same buttons, the same windows.
  runDialog(w->window(), {{8303, 2}, {8248, -1}, {IDCANCEL, -1}});
  EXPECT_EQ(buttons(bar), before);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(bar->iconButtons[0]->window(), first);

  // OK after deleting the first icon: the bar is built again without it.
  runDialog(w->window(), {{8303, 2}, {8248, -1}, {IDOK, -1}});
  const std::vector<UINT> after(before.begin() + 1, before.end());
  EXPECT_EQ(buttons(bar), after);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(Settings.SmartIcon.Max, static_cast<int>(before.size()) - 1);
}

// The page buttons' rows refuse delete, remove and another command even
// when the commands reach the dialog while their controls are disabled.
TEST_F(IconDialogOnBar, PageButtonsRefuseDeleteRemoveAndCommands) {
  ASSERT_NE(ptyFor(1), nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  auto* bar = dynamic_cast<SmartIconBar*>(w->smartIconBar);
  ASSERT_NE(bar, nullptr);
  const std::vector<UINT> before = buttons(bar);
  const int max = Settings.SmartIcon.Max;
  const int32_t pageCommands[] = {Settings.SmartIcon.Entries[0].command,
                                  Settings.SmartIcon.Entries[1].command};
  for (int row : {0, 1}) {
    runDialog(w->window(), {{8303, row}, {8305, 5}, {8248, -1}, {8243, -1}, {IDOK, -1}});
    EXPECT_EQ(Settings.SmartIcon.Max, max) << row;
    EXPECT_EQ(Settings.SmartIcon.Entries[0].command, pageCommands[0]) << row;
    EXPECT_EQ(Settings.SmartIcon.Entries[1].command, pageCommands[1]) << row;
    EXPECT_EQ(buttons(bar), before) << row;
  }
}

}  // namespace
