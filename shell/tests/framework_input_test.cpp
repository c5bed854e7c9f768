// Keys and dropped files through the framework: a window's accelerator
// table turns its keys into commands (in the pump as in the program's
// loop), only for the window the message is addressed to; a select
// button's keys reach its parent as their key ids; dropped files reach
// onDropFile one by one until it answers 0, a path too long for the
// operation's buffer is skipped rather than cut.
#include <string>
#include <vector>

#include "shell/command_ids.h"
#include "shell/framework.h"
#include "shell/select_button.h"
#include "shell_test_support.h"
#include "win/testing.h"

namespace {

int classRegistered = 0;

class InputWindow : public VQLWindow {
 public:
  LRESULT onCommand(WPARAM, WPARAM id, UINT code, HWND) override {
    if (LOWORD(id) == CMD_QUERY_ACTIVITY) return 1;
    commands.push_back(std::to_string(LOWORD(id)) + "/" + std::to_string(code));
    return 0;
  }
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN) commands.push_back("key " + std::to_string(wParam));
    return VQLWindow::onMessage(message, wParam, lParam);
  }
  int onDropFile(LPCSTR path) override {
    dropped.push_back(path);
    return static_cast<int>(dropped.size()) != stopAt;
  }
  std::vector<std::string> commands;
  std::vector<std::string> dropped;
  int stopAt = 0;
};

void pumpAll() {
  for (int i = 0; i < 1000 && VQLWindow::pumpMessage() != 0; ++i) {
  }
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (translateWindowAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

class ShellFrameworkInput : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.x = 30, window_.y = 30, window_.width = 200, window_.height = 120;
    ASSERT_NE(window_.create(&classRegistered, "ShellInputTestWindow", nullptr, nullptr, "input",
                             WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, nullptr, 0),
              nullptr);
    pumpAll();
  }
  void TearDown() override {
    if (IsWindow(window_.window())) DestroyWindow(window_.window());
    if (table_ != nullptr) DestroyAcceleratorTable(table_);
    if (library_ != nullptr) FreeLibrary(library_);
    resourceInstance = nullptr;
  }
  void postKey(HWND hwnd, WPARAM key) { PostMessage(hwnd, WM_KEYDOWN, key, 1); }
  InputWindow window_;
  HACCEL table_ = nullptr;
  HMODULE library_ = nullptr;
  TempFolder folder_;
};

TEST_F(ShellFrameworkInput, AcceleratorKeysBecomeCommandsOfTheAddressedWindowOnly) {
  ACCEL entries[] = {{FVIRTKEY, VK_F5, 1234}};
  table_ = CreateAcceleratorTable(entries, 1);
  ASSERT_NE(table_, nullptr);
  window_.handles.accelerators = table_;
  HWND child = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                              window_.window(), nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  postKey(window_.window(), VK_F5);
  postKey(window_.window(), VK_F6);
  postKey(child, VK_F5);  // the child has no object of its own: no translation
  pumpAll();
  EXPECT_EQ(window_.commands, (std::vector<std::string>{"1234/1", "key 117"}));
}

TEST_F(ShellFrameworkInput, SelectButtonKeysReachItsParentAsKeyIds) {
  library_ = LoadLibrary(QOR_SHELL_RESJP);
  if (library_ == nullptr) GTEST_SKIP() << "!!! the Japanese resource library is not built";
  resourceInstance = library_;
  RECT at = {4, 4, 80, 20};
  auto* button = (new SelectButton)->create(window_.window(), &at, "Macro", CMD_SELECT_FIRST);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->handles.accelerators, nullptr);
  postKey(button->window(), VK_ESCAPE);
  postKey(button->window(), VK_F1);
  pumpAll();
  EXPECT_EQ(window_.commands, (std::vector<std::string>{"12306/1", "12289/1"}));
}

TEST_F(ShellFrameworkInput, DroppedFilesUntilOneAnswersZeroLongPathsSkipped) {
  std::string longFolder = folder_ / std::string(200, 'd');
  CreateDirectory(longFolder.c_str(), nullptr);
  std::vector<std::string> paths = {folder_ / "one.txt", longFolder + "/" + std::string(80, 'f'),
                                    folder_ / "two.txt", folder_ / "three.txt"};
  for (const std::string& path : paths) writeAll(path, "x");
  window_.stopAt = 2;
  if (!SimulateFileDrop(window_.window(), paths, 10, 10))
    GTEST_SKIP() << "!!! no drop on this display";
  pumpAll();
  EXPECT_EQ(window_.dropped, (std::vector<std::string>{paths[0], paths[2]}));
}

}  // namespace
