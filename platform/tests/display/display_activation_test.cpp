// Activation by the window system: a disabled window never becomes the
// active window (its enabled owned popup does instead), and keys arriving
// at a disabled window's surface reach no disabled window.
#include <QtCore/qnamespace.h>

#include "display_test_support.h"

namespace {

using qor::test::makeWindow;
using qor::test::pumpPending;
using qor::test::Recorder;

std::vector<std::string> keyMessages() {
  std::vector<std::string> out;
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) {
      out.push_back(Recorder::instance().names[msg.hwnd] + ":" +
                    qor::test::displayMessageName(msg.message));
    } else {
      DispatchMessage(&msg);
    }
  }
  return out;
}

class DisplayActivation : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    other = makeWindow("other", WS_OVERLAPPEDWINDOW, 300, 0, 200, 100);
    popup = makeWindow("popup", WS_POPUP | WS_CAPTION, 40, 40, 120, 60, owner);
    field = makeWindow("field", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, popup, 5);
    ShowWindow(owner, SW_SHOW);
    ShowWindow(other, SW_SHOW);
    pumpPending();
  }
  void TearDown() override {
    for (HWND hwnd : {popup, other, owner}) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    pumpPending();
    Recorder::instance().reset();
  }
  // The popup shown as a modal dialog shows itself: the owner disabled, the
  // popup active with the focus on its field.
  void showModal() {
    EnableWindow(owner, FALSE);
    ShowWindow(popup, SW_SHOW);
    SetFocus(field);
    pumpPending();
    ASSERT_EQ(GetActiveWindow(), popup);
    ASSERT_TRUE(HasShownSurface(owner));
  }
  HWND owner = nullptr;
  HWND other = nullptr;
  HWND popup = nullptr;
  HWND field = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(DisplayActivation, EnabledWindowActivatedByTheWindowSystemBecomesActive) {
  SetActiveWindow(other);
  pumpPending();
  Recorder::instance().take();
  ASSERT_TRUE(SimulateActivation(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  auto log = Recorder::instance().take();
  EXPECT_NE(std::find(log.begin(), log.end(), "owner:ACTIVATE"), log.end());
}

TEST_F(DisplayActivation, DisabledOwnerActivatedByTheWindowSystemActivatesItsPopup) {
  showModal();
  // A late activation of the owner, the popup already active; then the same
  // after another window took the activation.
  for (HWND before : {popup, other}) {
    SetActiveWindow(before);
    pumpPending();
    Recorder::instance().take();
    ASSERT_TRUE(SimulateActivation(owner));
    pumpPending();
    EXPECT_EQ(GetActiveWindow(), popup) << Recorder::instance().names[before];
    EXPECT_TRUE(GetFocus() == popup || IsChild(popup, GetFocus()));
    for (const std::string& line : Recorder::instance().take()) {
      EXPECT_NE(line.rfind("owner:", 0), 0u) << line;
    }
  }
}

TEST_F(DisplayActivation, DisabledWindowWithoutAnEnabledPopupIsNotActivated) {
  SetActiveWindow(other);
  EnableWindow(owner, FALSE);
  pumpPending();
  ASSERT_TRUE(SimulateActivation(owner));
  EXPECT_EQ(GetActiveWindow(), other);
  // A popup that is itself disabled does not take it either.
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  SetActiveWindow(popup);
  SetActiveWindow(other);
  EnableWindow(popup, FALSE);
  pumpPending();
  ASSERT_TRUE(SimulateActivation(owner));
  EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(DisplayActivation, KeysAtADisabledOwnerGoToTheFocusInItsModalPopup) {
  showModal();
  keyMessages();
  ASSERT_TRUE(SimulateKey(owner, Qt::Key_A, 0, "a", true));
  ASSERT_TRUE(SimulateKey(owner, Qt::Key_A, 0, "", false));
  EXPECT_EQ(keyMessages(),
            (std::vector<std::string>{"field:KEYDOWN", "field:CHAR", "field:KEYUP"}));
}

TEST_F(DisplayActivation, KeysAtADisabledWindowWithNoEnabledFocusAreDropped) {
  SetActiveWindow(owner);
  SetFocus(owner);
  EnableWindow(owner, FALSE);
  pumpPending();
  keyMessages();
  ASSERT_TRUE(SimulateKey(owner, Qt::Key_A, 0, "a", true));
  ASSERT_TRUE(SimulateKey(owner, Qt::Key_A, 0, "", false));
  ASSERT_TRUE(SimulateComposedText(owner, "b"));
  EXPECT_TRUE(keyMessages().empty());
}

}  // namespace

// The application losing and regaining the activation reaches every
// top-level window once per change, never a child.
TEST_F(DisplayActivation, ApplicationActivationReachesEveryTopLevelWindow) {
  ShowWindow(popup, SW_SHOW);
  pumpPending();
  std::vector<std::string> seen;
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
    if (msg == WM_ACTIVATEAPP && Recorder::instance().names.count(hwnd) != 0) {
      seen.push_back(Recorder::instance().names[hwnd] + ":" + std::to_string(wParam) + ":" +
                     std::to_string(lParam));
    }
    return false;
  };
  ASSERT_TRUE(SimulateApplicationActivation(true));
  seen.clear();
  struct Step {
    bool active;
    std::vector<std::string> expected;
  };
  const Step steps[] = {
      {false, {"other:0:0", "owner:0:0", "popup:0:0"}},
      {false, {}},  // no change, no message
      {true, {"other:1:0", "owner:1:0", "popup:1:0"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.active ? "regained" : "lost");
    ASSERT_TRUE(SimulateApplicationActivation(step.active));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, step.expected);
    seen.clear();
  }
  Recorder::instance().handler = nullptr;
}
