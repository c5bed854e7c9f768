// The floating line editor and the cancel selector on a real X display
// (Xvfb with the openbox window manager): each takes the keyboard focus,
// is transient for its terminal window and stays over it when that window
// is activated, and takes keys typed with xdotool.
#include <QtCore/qnamespace.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "desktop/desktop_session.h"
#include "line_editor_support.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "testsupport/programs.h"
#include "win/testing.h"

namespace termtest {
namespace {

struct Macro final : MacroEngine {
  bool isRunning() override { return running; }
  void stop() override { running = false; }
  bool running = true;
};

struct Transfer final : TransferWindow {
  void cancelTransfer() override {
    cancelled = true;
    window->activity.transfer = 0;
    window->refreshActivity();
  }
  TerminalWindow* window = nullptr;
  bool cancelled = false;
};

// A window appears within this (the window manager is slow on a loaded
// machine), as in the desktop tests of the program.
constexpr int kWindowMs = 60000;

class DesktopEditorTest : public EditorTest {
 protected:
  // One desktop for the test program: the toolkit's connection to the
  // display is made once and lasts as long as the process.
  static void SetUpTestSuite() {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"}) {
      if (!qor::testing::haveProgram(program)) {
        missing_ = std::string(program) + " (Debian xvfb, openbox, xdotool, x11-utils)";
        return;
      }
    }
    home_ = new qor::testing::TempFolder("qordesk");
    desktop_ = new desktop::Desktop(home_->path());
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << "SKIPPED LOUDLY: " << missing_ << " is not installed";
    if (!desktop_->ready()) GTEST_SKIP() << "SKIPPED LOUDLY: the desktop did not start";
    setenv("DISPLAY", desktop_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The windows of an earlier test are gone from the desktop.
    ASSERT_TRUE(until([&] { return desktop_->windowsOf(getpid()).empty(); }, kWindowMs))
        << desktopState();
    EditorTest::SetUp();
  }
  void TearDown() override {
    if (w_ != nullptr) {
      w_->macroEngine = nullptr;
      w_->transferWindow = nullptr;
      w_->activity.transfer = 0;
    }
    if (desktop_ != nullptr && desktop_->ready()) EditorTest::TearDown();
  }
  // Handles messages until done() holds (the display's events come as
  // messages); false after limitMs.
  bool until(const std::function<bool()>& done, int limitMs = 20000) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (static_cast<int>(GetTickCount() - start) > limitMs) return false;
      drain();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }
  // The X window of ours that is not one of `known`, once it is managed.
  std::string newWindow(const std::vector<std::string>& known) {
    std::string found;
    until(
        [&] {
          for (const std::string& id : desktop_->windowsOf(getpid())) {
            if (std::find(known.begin(), known.end(), id) == known.end()) found = id;
          }
          return !found.empty();
        },
        kWindowMs);
    return found;
  }
  // What the desktop holds, for a window that did not appear: the
  // managed windows, every window with its name, the manager's mark.
  std::string desktopState() const {
    return "managed: " + desktop_->output("xprop -root _NET_CLIENT_LIST") +
           "tree: " + desktop_->output("xwininfo -root -tree") +
           "manager: " + desktop_->output("xprop -root _NET_SUPPORTING_WM_CHECK") +
           "visible to us: " + std::to_string(w_ != nullptr && IsWindowVisible(w_->window()));
  }
  // Whether `upper` is above `lower` in the stacking order.
  bool above(const std::string& upper, const std::string& lower) const {
    const std::vector<std::string> order = desktop_->stacking();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }

  static inline std::string missing_;
  static inline qor::testing::TempFolder* home_ = nullptr;
  static inline desktop::Desktop* desktop_ = nullptr;
};

TEST_F(DesktopEditorTest, EditorAndSelectorTakeTheFocusAndStayOverTheirWindow) {
  const std::string terminal = newWindow({});
  ASSERT_FALSE(terminal.empty()) << "the terminal window never appeared; " << desktopState();
  ASSERT_TRUE(desktop_->focusWindow(terminal));

  // The floating editor.
  Settings.LineEdit.Child = 0;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  const std::string editorId = newWindow({terminal});
  ASSERT_FALSE(editorId.empty()) << "the editor never appeared; " << desktopState();
  EXPECT_EQ(desktop_->transientFor(editorId), terminal);
  EXPECT_TRUE(until([&] { return GetFocus() == editor->editWindow(); }));
  EXPECT_TRUE(until([&] { return desktop_->focus() == editorId; }));
  ASSERT_TRUE(desktop_->run("xdotool type --delay 20 abc"));
  EXPECT_TRUE(until([&] { return text(editor->editWindow()) == "abc"; }))
      << text(editor->editWindow());
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  EXPECT_TRUE(until([&] { return text(editor->editWindow()).empty(); }));
  EXPECT_EQ(received(4), "abc\r");
  desktop_->focusWindow(terminal);
  drain();
  EXPECT_TRUE(until([&] { return above(editorId, terminal); }));
  desktop_->screenshot("floating_editor");
  // A click on its frame gives the editor a caption, the window system's
  // frame round it; the next click takes both away again.
  const auto framed = [&](bool withFrame) {
    return until([&] {
      const desktop::Area client = desktop_->clientArea(editorId);
      const desktop::Area frame = desktop_->frameArea(editorId);
      return (frame.y < client.y) == withFrame;
    });
  };
  EXPECT_TRUE(framed(false)) << "the captionless editor has a title bar";
  SendMessage(editor->window(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(framed(true)) << "the captioned editor has no title bar";
  desktop_->screenshot("floating_editor_captioned");
  SendMessage(editor->window(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(framed(false)) << "the editor kept its title bar";
  SendMessage(w_->window(), WM_COMMAND, CMD_LINE_EDITOR, 0);
  ASSERT_EQ(w_->lineEditorWindow, nullptr);
  ASSERT_TRUE(until([&] { return desktop_->windowsOf(getpid()).size() == 1; }));

  // The cancel selector over a macro and a transfer.
  Settings.Startup.OneKeyCancel = 0;
  Settings.Startup.OneKeyBacklog = 0;
  Macro macro;
  Transfer transfer;
  transfer.window = w_;
  w_->macroEngine = &macro;
  w_->transferWindow = &transfer;
  w_->activity.transfer = 1;
  // The terminal window active, as the window manager reports it to us.
  ASSERT_TRUE(desktop_->focusWindow(terminal));
  ASSERT_TRUE(until([&] {
    const HWND f = GetFocus();
    return f != nullptr && (f == w_->window() || IsChild(w_->window(), f));
  }));
  const HWND before = GetFocus();
  ASSERT_EQ(w_->chooseCancel(0), 1);
  auto* selector = dynamic_cast<CancelSelectorWindow*>(w_->cancelSelector);
  ASSERT_NE(selector, nullptr);
  const std::string selectorId = newWindow({terminal});
  ASSERT_FALSE(selectorId.empty()) << "the selector never appeared; " << desktopState();
  EXPECT_EQ(desktop_->transientFor(selectorId), terminal);
  EXPECT_TRUE(until([&] { return desktop_->focus() == selectorId; }));
  EXPECT_TRUE(until([&] { return GetFocus() == selector->buttons[2]->window(); }));
  EXPECT_TRUE(above(selectorId, terminal));
  desktop_->screenshot("cancel_selector");
  ASSERT_TRUE(desktop_->run("xdotool key Right"));
  EXPECT_TRUE(until([&] { return selector->current == 4; }))
      << "focus " << GetFocus() << " buttons " << selector->buttons[2]->window() << " "
      << selector->buttons[4]->window();
  ASSERT_TRUE(desktop_->run("xdotool key Return"));
  EXPECT_TRUE(until([&] { return w_->cancelSelector == nullptr; }));
  EXPECT_TRUE(transfer.cancelled);
  EXPECT_TRUE(macro.running);
  EXPECT_TRUE(until([&] { return GetFocus() == before; }));
}

// The docked editor on the screen: typed on with xdotool, set apart from
// the terminal area by its raised frame round the edit field.
TEST_F(DesktopEditorTest, DockedEditorShowsItsFrame) {
  const std::string terminal = newWindow({});
  ASSERT_FALSE(terminal.empty()) << "the terminal window never appeared; " << desktopState();
  ASSERT_TRUE(desktop_->focusWindow(terminal));
  Settings.LineEdit.Child = 1;
  LineEditorWindow* editor = openEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(until([&] { return GetFocus() == editor->editWindow(); }));
  ASSERT_TRUE(desktop_->run("xdotool type --delay 20 docked"));
  EXPECT_TRUE(until([&] { return text(editor->editWindow()) == "docked"; }))
      << text(editor->editWindow());
  drain();
  desktop_->screenshot("docked_editor");
  RECT outer{}, r{}, client{};
  GetWindowRect(w_->window(), &outer);
  GetWindowRect(editor->window(), &r);
  GetClientRect(editor->window(), &client);
  EXPECT_EQ(client.right, r.right - r.left - 6);
  const int x = r.left - outer.left;
  const int y = r.top - outer.top;
  const int middle = (r.bottom - r.top) / 2;
  EXPECT_EQ(WindowImagePixel(w_->window(), x, y + middle), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(WindowImagePixel(w_->window(), x + 2, y + middle), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(WindowImagePixel(w_->window(), x + 40, y + (r.bottom - r.top) - 1),
            GetSysColor(COLOR_3DDKSHADOW));
  SendMessage(w_->window(), WM_COMMAND, CMD_LINE_EDITOR, 0);
  EXPECT_EQ(w_->lineEditorWindow, nullptr);
}

}  // namespace
}  // namespace termtest
