// The terminal window's backlog pane over the real core on a pty: received
// lines reach its ring, the scroll commands and the scroll bar move it, the
// activity query sees it shown, and the window's close saves the session's
// backlog file.
#include <fstream>
#include <iterator>
#include <string>

#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/backlog_pane.h"
#include "terminal/commands.h"
#include "terminal_test_support.h"

namespace termtest {
namespace {

class TerminalBacklogTest : public TerminalTest {};

TEST_F(TerminalBacklogTest, ReceivedLinesScrollShowAndAreSavedAtClose) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  Settings.Backlog.Save = 2;
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  auto* pane = dynamic_cast<BacklogPaneWindow*>(w->backlogPane);
  ASSERT_NE(pane, nullptr);
  pane->finishLoading();
  const std::string path = pane->backlogPath();
  HWND hwnd = w->window();
  auto query = [&] { return SendMessage(hwnd, WM_COMMAND, CMD_QUERY_ACTIVITY, 0xFF); };

  std::string text;
  for (int n = 0; n < 60; ++n) text += "L" + std::to_string(n) + "\r\n";
  ASSERT_EQ(pty->send(text, 5000), text.size());
  ASSERT_TRUE(pumpUntil([&] { return pane->ring().lineCount() >= 60; }));
  EXPECT_EQ(pane->ring().line(59), "L59");
  EXPECT_EQ(query() & ACTIVITY_BACKLOG, 0);

  SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_LINE_UP, 0);
  ASSERT_TRUE(pane->isShown());
  const int shownAt = pane->topIndex();
  RECT client{};
  GetClientRect(pane->hwnd(), &client);
  const int rows = client.bottom / pane->lineHeight();
  ASSERT_GT(rows, 1);
  ASSERT_LT(2 * rows + 1, 60);
  const int bottom = 60 - (client.bottom + pane->lineHeight() - 1) / pane->lineHeight();
  struct Step {
    UINT message;
    WPARAM wParam;  // the command or the scroll bar's request
    bool shown;
    int top;
  };
  const Step steps[] = {
      {WM_VSCROLL, SB_LINEUP, true, shownAt - 1},
      {WM_VSCROLL, SB_TOP, true, 0},
      {WM_VSCROLL, SB_LINEDOWN, true, 1},
      {WM_VSCROLL, SB_PAGEDOWN, true, 1 + rows},
      {WM_VSCROLL, SB_PAGEUP, true, 1},
      {WM_VSCROLL, SB_BOTTOM, true, bottom},
      {WM_COMMAND, CMD_BACKLOG_HIDE, false, bottom},
      {WM_VSCROLL, SB_LINEDOWN, true, bottom},
      {WM_COMMAND, CMD_CANCEL_BACKLOG, false, bottom},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.message) + " " + std::to_string(s.wParam));
    SendMessage(hwnd, s.message, s.wParam, 0);
    EXPECT_EQ(pane->isShown(), s.shown);
    EXPECT_EQ((query() & ACTIVITY_BACKLOG) != 0, s.shown);
    EXPECT_EQ(pane->topIndex(), s.top);
  }

  closeWindow(w);
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "L58\r\nL59\r\n");
}

}  // namespace
}  // namespace termtest
