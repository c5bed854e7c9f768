// Dialog support: centring on the desktop, the mouse cursor placed on a
// control (or left alone with the setting off), and the text input dialog
// run modally from the resource library's template with OK and Cancel.
#include "shell/dialog_support.h"

#include <string>
#include <vector>

#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell_test_support.h"

namespace {

// The test windows' own class (registered on first use).
int classRegistered = 0;

// The timer finds the running dialog by this title, so the tests must pass it to runTextInput.
constexpr const char* kTitle = "text input test";

// Keeps the test windows and the resource library so that a test may stop at a failed assertion
// without leaking them, and puts the changed cursor setting back.
class ShellDialogSupport : public ::testing::Test {
 protected:
  void SetUp() override { savedAutoCursor_ = Settings.Startup.AutoCursoronDialog; }
  void TearDown() override {
    Settings.Startup.AutoCursoronDialog = savedAutoCursor_;
    // Cleared before the library goes, so that it does not name an unloaded module.
    resourceInstance = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
    // Two passes, because destroying a parent window also destroys its children, whose objects
    // must still exist at that moment.
    for (VQLWindow* w : windows_) DestroyWindow(w->window());
    for (VQLWindow* w : windows_) delete w;
  }
  // With a parent the window is a child and the rectangle is relative to the parent; without one
  // it is a popup at screen coordinates. The fixture owns the object.
  HWND popup(HWND parent = nullptr, RECT at = {0, 0, 100, 50}) {
    auto* w = new VQLWindow;
    w->x = at.left, w->y = at.top, w->width = at.right - at.left, w->height = at.bottom - at.top;
    DWORD style = (parent != nullptr ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
    EXPECT_NE(w->create(&classRegistered, "ShellDialogTestWindow", nullptr, nullptr, "w", style, 0,
                        parent, 1),
              nullptr);
    windows_.push_back(w);
    return w->window();
  }
  bool loadResources() {
    library_ = LoadLibrary(QOR_SHELL_RESJP);
    resourceInstance = library_;
    return library_ != nullptr;
  }
  HMODULE library_ = nullptr;
  std::vector<VQLWindow*> windows_;
  int savedAutoCursor_ = 0;
};

TEST_F(ShellDialogSupport, CentreWindowKeepsTheSizeAndCentresOnTheDesktop) {
  // The second window is 201 by 133, odd on both sides, to check the rounding too: on a 1024 by
  // 768 desktop it belongs at 411, 317.
  for (RECT at : {RECT{0, 0, 100, 50}, RECT{300, 200, 501, 333}}) {
    HWND w = popup(nullptr, at);
    RECT desktop{};  // the desktop is measured once the display is open
    GetClientRect(GetDesktopWindow(), &desktop);
    centreWindow(w);
    RECT now{};
    GetWindowRect(w, &now);
    LONG width = at.right - at.left, height = at.bottom - at.top;
    EXPECT_EQ(now.left, (desktop.right - width) / 2);
    EXPECT_EQ(now.top, (desktop.bottom - height) / 2);
    EXPECT_EQ(now.right - now.left, width);
    EXPECT_EQ(now.bottom - now.top, height);
  }
}

// One function measures a stock font or a described one, in MM_TEXT on the
// desktop whatever mode a caller left; an unknown stock object measures
// nothing.
TEST_F(ShellDialogSupport, MeasureFontTakesAStockFontOrADescribedOne) {
  // Measures the system font directly as the reference for measureFont. The old font goes back
  // before the context is released.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC byHand{};
  ASSERT_TRUE(GetTextMetrics(dc, &byHand));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  TEXTMETRIC stock{};
  ASSERT_EQ(measureFont(LOGFONT{}, &stock, true, SYSTEM_FONT), 1);
  EXPECT_EQ(stock.tmHeight, byHand.tmHeight);
  EXPECT_EQ(stock.tmAveCharWidth, byHand.tmAveCharWidth);

  LOGFONT tall{};
  // A negative height asks for the character height without internal leading, so that is what the
  // checks compare with 40, allowing two pixels for the font's scaling.
  tall.lfHeight = -40;
  lstrcpy(tall.lfFaceName, "Monospace");
  TEXTMETRIC made{};
  ASSERT_EQ(measureFont(tall, &made), 1);
  EXPECT_GE(made.tmHeight - made.tmInternalLeading, 38);
  EXPECT_LE(made.tmHeight - made.tmInternalLeading, 42);

  TEXTMETRIC none{};
  // A marker: the 0 expected below shows that a failed measurement clears the result instead of
  // leaving it alone.
  none.tmHeight = 99;
  EXPECT_EQ(measureFont(tall, &none, true, 12345), 0);
  EXPECT_EQ(none.tmHeight, 0);
}

TEST_F(ShellDialogSupport, MoveCursorToControlFollowsTheSetting) {
  struct Case {
    int autoCursor;
    BOOL setFocus;
    int answer;
    bool cursorOnControl;
    bool focusOnControl;
  };
  // With the setting off the answer is 1 and neither mouse nor focus moves, although focus was
  // asked for. With it on the answer is 0 and the focus follows setFocus.
  for (Case c : std::vector<Case>{
           {0, TRUE, 1, false, false}, {1, TRUE, 0, true, true}, {1, FALSE, 0, true, false}}) {
    Settings.Startup.AutoCursoronDialog = c.autoCursor;
    HWND parent = popup(nullptr, {10, 10, 210, 110});
    HWND control = popup(parent, {20, 30, 60, 50});
    SetFocus(parent);
    // Outside the parent, which starts at 10, 10, so a mouse left alone can be told from one that
    // was moved.
    SetCursorPos(5, 5);
    EXPECT_EQ(moveCursorToControl(control, c.setFocus), c.answer);
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The control covers 30, 40 to 70, 60 on the screen, which puts the expected point at 50, 50.
    POINT expected = c.cursorOnControl
                         ? POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}
                         : POINT{5, 5};
    EXPECT_EQ(cursor.x, expected.x) << "setting " << c.autoCursor;
    EXPECT_EQ(cursor.y, expected.y) << "setting " << c.autoCursor;
    EXPECT_EQ(GetFocus(), c.focusOnControl ? control : parent) << "setting " << c.autoCursor;
  }
}

// What a timer of the owner window did to the running input dialog.
struct Typist {
  std::string typed;
  int button = IDOK;
  std::string initialText;
  bool centred = false;
  bool found = false;
  bool cursorInDialog = false;
  int ticks = 0;
};
// Global because a timer procedure gets no pointer of its own; each test that starts the timer
// resets it first.
Typist typist;

// Runs inside the dialog's modal loop. The first tick that finds the dialog notes its state, types
// the text and presses the button; later ticks do no more than count towards the time limit.
void CALLBACK typeIntoDialog(HWND owner, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindWindow(WC_DIALOG, kTitle);
  // Never left waiting: a dialog not found, or not ended by the button,
  // is ended after a while (and the test fails on its result).
  if (dialog == nullptr || typist.found) {
    HWND active = dialog != nullptr ? dialog : GetActiveWindow();
    // The result -2 is neither OK's 1 nor Cancel's 0, so the waiting test fails instead of
    // hanging. The owner is spared, as it is not a dialog.
    if (++typist.ticks > 500 && active != nullptr && active != owner) EndDialog(active, -2);
    return;
  }
  typist.found = true;
  char text[256] = "";
  GetDlgItemText(dialog, kTextInputEdit, text, sizeof text);
  typist.initialText = text;
  RECT desktop{}, rect{};
  GetClientRect(GetDesktopWindow(), &desktop);
  GetWindowRect(dialog, &rect);
  typist.centred = rect.left == (desktop.right - (rect.right - rect.left)) / 2 &&
                   rect.top == (desktop.bottom - (rect.bottom - rect.top)) / 2;
  POINT cursor{};
  GetCursorPos(&cursor);
  typist.cursorInDialog = cursor.x > rect.left && cursor.x < rect.right && cursor.y > rect.top &&
                          cursor.y < rect.bottom;
  SetDlgItemText(dialog, kTextInputEdit, typist.typed.c_str());
  // Posted rather than sent, so the button is handled by the modal loop after this procedure has
  // returned.
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(typist.button), 0);
}

TEST_F(ShellDialogSupport, TextInputOkTakesAtMostMaximumLessOneCharactersCancelLeavesTheBuffer) {
  if (!loadResources())
    GTEST_SKIP() << "!!! the Japanese resource library is not built: no template 22";
  Settings.Startup.AutoCursoronDialog = 0;
  struct Case {
    int button;
    std::string typed;
    int result;
    std::string buffer;
  };
  const std::string sixty(60, 'x');
  // The maximum of 41 includes the closing zero, so sixty characters are cut to 40. The shorter
  // name comes back whole, and Cancel keeps "abc".
  for (const Case& c : std::vector<Case>{{IDOK, sixty, 1, std::string(40, 'x')},
                                         {IDOK, "host.example", 1, "host.example"},
                                         {IDCANCEL, sixty, 0, "abc"}}) {
    typist = Typist{};
    typist.typed = c.typed;
    typist.button = c.button;
    HWND owner = popup();
    // Must be running before runTextInput, which does not return until the dialog has ended.
    ASSERT_NE(SetTimer(owner, 7, 1, typeIntoDialog), 0u);
    // Room for all sixty characters, so a missing cut would show in the comparison and not as an
    // overrun.
    char buffer[64] = "abc";
    EXPECT_EQ(runTextInput(owner, 41, buffer, kTitle), c.result);
    KillTimer(owner, 7);
    EXPECT_TRUE(typist.found);
    EXPECT_EQ(typist.initialText, "abc");
    EXPECT_TRUE(typist.centred);
    EXPECT_EQ(std::string(buffer), c.buffer);
  }
}

TEST_F(ShellDialogSupport, TextInputPlacesTheCursorAndPutsItBackWithTheSettingOn) {
  if (!loadResources())
    GTEST_SKIP() << "!!! the Japanese resource library is not built: no template 22";
  Settings.Startup.AutoCursoronDialog = 1;
  typist = Typist{};
  typist.typed = "typed";
  HWND owner = popup();
  ASSERT_NE(SetTimer(owner, 7, 1, typeIntoDialog), 0u);
  // The place the mouse has to return to once the dialog has closed.
  SetCursorPos(7, 7);
  char buffer[16] = "";
  EXPECT_EQ(runTextInput(owner, sizeof buffer, buffer, kTitle), 1);
  KillTimer(owner, 7);
  // Noted by the timer while the dialog was up; by now the mouse has been put back.
  EXPECT_TRUE(typist.cursorInDialog);
  EXPECT_STREQ(buffer, "typed");
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 7);
  EXPECT_EQ(cursor.y, 7);
}

TEST_F(ShellDialogSupport, TextInputWithoutItsTemplateAnswersCancel) {
  resourceInstance = nullptr;  // the program's own module has no template 22
  char buffer[16] = "keep";
  // No dialog opens, so no timer is needed to end it; the answer is the same 0 as for Cancel.
  EXPECT_EQ(runTextInput(nullptr, sizeof buffer, buffer, kTitle), 0);
  EXPECT_STREQ(buffer, "keep");
}

}  // namespace
