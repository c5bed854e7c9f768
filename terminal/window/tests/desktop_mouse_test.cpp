// Left clicks on a terminal window's screen on a real X display (Xvfb
// with the openbox window manager), made with xdotool as a person makes
// them: a click shows the backlog pane, a click with Shift held opens a
// backlog window, and the click after the window was activated does
// neither.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop_session.h"
#include "terminal/backlog_pane.h"
#include "terminal/commands.h"
#include "terminal_test_support.h"

namespace termtest {
namespace {

class DesktopMouseTest : public TerminalTest {
 protected:
  void SetUp() override {
    const std::string missing = desktop::missingTool();
    if (!missing.empty()) GTEST_SKIP() << missing;
    home_ = std::make_unique<qor::testing::TempFolder>("qormouse");
    desktop_ = std::make_unique<desktop::Desktop>(home_->path());
    if (!desktop_->ready()) GTEST_SKIP() << "SKIPPED LOUDLY: the desktop did not start";
    setenv("DISPLAY", desktop_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    TerminalTest::SetUp();
  }
  void TearDown() override {
    if (desktop_ != nullptr && desktop_->ready()) TerminalTest::TearDown();
  }

  // The X window of ours that is not one of `known`, once it is managed.
  std::string newWindow(const std::vector<std::string>& known) {
    std::string found;
    // As long as the desktop tests of the program wait: the window
    // manager is slow on a loaded machine.
    constexpr int kWindowMs = 60000;
    pumpUntil(
        [&] {
          for (const std::string& id : desktop_->windowsOf(getpid())) {
            if (std::find(known.begin(), known.end(), id) == known.end()) found = id;
          }
          return !found.empty();
        },
        kWindowMs);
    return found;
  }

  // A left click (with Shift held when asked) on the screen pane of the
  // terminal window shown as the X window `terminal`, each 20 pixels
  // beside the last: never two as one double click.
  bool clickScreen(const std::string& terminal, bool shift) {
    RECT top{};
    GetWindowRect(w_->window(), &top);
    POINT pane{0, 0};
    ClientToScreen(w_->screenWindow(), &pane);
    RECT client{};
    GetClientRect(w_->screenWindow(), &client);
    const desktop::Area area = desktop_->clientArea(terminal);
    clicks_ += 1;
    const int x = area.x + (pane.x - top.left) + 20 * clicks_;
    const int y = area.y + (pane.y - top.top) + client.bottom / 2;
    std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    command += shift ? " keydown shift click 1 keyup shift" : " click 1";
    return desktop_->run(command);
  }

  LRESULT clickTaken() { return SendMessage(w_->window(), WM_COMMAND, CMD_QUERY_CLICK_TAKEN, 0); }

  std::unique_ptr<qor::testing::TempFolder> home_;
  std::unique_ptr<desktop::Desktop> desktop_;
  TerminalWindow* w_ = nullptr;
  int clicks_ = 0;
};

TEST_F(DesktopMouseTest, ClicksOnTheScreenShowTheBacklog) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  w_ = open(1);
  ASSERT_NE(w_, nullptr);
  auto* pane = dynamic_cast<BacklogPaneWindow*>(w_->backlogPane);
  ASSERT_NE(pane, nullptr);
  pane->finishLoading();
  std::string lines;
  for (int n = 0; n < 40; ++n) lines += "line " + std::to_string(n) + "\r\n";
  ASSERT_EQ(pty->send(lines, 5000), lines.size());
  ASSERT_TRUE(pumpUntil([&] { return pane->ring().lineCount() >= 40; }));

  const std::string terminal = newWindow({});
  ASSERT_FALSE(terminal.empty()) << "the terminal window never appeared";
  ASSERT_TRUE(desktop_->focusWindow(terminal));
  ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == w_->window(); }));
  // The activation marks the next click as taken: it shows nothing.
  ASSERT_EQ(clickTaken(), 1);
  ASSERT_TRUE(clickScreen(terminal, false));
  ASSERT_TRUE(pumpUntil([&] { return clickTaken() == 0; }));
  EXPECT_FALSE(pane->isShown()) << "the taken click showed the backlog";
  // The next one shows the pane.
  ASSERT_TRUE(clickScreen(terminal, false));
  EXPECT_TRUE(pumpUntil([&] { return pane->isShown(); })) << "a click showed no backlog";
  EXPECT_TRUE(pane->backlogWindows().empty());

  // With Shift held: a backlog window of its own; the pane stays hidden.
  SendMessage(w_->window(), WM_COMMAND, CMD_BACKLOG_HIDE, 0);
  ASSERT_FALSE(pane->isShown());
  ASSERT_TRUE(clickScreen(terminal, true));
  ASSERT_TRUE(pumpUntil([&] { return pane->backlogWindows().size() == 1; }))
      << "a click with Shift opened no backlog window";
  EXPECT_FALSE(pane->isShown());
  const std::string backlog = newWindow({terminal});
  ASSERT_FALSE(backlog.empty()) << "the backlog window never appeared";
}

}  // namespace
}  // namespace termtest
