// The message box on the display, driven by synthetic input: the pressed
// button's id, Enter on the default button, Esc, mouse clicks, the owner
// (or the whole thread for a task-modal box) disabled while timers go on,
// and its picture with a Japanese text.
#include "chooser_test_support.h"

namespace {

using qor::test::click;
using qor::test::idle;
using qor::test::kKeyEscape;
using qor::test::kKeyReturn;
using qor::test::kKeyTab;
using qor::test::makeWindow;
using qor::test::press;
using qor::test::Recorder;
using qor::test::Script;

// Runs MessageBox with its on-display presenter and checks the returned button id, which windows
// are disabled meanwhile, and the pixels drawn. MessageBox blocks until the box is answered, so a
// test builds its Script first, and the script's last step must be the one that closes the box.
// The Recorder is a single shared instance, so it is reset both before and after a test to keep
// one test's handler out of the next.
class MessageBoxOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    // The setter hands back the presenter it replaces; TearDown needs that value to leave the
    // process as it was found.
    previous_ = SetMessageBoxPresenter(ShowMessageBoxOnDisplay);
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 40, 40, 400, 300);
    ShowWindow(owner, SW_SHOW);
  }
  void TearDown() override {
    SetMessageBoxPresenter(previous_);
    DestroyWindow(owner);
    Recorder::instance().reset();
  }
  HWND owner = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};

 private:
  MessageBoxPresenter previous_ = nullptr;
};

TEST_F(MessageBoxOnDisplay, KeysAnswerWithTheButtonsIds) {
  // Each row gives a box type, the steps played and the id expected. For example,
  // MB_ABORTRETRYIGNORE with MB_DEFBUTTON3 starts on Ignore, so Enter gives IDIGNORE, while one
  // Tab first wraps to Abort and gives IDABORT.
  struct Case {
    const char* what;
    UINT type;
    std::vector<qor::test::Step> steps;
    int answer;
  } cases[] = {
      {"Enter on OK", MB_OK, {press(kKeyReturn)}, IDOK},
      {"Esc on OK alone", MB_OK, {press(kKeyEscape)}, IDOK},
      {"Esc is Cancel", MB_OKCANCEL, {press(kKeyEscape)}, IDCANCEL},
      {"second default", MB_YESNOCANCEL | MB_DEFBUTTON2, {press(kKeyReturn)}, IDNO},
      {"third default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {press(kKeyReturn)}, IDIGNORE},
      {"Tab wraps to the first",
       MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
       {press(kKeyTab), press(kKeyReturn)},
       IDABORT},
      {"Esc without Cancel does nothing",
       MB_YESNO,
       {press(kKeyEscape), idle(), press(kKeyTab), press(kKeyReturn)},
       IDNO},
      {"default out of range is the first",
       MB_RETRYCANCEL | MB_DEFBUTTON3,
       {press(kKeyReturn)},
       IDRETRY},
  };
  for (auto& c : cases) {
    Script script(c.steps, owner);
    EXPECT_EQ(MessageBox(owner, "text", "caption", c.type), c.answer) << c.what;
    // Catches a box that closed too early: had Esc closed the Yes/No box, the remaining steps of
    // that row would not have been played.
    EXPECT_EQ(script.played(), c.steps.size()) << c.what;
  }
}

TEST_F(MessageBoxOnDisplay, MouseClicksAButton) {
  Script script({click(IDCANCEL)}, owner);
  EXPECT_EQ(MessageBox(owner, "text", nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION), IDCANCEL);
  // No is the default here, so IDYES can only come from the click and not from the default button.
  Script yes({click(IDYES)}, owner);
  EXPECT_EQ(MessageBox(owner, "text", nullptr, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), IDYES);
}

TEST_F(MessageBoxOnDisplay, OwnerIsDisabledWhileTimersGoOn) {
  bool ownerDisabled = false;
  int ownerTicks = 0;
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (hwnd == owner && msg == WM_TIMER) ++ownerTicks;
    return false;
  };
  SetTimer(owner, 7, 10, nullptr);
  // The idle steps keep the box open for a while, so that the 10 ms timer can tick before Enter
  // closes it.
  Script script({idle(), idle(), idle(), press(kKeyReturn)}, owner);
  // Every tick overwrites the flag, so the value checked later is the one from the last tick.
  script.onTick = [&](HWND) { ownerDisabled = !IsWindowEnabled(owner); };
  EXPECT_EQ(MessageBox(owner, "text", "caption", MB_OK), IDOK);
  // The handler counts into a local variable, so the timer has to stop before this test body ends.
  KillTimer(owner, 7);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_GE(ownerTicks, 2) << "the owner's timer ticked behind the box";
}

TEST_F(MessageBoxOnDisplay, TaskModalBoxWithoutOwnerDisablesTheThreadsWindows) {
  HWND other = makeWindow("other", WS_OVERLAPPEDWINDOW, 60, 60, 200, 100);
  ShowWindow(other, SW_SHOW);
  bool bothDisabled = false;
  Script script({idle(), press(kKeyReturn)}, other);
  script.onTick = [&](HWND) { bothDisabled = !IsWindowEnabled(owner) && !IsWindowEnabled(other); };
  // MB_TASKMODAL carries no button bits, which means a lone OK button; with a null owner there is
  // no single window to disable, so the thread's windows are.
  EXPECT_EQ(MessageBox(nullptr, "text", nullptr, MB_TASKMODAL), IDOK);
  EXPECT_TRUE(bothDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_TRUE(IsWindowEnabled(other));
  DestroyWindow(other);
}

TEST_F(MessageBoxOnDisplay, JapaneseTextIsWrappedBesideTheIcon) {
  // Program text is CP932: the literal is compiled into it.
  std::string text =
      "接続先の設定ファイルを読み込めませんでした。ファイルが壊れているか、別のプログラムが使用中で"
      "す。"
      "もう一度試しますか?";
  int width = 0, height = 0;
  COLORREF iconCentre = 0;
  int darkInText = 0;
  Script script({idle(), idle(),
                 [&](HWND box) {
                   RECT r;
                   GetClientRect(box, &r);
                   width = r.right;
                   height = r.bottom;
                   // Samples the middle of the icon: a margin of 12 plus half of a 32-pixel icon
                   // gives pixel (28, 28).
                   iconCentre = WindowImagePixel(box, 12 + 16, 12 + 16);
                   // Scans the upper half only, to stay clear of the buttons, and starts at x =
                   // 60, to the right of the icon that ends at 12 + 32 = 44.
                   for (int y = 12; y < r.bottom / 2; ++y) {
                     for (int x = 60; x < r.right - 12; ++x) {
                       COLORREF c = WindowImagePixel(box, x, y);
                       // All three channels must be low, so a pure red pixel (255, 0, 0) is not
                       // counted as text.
                       if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100)
                         ++darkInText;
                     }
                   }
                   qor::test::saveImageIfAsked(box);
                 },
                 press(kKeyReturn)},
                owner);
  EXPECT_EQ(MessageBox(owner, text.c_str(), "確認", MB_YESNO | MB_ICONHAND), IDYES);
  EXPECT_LE(width, 560) << "long text is wrapped";
  EXPECT_GT(height, 80) << "over several lines";
  // Red and white both have a high red channel, so the check holds whichever of the two lies at
  // the centre.
  EXPECT_GT(GetRValue(iconCentre), 200) << "the stop symbol is red and white";
  EXPECT_GT(darkInText, 300) << "glyphs were drawn";
}

}  // namespace
