// The colour chooser as the program opens it, driven from a timer inside
// its modal loop: it opens fully at the given colour; OK stores the choice
// and the colour table follows the colour settings at once; Cancel changes
// nothing; with the automatic cursor on, the mouse is put back.
#include <string>
#include <vector>

#include "shell/choosers.h"
#include "shell/framework.h"
#include "shell/settings.h"
#include "shell_test_support.h"
#include "win/choosers.h"

namespace {

constexpr int kRedField = 706, kGreenField = 707, kBlueField = 708;
constexpr int kTickLimit = 400;  // a safety net: a chooser still up is cancelled then

int classRegistered = 0;

struct Driver {
  COLORREF answer = 0;
  bool confirm = false;
  bool seen = false;
  bool fullOpen = false;
  COLORREF shown = 0;
  int ticks = 0;
};
Driver* driver = nullptr;

BOOL CALLBACK findChooser(HWND hwnd, LPARAM found) {
  if (GetDlgItem(hwnd, kRedField) == nullptr || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

void tick(HWND, UINT, UINT_PTR, DWORD) {
  if (driver == nullptr) return;
  HWND chooser = nullptr;
  EnumWindows(findChooser, reinterpret_cast<LPARAM>(&chooser));
  if (chooser == nullptr) return;
  if (driver->seen) {
    if (++driver->ticks > kTickLimit) PostMessage(chooser, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  driver->seen = true;
  driver->fullOpen = IsWindowVisible(GetDlgItem(chooser, kRedField)) != 0;
  driver->shown = RGB(GetDlgItemInt(chooser, kRedField, nullptr, FALSE),
                      GetDlgItemInt(chooser, kGreenField, nullptr, FALSE),
                      GetDlgItemInt(chooser, kBlueField, nullptr, FALSE));
  SetCursorPos(3, 4);  // the user moves the mouse
  if (!driver->confirm) {
    PostMessage(chooser, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemInt(chooser, kRedField, GetRValue(driver->answer), FALSE);
  SetDlgItemInt(chooser, kGreenField, GetGValue(driver->answer), FALSE);
  SetDlgItemInt(chooser, kBlueField, GetBValue(driver->answer), FALSE);
  PostMessage(chooser, WM_COMMAND, IDOK, 0);
}

class ShellColourChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    savedAutoCursor_ = Settings.Startup.AutoCursoronDialog;
    owner_.x = 10, owner_.y = 10, owner_.width = 200, owner_.height = 100;
    ASSERT_NE(owner_.create(&classRegistered, "ShellColourTestOwner", nullptr, nullptr, "owner",
                            WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
              nullptr);
    timer_ = SetTimer(nullptr, 0, 15, tick);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    driver = nullptr;
    DestroyWindow(owner_.window());
    Settings.Startup.AutoCursoronDialog = savedAutoCursor_;
  }
  VQLWindow owner_;
  UINT_PTR timer_ = 0;
  int savedAutoCursor_ = 0;
};

TEST_F(ShellColourChooser, ChoiceReachesTheSettingAndTheTableCancelChangesNothing) {
  struct Case {
    bool confirm;
    int autoCursor;
    COLORREF expected;  // ViewBack afterwards
    POINT mouse;        // where the mouse is afterwards
  };
  const COLORREF start = 0x102030, chosen = 0x405060;
  for (const Case& c : std::vector<Case>{
           {true, 1, chosen, {50, 60}}, {false, 1, start, {50, 60}}, {true, 0, chosen, {3, 4}}}) {
    Settings.Startup.AutoCursoronDialog = c.autoCursor;
    Settings.Color.ViewBack = start;
    copyColoursToTable();
    SetCursorPos(50, 60);
    Driver d;
    d.confirm = c.confirm;
    d.answer = chosen;
    driver = &d;
    int result = chooseColour(owner_.window(), &Settings.Color.ViewBack);
    driver = nullptr;
    SCOPED_TRACE(std::to_string(c.confirm) + " " + std::to_string(c.autoCursor));
    EXPECT_TRUE(d.seen);
    EXPECT_TRUE(d.fullOpen);
    EXPECT_EQ(d.shown, start);
    EXPECT_EQ(result, c.confirm ? 1 : 0);
    EXPECT_EQ(Settings.Color.ViewBack, c.expected);
    EXPECT_EQ(ColourTable[0], c.expected);
    POINT mouse{};
    GetCursorPos(&mouse);
    EXPECT_EQ(mouse.x, c.mouse.x);
    EXPECT_EQ(mouse.y, c.mouse.y);
  }
}

}  // namespace
