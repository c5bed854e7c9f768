// The terminal window's backlog pane over the real core on a pty: received
// lines reach its ring, the scroll commands and the scroll bar move it, the
// activity query sees it shown, and the window's close saves the session's
// backlog file.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/backlog_pane.h"
#include "terminal/backlog_window.h"
#include "terminal/commands.h"
#include "terminal_test_support.h"
#include "win/testing.h"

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

// The script a thread timer runs while a dialog's modal loop runs.
std::vector<std::function<bool()>> dialogSteps;
size_t dialogNext = 0;
void CALLBACK dialogTick(HWND, UINT, UINT_PTR, DWORD) {
  if (dialogNext < dialogSteps.size() && dialogSteps[dialogNext]()) ++dialogNext;
}

// Keyboard selection sends the quoted line through the window's send path
// to the host; a copy of a selection goes to the clipboard; the search
// dialog moves the pane to the line found.
TEST_F(TerminalBacklogTest, SelectionReachesTheHostAndTheClipboardAndTheSearchMoves) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  lstrcpyn(Settings.Startup.Header, "> ", sizeof Settings.Startup.Header);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  auto* pane = dynamic_cast<BacklogPaneWindow*>(w->backlogPane);
  ASSERT_NE(pane, nullptr);
  pane->finishLoading();
  HWND hwnd = w->window();
  std::string text = "first line\r\n\x93\xfa\x96\x7b\x8c\xea\r\n";  // 日本語
  for (int n = 0; n < 30; ++n) text += "L" + std::to_string(n) + "\r\n";
  ASSERT_EQ(pty->send(text, 5000), text.size());
  ASSERT_TRUE(pumpUntil([&] { return pane->ring().lineCount() >= 32; }));

  // Keyboard mode from the menu's command; Enter twice on line 0.
  SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_KEYBOARD, 0);
  ASSERT_TRUE(pane->keyboardMode());
  ASSERT_TRUE(pane->isShown());
  SendMessage(hwnd, WM_VSCROLL, SB_TOP, 0);
  pane->paneCommand(KEY_ENTER, 0);
  pane->paneCommand(KEY_ENTER, 0);
  EXPECT_FALSE(pane->keyboardMode());
  EXPECT_FALSE(pane->isShown());  // it was stretched for the mode
  std::string got;
  ASSERT_TRUE(pumpUntil([&] {
    got += pty->receive(13 - got.size(), 1);
    return got.size() >= 13;
  }));
  EXPECT_EQ(got, "> first line\r");

  // A keyboard selection of line 1 copied with the header
  // (CMD_COPY_OR_TYPE_2); the copy ends the mode with the stretched pane.
  SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_KEYBOARD, 0);
  SendMessage(hwnd, WM_VSCROLL, SB_TOP, 0);
  pane->paneCommand(KEY_DOWN, 0);
  pane->paneCommand(KEY_ENTER, 0);
  pane->paneCommand(KEY_DOWN, 0);
  ASSERT_EQ(pane->hasSelection(), 1);
  SendMessage(hwnd, WM_COMMAND, CMD_COPY_OR_TYPE_2, 0);
  EXPECT_EQ(pane->hasSelection(), 0);
  EXPECT_FALSE(pane->keyboardMode());
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "> \x93\xfa\x96\x7b\x8c\xea");
  GlobalUnlock(data);
  CloseClipboard();

  // The forward search through its dialog.
  SendMessage(hwnd, WM_VSCROLL, SB_LINEUP, 0);
  SendMessage(hwnd, WM_VSCROLL, SB_TOP, 0);
  ASSERT_TRUE(pane->isShown());
  bool typed = false;
  HWND dialog = nullptr;
  dialogSteps = {[&] {
                   dialog = FindWindow(nullptr, "\x91\x4f\x95\xfb\x8c\x9f\x8d\xf5");  // 前方検索
                   if (dialog == nullptr) return false;
                   SetDlgItemText(dialog, IDC_TEXT_INPUT_EDIT, "l2");
                   return true;
                 },
                 [&] {
                   // Painted with the text by the next tick.
                   if (const char* dir = std::getenv("QOR_TEST_PNG_DIR")) {
                     EXPECT_TRUE(SaveWindowImage(
                         dialog, std::string(dir) + "/TerminalBacklogTest.SearchDialog.png"));
                   }
                   PostMessage(dialog, WM_COMMAND, IDOK, 0);
                   typed = true;
                   return true;
                 }};
  dialogNext = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, dialogTick);
  SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_SEARCH_FORWARD, 0);
  KillTimer(nullptr, timer);
  dialogSteps.clear();
  EXPECT_TRUE(typed);
  EXPECT_EQ(pane->topIndex(), 4);  // "L2": the text's lower case finds upper case
  closeWindow(w);
}

// CMD_BACKLOG_WINDOW opens backlog windows on the session's ring (five at
// most); what is typed into one reaches the host through the terminal
// window; they close with the terminal window.
TEST_F(TerminalBacklogTest, BacklogWindowsTypeToTheHostAndCloseWithTheirTerminalWindow) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  auto* pane = dynamic_cast<BacklogPaneWindow*>(w->backlogPane);
  ASSERT_NE(pane, nullptr);
  pane->finishLoading();
  HWND hwnd = w->window();
  SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_WINDOW, 0);
  EXPECT_TRUE(pane->backlogWindows().empty());  // nothing received yet
  std::string text;
  for (int n = 0; n < 30; ++n) text += "L" + std::to_string(n) + "\r\n";
  ASSERT_EQ(pty->send(text, 5000), text.size());
  ASSERT_TRUE(pumpUntil([&] { return pane->ring().lineCount() >= 30; }));
  for (int k = 0; k < 6; ++k) SendMessage(hwnd, WM_COMMAND, CMD_BACKLOG_WINDOW, 0);
  ASSERT_EQ(pane->backlogWindows().size(), 5u);
  std::vector<HWND> windows;
  for (BacklogWindow* view : pane->backlogWindows()) windows.push_back(view->hwnd());
  // Typed into the first window: the characters go out on the line.
  SendMessage(windows[0], WM_CHAR, 'o', 0);
  SendMessage(windows[0], WM_CHAR, 'k', 0);
  std::string got;
  ASSERT_TRUE(pumpUntil([&] {
    got += pty->receive(2 - got.size(), 1);
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, "ok");
  closeWindow(w);
  for (HWND view : windows) EXPECT_FALSE(IsWindow(view));
}

}  // namespace
}  // namespace termtest
