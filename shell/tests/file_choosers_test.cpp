// The file choosers as the program opens them, driven from a timer that
// ticks inside the chooser's modal loop: an empty buffer starts with
// "*.*", the chooser opens in the initial folder, the chosen path comes
// back, Cancel leaves the buffer, and the focus returns to the window that
// had it.
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/choosers.h"
#include "shell/framework.h"
#include "shell/text_functions.h"
#include "shell_test_support.h"
#include "win/choosers.h"

namespace {

constexpr int kNameField = 1152;
constexpr int kTickLimit = 400;  // a safety net: a chooser still up is cancelled then

int classRegistered = 0;

// What the chooser showed when it came up, and the answer given to it.
struct Driver {
  HWND owner = nullptr;
  std::string answer;  // a name to type and confirm; empty: Cancel
  std::string shownName, shownFolder;
  bool seen = false;
  int ticks = 0;
};
Driver* driver = nullptr;

// The chooser: the top-level window with the name field.
BOOL CALLBACK findChooser(HWND hwnd, LPARAM found) {
  if (GetDlgItem(hwnd, kNameField) == nullptr || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

void tick(HWND, UINT, UINT_PTR, DWORD) {
  if (driver == nullptr) return;
  HWND active = nullptr;
  EnumWindows(findChooser, reinterpret_cast<LPARAM>(&active));
  if (active == nullptr) return;
  if (driver->seen) {
    // Still up long after its answer (a refused name): cancelled.
    if (++driver->ticks > kTickLimit) PostMessage(active, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  driver->seen = true;
  SetFocus(GetDlgItem(active, kNameField));  // the chooser has the focus now
  char text[kChooserPathBytes] = "";
  GetDlgItemText(active, kNameField, text, sizeof text);
  driver->shownName = text;
  char folder[4096] = "";
  GetCurrentDirectory(sizeof folder, folder);
  driver->shownFolder = folder;
  if (driver->answer.empty()) {
    PostMessage(active, WM_COMMAND, IDCANCEL, 0);
  } else {
    SetDlgItemText(active, kNameField, driver->answer.c_str());
    PostMessage(active, WM_COMMAND, IDOK, 0);
  }
}

class ShellFileChoosers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    owner_.x = 10, owner_.y = 10, owner_.width = 200, owner_.height = 100;
    ASSERT_NE(owner_.create(&classRegistered, "ShellChooserTestOwner", nullptr, nullptr, "owner",
                            WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
              nullptr);
    field_ = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 20, owner_.window(),
                            nullptr, nullptr, nullptr);
    ASSERT_NE(field_, nullptr);
    SetFocus(field_);
    writeAll(folder_ / "a.txt", "a");
    timer_ = SetTimer(nullptr, 0, 15, tick);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    driver = nullptr;
    DestroyWindow(owner_.window());
    EXPECT_EQ(chdir(savedCwd_), 0);
  }
  VQLWindow owner_;
  HWND field_ = nullptr;
  TempFolder folder_;
  UINT_PTR timer_ = 0;
  char savedCwd_[4096] = "";
};

TEST_F(ShellFileChoosers, StartNameFolderResultAndFocus) {
  struct Case {
    bool save;
    std::string initialFolder;  // relative to the test's folder; "(none)": no folder given
    std::string buffer;
    std::string answer;
    int result;
    std::string shownName, shownFolder, path;
  };
  const std::string f = folder_.path();
  const std::vector<Case> cases = {
      {false, f + "/", "", "a.txt", 1, "*.*", f, f + "/a.txt"},
      {false, f, "*.txt", "", 0, "*.txt", f, "*.txt"},
      {false, "/", "", "", 0, "*.*", "/", "*.*"},
      {true, f + "/", "", "new.txt", 1, "*.*", f, f + "/new.txt"},
  };
  for (const Case& c : cases) {
    Driver d;
    d.owner = owner_.window();
    d.answer = c.answer;
    driver = &d;
    char path[kChooserPathBytes];
    copyBounded(path, c.buffer.c_str(), sizeof path);
    int result = c.save ? chooseSaveFile(owner_.window(), c.initialFolder.c_str(), "title", path)
                        : chooseOpenFile(owner_.window(), c.initialFolder.c_str(), "title", path);
    driver = nullptr;
    SCOPED_TRACE(c.initialFolder + " " + c.answer);
    EXPECT_TRUE(d.seen);
    EXPECT_EQ(result != 0, c.result != 0);
    EXPECT_EQ(d.shownName, c.shownName);
    EXPECT_EQ(d.shownFolder, c.shownFolder);
    EXPECT_EQ(std::string(path), c.path);
    EXPECT_EQ(GetFocus(), field_);
  }
}

}  // namespace
