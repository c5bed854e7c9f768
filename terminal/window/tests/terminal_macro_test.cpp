// A macro in a real terminal window on the core, with a pty as its line:
// the window as the program opens it makes the engine, feeds it the
// received bytes and carries out what the macro sends.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "macro/assembler.h"
#include "records/net_entry.h"
#include "shell/settings.h"
#include "terminal/backlog_pane.h"
#include "program/first_windows.h"
#include "shell/main_windows.h"
#include "shell/settings.h"
#include "terminal/capture_log.h"
#include "terminal/commands.h"
#include "terminal/terminal_observer.h"
#include "terminal/terminal_window.h"
#include "terminal_test_support.h"
#include "testsupport/message_pump.h"
#include "win/testing.h"

namespace termtest {
namespace {

class MacroWindowTest : public TerminalTest {
 protected:
  // Session 1's terminal window, or null.
  static TerminalWindow* openSession() {
    HWND hwnd = createFirstTerminalWindow(1, SW_SHOWNORMAL);
    return hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
  }
};

// What the window sent to the line, pumped until `count` bytes came.
std::string sentToLine(qor::testing::PtyPair* pty, size_t count) {
  std::string got;
  qor::testing::pumpUntil(
      [&] {
        pollfd p{pty->master(), POLLIN, 0};
        while (got.size() < count && poll(&p, 1, 0) > 0) {
          char buffer[256];
          const ssize_t n =
              read(pty->master(), buffer, std::min(sizeof buffer, count - got.size()));
          if (n <= 0) break;
          got.append(buffer, static_cast<size_t>(n));
        }
        return got.size() >= count;
      },
      30000);
  return got;
}

std::string writeMacro(const std::string& path, const std::string& source) {
  MacroAssembly assembly = assembleMacro(source);
  if (!assembly.errors.empty()) return assembly.errors.front();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(assembly.bytes.data()),
             std::streamsize(assembly.bytes.size()));
  return "";
}

TEST_F(MacroWindowTest, AMacroLogsInThroughTheWindow) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->macroEngine, nullptr);
  const std::string file = *folder_ / "login.mbc";
  ASSERT_EQ(writeMacro(file,
                       "WAIT_L \"login:\"\nSEND_L \"guest\\r\"\nRECV_LINE $A\n"
                       "SEND_L \"<\"\nSEND_S $A\nSEND_L \">\"\nWAIT_L \"bye\"\nEND"),
            "");
  EXPECT_EQ(w->runMacro(file.c_str(), nullptr), 1);
  EXPECT_TRUE(w->macroEngine->isRunning());
  EXPECT_EQ(w->activity.macro, 1);
  pty->send("Welcome\r\nlogin:", 2000);
  EXPECT_EQ(sentToLine(pty, 6), "guest\r");
  // The macro saw the bytes; the screen shows them too.
  EXPECT_EQ(row(w, 0), "Welcome");
  pty->send("\nhello there\r\n", 2000);
  EXPECT_EQ(sentToLine(pty, 13), "<hello there>");
  pty->send("bye", 2000);
  ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
  EXPECT_EQ(w->activity.macro, 0);
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  closeWindow(w);
}

// A prompt that comes while the macro computes (its loop runs on in slices
// between other messages) stays in the line until the macro waits; the
// wait then sees it, though the host sends nothing more.
TEST_F(MacroWindowTest, APromptThatCameWhileTheMacroComputedReachesItsWait) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->macroEngine, nullptr);
  const std::string file = *folder_ / "busy.mbc";
  ASSERT_EQ(writeMacro(file,
                       "SET_NUM $B, 0\n"
                       "o: SET_NUM $A, 0\n"
                       "l: ADD_SW $A, 1\n"
                       "LT $A, 30000\n"
                       "BRANCH l, n\n"
                       "n: ADD_SW $B, 1\n"
                       "LT $B, 60\n"
                       "BRANCH o, e\n"
                       "e: WAIT_L \"login:\"\n"
                       "SEND_L \"guest\\r\"\nEND"),
            "");
  ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1);
  ASSERT_TRUE(w->macroEngine->executing()) << "the loop ended within its first slice";
  pty->send("login:", 2000);
  ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->executing(); }));
  EXPECT_EQ(sentToLine(pty, 6), "guest\r");
  ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
  closeWindow(w);
}

// A prompt that comes while the debugger pauses the macro is taken when
// it goes on, though the host sends nothing more.
TEST_F(MacroWindowTest, APromptThatCameWhileTheDebuggerPausedReachesTheWait) {
  struct Counter : TerminalObserver {
    int received_ = 0;
    void opened(TerminalWindow*) override {}
    bool message(TerminalWindow*, UINT, LPARAM) override { return false; }
    void received(TerminalWindow*) override { ++received_; }
  } counter;
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->macroEngine, nullptr);
  const std::string file = *folder_ / "paused.mbc";
  ASSERT_EQ(writeMacro(file, "WAIT_L \"login:\"\nSEND_L \"guest\\r\"\nEND"), "");
  ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1);
  TerminalObserver* const before = terminalObserver;
  terminalObserver = &counter;
  SendMessage(w->window(), WM_COMMAND, CMD_MACRO_PAUSE, 0);
  ASSERT_EQ(w->receivePaused, 1);
  pty->send("login:", 2000);
  // The window heard of the bytes and left them in the line.
  const bool heard = pumpUntil([&] { return counter.received_ > 0; });
  terminalObserver = before;
  ASSERT_TRUE(heard);
  SendMessage(w->window(), WM_COMMAND, CMD_MACRO_RESUME, 0);
  EXPECT_EQ(sentToLine(pty, 6), "guest\r");
  ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
  closeWindow(w);
}

// Text received while no macro runs reaches the screen alone; each macro
// run after it, also a second one after the first has ended, sees the
// bytes that follow its start.
TEST_F(MacroWindowTest, EachMacroSeesTheBytesAfterItsStart) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->macroEngine, nullptr);
  pty->send("before any macro one two\r\n", 2000);
  ASSERT_TRUE(pumpUntil([&] { return row(w, 0) == "before any macro one two"; }));
  const std::string first = *folder_ / "first.mbc";
  const std::string second = *folder_ / "second.mbc";
  ASSERT_EQ(writeMacro(first, "WAIT_L \"one\"\nSEND_L \"1\"\nEND"), "");
  ASSERT_EQ(writeMacro(second, "WAIT_L \"two\"\nSEND_L \"2\"\nEND"), "");
  for (const auto& [file, word, answer] :
       {std::tuple{first, "one", "1"}, std::tuple{second, "two", "2"}}) {
    ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1) << file;
    pty->send(std::string("text ") + word + "\r\n", 2000);
    EXPECT_EQ(sentToLine(pty, 1), answer) << file;
    ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); })) << file;
    pty->send("between the macros one two\r\n", 2000);
  }
  ASSERT_TRUE(pumpUntil([&] { return row(w, 4) == "between the macros one two"; }));
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  closeWindow(w);
}

// What a macro shows reaches the screen alone: the backlog stores no line
// of it, the file-name catcher sees no name in it and a login script
// waiting for a word of it stays waiting, until the host sends the word.
TEST_F(MacroWindowTest, ShownTextIsNotTakenAsReceived) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  auto* backlog = dynamic_cast<BacklogPaneWindow*>(w->backlogPane);
  ASSERT_NE(backlog, nullptr);
  backlog->finishLoading();
  const int linesBefore = backlog->ring().lineCount();
  ASSERT_EQ(w->addScript("[magic]X", 1), 1);
  const std::string file = *folder_ / "show.mbc";
  ASSERT_EQ(writeMacro(file, "SHOW_L \"see readme.txt magic\\r\\n\"\nEND"), "");
  ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1);
  ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
  EXPECT_EQ(row(w, 0), "see readme.txt magic");
  EXPECT_NE(w->loginScriptActive(), 0) << "the login script fired on shown text";
  EXPECT_EQ(backlog->ring().lineCount(), linesBefore);
  char name[kRecentNameBytes] = "?";
  w->newestRecentName(name);
  EXPECT_STREQ(name, "");
  // The same text received: each of them takes it.
  pty->send("see readme.txt magic\r\n", 2000);
  EXPECT_EQ(sentToLine(pty, 1), "X");
  EXPECT_EQ(w->loginScriptActive(), 0);
  ASSERT_TRUE(pumpUntil([&] { return backlog->ring().lineCount() > linesBefore; }));
  EXPECT_EQ(backlog->ring().line(backlog->ring().lineCount() - 1), "see readme.txt magic");
  w->newestRecentName(name);
  EXPECT_STREQ(name, "readme.txt");
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
  closeWindow(w);
}

// A login script's $M runs the entry's macro with the arguments that
// follow its name in the entry, as the macro's first slots.
TEST_F(MacroWindowTest, EntryMacroRunsWithItsArguments) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = openSession();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(sessionRecords, nullptr);
  ASSERT_EQ(writeMacro(*folder_ / "greet.mbc",
                       "SEND_L \"<\"\nSEND_S $A\nSEND_L \"|\"\nSEND_S $B\nSEND_L \"|\"\n"
                       "SEND_S $C\nSEND_L \">\"\nEND"),
            "");
  // The same macro under a name with a blank.
  ASSERT_EQ(CopyFile((*folder_ / "greet.mbc").c_str(), (*folder_ / "my greet.qmc").c_str(), TRUE),
            TRUE);
  struct Case {
    const char* field;
    const char* sent;
  };
  // The name found with ".mbc" in the macro folder; two blanks give an
  // empty argument; a name in double quotes is one name.
  const Case cases[] = {{"greet one two three", "<one|two|three>"},
                        {"greet alpha  omega", "<alpha||omega>"},
                        {"\"my greet.qmc\" x y z", "<x|y|z>"}};
  lstrcpyn(Settings.Directory.Macro, (*folder_ / "").c_str(), sizeof Settings.Directory.Macro);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    lstrcpyn(sessionRecords[0].Macro, c.field, sizeof sessionRecords[0].Macro);
    ASSERT_EQ(w->addScript("$M", 1), 1);
    w->runScripts();
    EXPECT_EQ(sentToLine(pty, std::string(c.sent).size()), c.sent);
    ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
    EXPECT_TRUE(TakeMessageBoxRecords().empty());
  }
  closeWindow(w);
}

// A window closed while its macro waits takes the engine with it; the
// ending reaches no pane being destroyed.
TEST_F(MacroWindowTest, ClosingTheWindowEndsAWaitingMacro) {
  ASSERT_NE(ptyFor(1), nullptr);
  HWND hwnd = createFirstTerminalWindow(1, SW_SHOWNORMAL);
  ASSERT_NE(hwnd, nullptr);
  TerminalWindow* w = terminalWindowOf(hwnd);
  const std::string file = *folder_ / "wait.mbc";
  ASSERT_EQ(writeMacro(file, "CREATE_L \"" + *folder_ / "out.txt" +
                                 "\"\nWRITE_LINE_L \"kept\"\nWAIT_L \"never\"\nEND"),
            "");
  ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1);
  closeWindow(w);
  EXPECT_FALSE(IsWindow(hwnd));
  // The write file was flushed as the engine went.
  std::ifstream in(*folder_ / "out.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept\r\n");
}

// A macro that starts the capture log when its wait for the prompt ends
// (a string wait and a list wait), with the prompt and the text after it
// in one read: the log holds the bytes after the prompt, and the macro's
// next wait sees them.
TEST_F(MacroWindowTest, AWaitThatEndsInTheMiddleOfAReadActsBeforeTheNextByte) {
  struct LogService {
    LogService() { terminalServices.captureLog = makeSessionCaptureLog; }
    ~LogService() { terminalServices.captureLog = nullptr; }
  } service;
  // A window for each case: the last one closed must not end the services.
  programEnd = nullptr;
  Settings.Buffers.Log = 4096;
  Settings.Startup.EscapeCut = 0;
  Settings.FileName.OnCDLog[0] = '\0';
  const std::string log = *folder_ / "macro.log";
  const std::string then =
      "LOG_START_L \"" + log + "\"\nSEND_L \"guest\\r\"\nWAIT_L \"here\"\nSEND_L \"!\"\nEND\n";
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"string wait", "WAIT_L \"login:\"\n" + then},
      {"list wait",
       "WAIT_LIST t, 0\nEND\nhit: " + then + "t: .table d, 0\nd: .pattern \"login:\", hit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(log.c_str());
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    HWND hwnd = createFirstTerminalWindow(1, SW_SHOWNORMAL);
    ASSERT_NE(hwnd, nullptr);
    TerminalWindow* w = terminalWindowOf(hwnd);
    const std::string file = *folder_ / "prompt.mbc";
    ASSERT_EQ(writeMacro(file, c.source), "");
    ASSERT_EQ(w->runMacro(file.c_str(), nullptr), 1);
    const std::string text = "Welcome\r\nlogin: guest here\r\n";
    ASSERT_EQ(pty->send(text, 2000), text.size());
    // The window reads only once the whole text waits on the line.
    for (int waiting = 0; static_cast<size_t>(waiting) < text.size();) {
      ASSERT_EQ(ioctl(pty->slave(), FIONREAD, &waiting), 0);
      pollfd p{pty->slave(), POLLIN, 0};
      if (waiting == 0) poll(&p, 1, -1);
    }
    EXPECT_EQ(sentToLine(pty, 7), "guest\r!");
    ASSERT_TRUE(pumpUntil([&] { return !w->macroEngine->isRunning(); }));
    SendMessage(w->window(), WM_COMMAND, CMD_LOG_STOP, 0);
    std::ifstream in(log, std::ios::binary);
    const std::string logged{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(logged, " guest here\r\n");
    closeWindow(w);
  }
}

}  // namespace
}  // namespace termtest
