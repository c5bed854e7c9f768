// Modal dialogs from templates: the object bound through WM_INITDIALOG, the
// standard buttons ending the modal loop with their results, the object
// deleted afterwards, the focus given back, a missing template.
#include <vector>

#include "shell/framework.h"
#include "shell_test_support.h"

namespace {

// The test windows' own class (registered on first use).
int classRegistered = 0;

constexpr UINT_PTR kPressTimer = 1;
constexpr UINT_PTR kGuardTimer = 2;  // ends a dialog that was never pressed

struct Trace {
  bool initialised = false;
  bool deleted = false;
};

// Presses one button of its dialog from a timer once the modal loop runs.
class PressingDialog : public VQLModalDialog {
 public:
  PressingDialog(Trace& trace, int button) : trace_(trace), button_(button) {}
  ~PressingDialog() override { trace_.deleted = true; }
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITDIALOG) {
      trace_.initialised = true;
      SetTimer(handles.window, kPressTimer, 1, nullptr);
      SetTimer(handles.window, kGuardTimer, 5000, nullptr);
      return TRUE;
    }
    if (message == WM_TIMER) {
      KillTimer(handles.window, wParam);
      if (wParam == kGuardTimer) {
        endDialog(-2);
      } else {
        PostMessage(handles.window, WM_COMMAND, static_cast<WPARAM>(button_), 0);
      }
      return TRUE;
    }
    return VQLModalDialog::onMessage(message, wParam, lParam);
  }

 private:
  Trace& trace_;
  int button_;
};

class ShellModalDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibrary(QOR_SHELL_RESJP);
    if (library_ == nullptr)
      GTEST_SKIP() << "!!! the Japanese resource library is not built: no dialog templates to run";
  }
  void TearDown() override {
    if (library_ != nullptr) FreeLibrary(library_);
  }
  HMODULE library_ = nullptr;
};

TEST_F(ShellModalDialog, StandardButtonsEndTheModalLoop) {
  struct Case {
    int button;
    int result;
  };
  for (Case c : std::vector<Case>{{IDOK, 1}, {IDYES, 1}, {IDCANCEL, 0}, {IDNO, 0}}) {
    Trace trace;
    auto* dialog = new PressingDialog(trace, c.button);
    EXPECT_EQ(dialog->doModal(22, nullptr, library_), c.result) << "button " << c.button;
    EXPECT_TRUE(trace.initialised);
    EXPECT_TRUE(trace.deleted);
    EXPECT_EQ(pendingWindow, nullptr);
  }
}

TEST_F(ShellModalDialog, FocusGoesBackToTheWindowThatHadIt) {
  VQLWindow owner;
  ASSERT_NE(owner.create(&classRegistered, "ShellModalTestWindow", nullptr, nullptr, "o",
                         WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
            nullptr);
  SetFocus(owner.window());
  ASSERT_EQ(GetFocus(), owner.window());
  Trace trace;
  EXPECT_EQ((new PressingDialog(trace, IDOK))->doModal(22, owner.window(), library_), 1);
  EXPECT_EQ(GetFocus(), owner.window());
  DestroyWindow(owner.window());
}

TEST_F(ShellModalDialog, MissingTemplateAnswersMinusOneAndDeletesTheObject) {
  Trace trace;
  EXPECT_EQ((new PressingDialog(trace, IDOK))->doModal(9999, nullptr, library_), -1);
  EXPECT_FALSE(trace.initialised);
  EXPECT_TRUE(trace.deleted);
}

}  // namespace
