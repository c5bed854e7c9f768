// The cancel selector over a terminal window whose activities are
// stand-ins: keys and letters through the buttons' accelerator table,
// clicks, the rows measured from the system font, the relayout while open
// and the focus given back.
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <string>
#include <vector>

#include "line_editor_support.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/commands.h"
#include "win/testing.h"

namespace termtest {
namespace {

using Log = std::vector<std::string>;

struct Macro final : MacroEngine {
  explicit Macro(Log& l) : log(l) {}
  bool isRunning() override { return running; }
  void stop() override {
    log.push_back("macro cancelled");
    running = false;
  }
  Log& log;
  bool running = false;
};

struct Transfer final : TransferWindow {
  Transfer(Log& l, TerminalWindow* w) : log(l), window(w) {}
  void cancelTransfer() override {
    log.push_back("transfer cancelled");
    window->activity.transfer = 0;
    window->refreshActivity();
  }
  Log& log;
  TerminalWindow* window;
};

struct Backlog final : BacklogPane {
  explicit Backlog(Log& l) : log(l) {}
  bool isShown() override { return shown; }
  void hidePane() override {
    log.push_back("backlog cancelled");
    shown = false;
  }
  Log& log;
  bool shown = false;
};

class CancelSelectorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Settings.Startup.OneKeyCancel = 0;
    Settings.Startup.OneKeyBacklog = 0;
    w_->macroEngine = &macro_;
    w_->backlogPane = &backlog_;
    w_->transferWindow = &transfer_;
  }
  void TearDown() override {
    if (w_ != nullptr) {
      if (w_->cancelSelector != nullptr) w_->cancelSelector->close();
      w_->macroEngine = nullptr;
      w_->backlogPane = nullptr;
      w_->transferWindow = nullptr;
      w_->activity.transfer = 0;
    }
    EditorTest::TearDown();
  }
  // Sets what runs: any of "macro", "transfer", "backlog".
  void run(bool macro, bool transfer, bool backlog = false) {
    macro_.running = macro;
    w_->activity.transfer = transfer ? 1 : 0;
    backlog_.shown = backlog;
  }
  CancelSelectorWindow* openSelector() {
    EXPECT_EQ(w_->chooseCancel(0), 1);
    drain();
    return dynamic_cast<CancelSelectorWindow*>(w_->cancelSelector);
  }

  Log log_;
  Macro macro_{log_};
  Backlog backlog_{log_};
  Transfer transfer_{log_, nullptr};
};

constexpr int kMacro = 2, kTransfer = 4;

Keystroke k(int key) { return {key, 0, "", nullptr}; }
Keystroke ch(const char* text) { return {0, 0, text, nullptr}; }

// The selector's keys, typed on its focused button.
TEST_F(CancelSelectorTest, KeysAndLetters) {
  transfer_.window = w_;
  struct Case {
    const char* name;
    std::vector<Keystroke> keys;
    std::vector<int> current;  // the current entry after each key (open)
    Log cancelled;
    bool open;  // still open at the end
  };
  const Case cases[] = {
      {"Right and Left skip the grey entries round the table",
       {k(Qt::Key_Right), k(Qt::Key_Right), k(Qt::Key_Left), k(Qt::Key_Left)},
       {kTransfer, kMacro, kTransfer, kMacro},
       {},
       true},
      {"Enter cancels the current entry",
       {k(Qt::Key_Right), k(Qt::Key_Return)},
       {kTransfer},
       {"transfer cancelled"},
       false},
      {"a running entry's letter cancels it", {ch("m")}, {}, {"macro cancelled"}, false},
      {"its capital too", {ch("F")}, {}, {"transfer cancelled"}, false},
      {"a grey entry's letter and a digit do nothing",
       {ch("b"), ch("1"), ch("S")},
       {kMacro, kMacro, kMacro},
       {},
       true},
      {"Esc cancels nothing", {k(Qt::Key_Escape)}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(true, true);
    log_.clear();
    const HWND focus = GetFocus();
    CancelSelectorWindow* selector = openSelector();
    ASSERT_NE(selector, nullptr);
    const HWND top = selector->window();
    EXPECT_EQ(selector->current, kMacro);
    EXPECT_EQ(GetFocus(), selector->buttons[kMacro]->window());
    for (size_t k = 0; k < c.keys.size(); ++k) {
      press(top, c.keys[k]);
      if (k < c.current.size()) {
        ASSERT_NE(w_->cancelSelector, nullptr);
        EXPECT_EQ(selector->current, c.current[k]) << k;
        EXPECT_EQ(GetFocus(), selector->buttons[c.current[k]]->window()) << k;
      }
    }
    drain();
    EXPECT_EQ(log_, c.cancelled);
    EXPECT_EQ(w_->cancelSelector != nullptr, c.open);
    EXPECT_EQ(IsWindow(top) != FALSE, c.open);
    if (c.open) {
      w_->cancelSelector->close();
      drain();
    }
    EXPECT_EQ(GetFocus(), focus);
  }
}

// Cancelling the last activity closes the selector from inside its own
// send: it touches nothing of itself afterwards.
TEST_F(CancelSelectorTest, CancellingTheLastActivityClosesItDuringTheSend) {
  transfer_.window = w_;
  for (int key : {int(Qt::Key_Return), 0}) {
    SCOPED_TRACE(key);
    run(false, true);
    log_.clear();
    CancelSelectorWindow* selector = openSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->current, kTransfer);
    const HWND top = selector->window();
    press(top, key != 0 ? k(key) : ch("f"));
    EXPECT_EQ(log_, Log{"transfer cancelled"});
    EXPECT_EQ(w_->cancelSelector, nullptr);
    EXPECT_FALSE(IsWindow(top));
  }
}

// A key the selector does not take reaches the terminal window as a
// posted command: F9 opens the line editor.
TEST_F(CancelSelectorTest, OtherKeysArePostedToTheTerminalWindow) {
  run(true, true);
  CancelSelectorWindow* selector = openSelector();
  ASSERT_NE(selector, nullptr);
  press(selector->window(), k(Qt::Key_F9));
  EXPECT_NE(w_->lineEditorWindow, nullptr);
  EXPECT_TRUE(log_.empty());
}

// Clicks: a running entry's button cancels it, a grey one does nothing.
TEST_F(CancelSelectorTest, ClicksOnRunningAndGreyButtons) {
  transfer_.window = w_;
  run(true, true, true);
  CancelSelectorWindow* selector = openSelector();
  ASSERT_NE(selector, nullptr);
  const HWND top = selector->window();
  picture(top, "cancel_selector_three_running");
  auto click = [&](int i) {
    RECT outer{}, button{};
    GetWindowRect(top, &outer);
    GetWindowRect(selector->buttons[i]->window(), &button);
    const int x = (button.left + button.right) / 2 - outer.left;
    const int y = (button.top + button.bottom) / 2 - outer.top;
    static unsigned long time = 1000;
    ASSERT_TRUE(SimulateMouse(top, 1, 1, x, y, time += 500));
    drain();
    ASSERT_TRUE(SimulateMouse(top, 2, 1, x, y, time += 10));
    drain();
  };
  click(5);  // text send: grey
  EXPECT_TRUE(log_.empty());
  EXPECT_NE(w_->cancelSelector, nullptr);
  click(1);  // backlog
  EXPECT_EQ(log_, Log{"backlog cancelled"});
  EXPECT_EQ(w_->cancelSelector, nullptr);
  EXPECT_FALSE(IsWindow(top));
}

// The rows: four cells two rows of four and two, three cells two rows of
// three, two cells three rows, less than one cell six rows of one; the selector follows the
// terminal area while open.
TEST_F(CancelSelectorTest, RowsMeasuredFromTheSystemFont) {
  run(true, true);
  CancelSelectorWindow* selector = openSelector();
  ASSERT_NE(selector, nullptr);
  const int cell = selector->cellWidth;
  const int rowHeight = selector->charHeight + 4;
  struct Case {
    int cells2;  // the area's width in half cells
    int rows;
    int perRow;
  };
  // Six cells of the longest captions are wider than the terminal window
  // may grow: four, three, two and less than one cell a row.
  const Case cases[] = {{9, 2, 4}, {7, 2, 3}, {5, 3, 2}, {1, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells2);
    RECT outer{}, client{};
    GetWindowRect(w_->window(), &outer);
    GetClientRect(w_->window(), &client);
    const int want = c.cells2 * cell / 2;
    MoveWindow(w_->window(), outer.left, outer.top, outer.right - outer.left + want - client.right,
               outer.bottom - outer.top, TRUE);
    drain();
    GetClientRect(w_->window(), &client);
    ASSERT_EQ(client.right, want);
    ASSERT_NE(w_->cancelSelector, nullptr);
    RECT r{};
    GetWindowRect(selector->window(), &r);
    EXPECT_EQ(r.bottom - r.top, c.rows * rowHeight + 2 * GetSystemMetrics(SM_CYFRAME));
    RECT area{};
    SendMessage(w_->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
    POINT at{0, area.bottom - 2 * GetSystemMetrics(SM_CYFRAME) - selector->charHeight - 4};
    ClientToScreen(w_->window(), &at);
    EXPECT_EQ(r.top, at.y);
    EXPECT_EQ(r.left, at.x);
    // The buttons fill the rows left to right.
    std::vector<int> tops;
    for (SelectButton* b : selector->buttons) {
      RECT br{};
      GetWindowRect(b->window(), &br);
      tops.push_back(br.top - r.top);
    }
    int rowsSeen = 1;
    for (size_t i = 1; i < tops.size(); ++i) rowsSeen += tops[i] != tops[i - 1] ? 1 : 0;
    EXPECT_EQ(rowsSeen, (6 + c.perRow - 1) / c.perRow);
    if (c.cells2 == 9) picture(selector->window(), "cancel_selector_four_a_row");
    if (c.cells2 == 7) picture(selector->window(), "cancel_selector_two_rows");
  }
}

// Every caption shows whole on its button in both languages: the cells
// are as wide as the widest caption (and nine characters at least).
TEST_F(CancelSelectorTest, CaptionsFitTheirButtonsInBothLanguages) {
  run(true, true);
  const HINSTANCE shown = resourceInstance;
  for (const char* library : {"qorresjp.dll", "qorreseg.dll"}) {
    SCOPED_TRACE(library);
    HMODULE module = LoadLibrary(library);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(bindResourceLibrary(module), 1);
    CancelSelectorWindow* selector = openSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_GE(selector->cellWidth, 9 * selector->charWidth + 4);
    int widest = 0;
    for (SelectButton* b : selector->buttons) {
      char caption[kCancelCaptionBytes] = "";
      const int length = GetWindowText(b->window(), caption, sizeof caption);
      ASSERT_GT(length, 0);
      HDC dc = GetDC(b->window());
      SIZE extent{};
      GetTextExtentPoint32(dc, caption, length, &extent);
      ReleaseDC(b->window(), dc);
      RECT client{};
      GetClientRect(b->window(), &client);
      EXPECT_LE(extent.cx + 4, client.right) << caption;
      widest = std::max(widest, static_cast<int>(extent.cx));
    }
    EXPECT_LE(selector->cellWidth,
              std::max(widest + selector->charWidth, 9 * selector->charWidth) + 4);
    picture(selector->window(),
            std::string("cancel_selector_") + (library[6] == 'j' ? "ja" : "en"));
    selector->close();
    drain();
    unbindResourceLibrary();
    FreeLibrary(module);
  }
  ASSERT_EQ(bindResourceLibrary(shown), 1);
}

// A selector whose window cannot be made is deleted once, and the focus
// stays where it was.
class FailingSelector : public CancelSelectorWindow {
 public:
  explicit FailingSelector(int* deletions) : deletions_(deletions) {}
  ~FailingSelector() override { ++*deletions_; }

 protected:
  SelectButton* makeButton(int i) override {
    return i == 3 ? nullptr : CancelSelectorWindow::makeButton(i);
  }

 private:
  int* deletions_;
};

TEST_F(CancelSelectorTest, ASelectorWhoseWindowCannotBeMadeIsDeletedOnce) {
  run(true, true);
  SetFocus(w_->window());
  drain();
  const HWND focus = GetFocus();
  int deletions = 0;
  EXPECT_EQ(CancelSelectorWindow::open(new FailingSelector(&deletions), w_->window()), nullptr);
  drain();
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(w_->cancelSelector, nullptr);
  EXPECT_EQ(GetFocus(), focus);
}

// Closing the terminal window closes an open selector first.
TEST_F(CancelSelectorTest, ClosingTheTerminalWindowClosesTheSelector) {
  run(true, true);
  CancelSelectorWindow* selector = openSelector();
  ASSERT_NE(selector, nullptr);
  const HWND top = selector->window();
  // The transfer must end before the window closes.
  w_->activity.transfer = 0;
  SendMessage(w_->window(), WM_CLOSE, 0, 0);
  w_ = nullptr;  // gone with its window
  drain();
  EXPECT_FALSE(IsWindow(top));
}

}  // namespace
}  // namespace termtest
