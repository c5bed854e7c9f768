// Login scripts and the received file-name catcher: their language and
// ring on a session that records what it sends, then a terminal window on
// a pty (the real core) logged in by a host that asks in Japanese or in
// ASCII and then keeps asking "More".
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "records/net_entry.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal_test_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

// A session that records what its scripts send; the user id is "guest",
// the password "secret", a $ letter shows as {letter} and uses the
// digits after it.
class RecordingSession : public TerminalSession {
 public:
  void sendChar(BYTE c) override { sent += static_cast<char>(c); }
  void onLoginDone() override { ++logins; }
  void sendUserId() override { sendText("guest\r"); }
  void sendPassword() override { sendText("secret\r"); }
  int runMacro(LPCSTR) override { return 0; }
  int scriptEscape(char letter, LPCSTR rest, int matchedLength) override {
    sent += std::string("{") + letter + std::to_string(matchedLength) + "}";
    int digits = 0;
    while (rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    return digits;
  }
  void receive(const std::string& bytes) {
    for (char c : bytes) {
      feedRecentName(static_cast<BYTE>(c));
      matchScripts(static_cast<BYTE>(c));
      runScripts();
    }
  }
  std::string newest() const {
    char name[kRecentNameBytes];
    newestRecentName(name);
    return name;
  }
  std::string name(int n) const {
    char text[kRecentNameBytes];
    recentName(n, text);
    return text;
  }

  std::string sent;
  int logins = 0;

 private:
  void sendText(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) sendChar(static_cast<BYTE>(*p));
  }
};

struct Script {
  const char* text;
  int oneShot;
};

TEST(ScriptsTest, LanguageAnswersWhatIsReceived) {
  struct Case {
    std::vector<Script> scripts;
    std::string received;
    std::string sent;
    int logins;
  };
  const std::string longText = "[z]" + std::string(130, 'q');
  const Case cases[] = {
      // The user id and CR, then a second CR, after the prompt.
      {{{"[login:]$I'", 1}}, "Welcome\r\nlogin:", "guest\r\r", 1},
      {{{"[login:]$I'", 1}}, "Welcome\r\nlogin", "", 0},
      // The byte that broke a match is not compared again.
      {{{"[aab]X", 1}}, "aaab", "", 0},
      {{{"[aab]X", 1}}, "aab", "X", 1},
      // An escaped bracket belongs to the pattern.
      {{{"[a\\]b]X", 1}}, "ab", "", 0},
      {{{"[a\\]b]X", 1}}, "a]b", "X", 1},
      {{{"[\\e[1m\\r\\n\\t\\a]Y", 1}}, "\x1b[1m\r\n\t\a", "Y", 1},
      {{{"[\\x]Y", 1}}, "x", "Y", 1},
      // Replies: text, CR, a backslash outside a pattern, a lone $.
      {{{"ab'c\\$", 1}}, "", "ab\rc\\$", 1},
      // A login that ends in its last pattern ends when it matches.
      {{{"hello[ok]", 1}}, "", "hello", 0},
      {{{"hello[ok]", 1}}, "ok", "hello", 1},
      // The password in a login; in a repeating script a letter like others.
      {{{"[pw:]$P", 1}}, "pw:", "secret\r", 1},
      {{{"[pw:]$P", 0}}, "pw: pw:", "{P3}{P3}", 0},
      // The letter sees the matched length and the rest; it skips what it used.
      {{{"[Hi]$S12x$V", 1}}, "Hi", "{S2}x{V2}", 1},
      // A repeating script answers every prompt.
      {{{"[More]'", 0}}, "More-More-More", "\r\r\r", 0},
      // A login and a repeating script side by side.
      {{{"[login:]$I", 1}, {"[More]'", 0}}, "More login: More", "\rguest\r\r", 1},
      // Texts are cut to 127 characters.
      {{{longText.c_str(), 1}}, "z", std::string(124, 'q'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scripts[0].text + std::string(" <- ") + c.received);
    RecordingSession s;
    for (const Script& script : c.scripts) EXPECT_EQ(s.addScript(script.text, script.oneShot), 1);
    s.runScripts();
    s.receive(c.received);
    EXPECT_EQ(s.sent, c.sent);
    EXPECT_EQ(s.logins, c.logins);
  }
}

TEST(ScriptsTest, SlotsRefuseASixthAndTakeNoEmptyText) {
  RecordingSession s;
  EXPECT_EQ(s.addScript("", 1), 1);
  EXPECT_EQ(s.scriptsActive, 0);
  for (int k = 0; k < kScriptSlots; ++k) EXPECT_EQ(s.addScript("[x]y", 0), 1);
  EXPECT_EQ(s.addScript("[x]y", 0), 0);
  EXPECT_EQ(s.scriptsActive, kScriptSlots);
  EXPECT_EQ(s.loginScriptActive(), 0);
  s.clearScripts();
  EXPECT_EQ(s.scriptsActive, 0);
  EXPECT_EQ(s.addScript("[x]y", 1), 1);
  EXPECT_EQ(s.loginScriptActive(), 1);
}

// Suspending stops the repeating scripts only; cancelling ends the login
// without its completion; clearing ends all and resumes.
TEST(ScriptsTest, SuspendCancelAndClear) {
  struct Case {
    const char* steps;  // < suspend, > resume, ! cancel, # clear, else received
    std::string sent;
    int logins;
    int active;
  };
  const Case cases[] = {
      {"<More", "", 0, 2},         {"<More>More", "\r", 0, 2}, {"<login:", "guest\r", 1, 1},
      {"!Morelogin:", "\r", 0, 1}, {"#Morelogin:", "", 0, 0},  {"<#>More", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    RecordingSession s;
    s.addScript("[login:]$I", 1);
    s.addScript("[More]'", 0);
    s.runScripts();
    for (const char* p = c.steps; *p != '\0'; ++p) {
      if (*p == '<') {
        s.suspendScripts();
      } else if (*p == '>') {
        s.resumeScripts();
      } else if (*p == '!') {
        s.cancelLoginScripts();
      } else if (*p == '#') {
        s.clearScripts();
      } else {
        s.receive(std::string(1, *p));
      }
    }
    EXPECT_EQ(s.sent, c.sent);
    EXPECT_EQ(s.logins, c.logins);
    EXPECT_EQ(s.scriptsActive, c.active);
  }
}

// A run asked for inside a pause (a tick, a command) does not send the
// paused script a second time; the prompt received meanwhile is answered,
// and the login ends once when both one-shot scripts are done.
TEST(ScriptsTest, RunServedInAPauseLetsTheOuterRunGoOn) {
  class PausingSession : public RecordingSession {
    void scriptPause() override {
      sent += "|";
      runScripts();
      receive("More");
    }
  };
  PausingSession s;
  s.addScript("[More]x", 1);
  s.addScript("a*b", 1);
  s.runScripts();
  EXPECT_EQ(s.sent, "a|bx");
  EXPECT_EQ(s.logins, 1);
}

// The pause ends when the clock's second changes, serving messages.
TEST(ScriptsTest, PauseServesMessagesUntilTheSecondChanges) {
  static std::atomic<int> second{0};
  time_t (*previous)() = TerminalSession::scriptClock;
  TerminalSession::scriptClock = [] { return static_cast<time_t>(second.load()); };
  RecordingSession s;
  s.addScript("a*b", 1);
  // The message the pause serves moves the clock on.
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR, DWORD) { ++second; });
  s.runScripts();
  KillTimer(nullptr, timer);
  TerminalSession::scriptClock = previous;
  EXPECT_EQ(s.sent, "ab");
  EXPECT_GE(second.load(), 1);
}

TEST(RecentNamesTest, WordsGiveTheNewestName) {
  const std::string longName(296, 'a');
  struct Case {
    std::string received;
    std::string newest;
  };
  const Case cases[] = {
      {"see file readme.txt. ", "readme.txt"},
      {"C:\\DOC\\MANUAL.TXT\r\n", "MANUAL.TXT"},
      {"x.y.z ", "x.y"},
      {"archive.tar.gz ", "archive.tar"},
      {"name.longer ", "name.lon"},
      {"(a&b_c-d.e) ", "a&b_c-d.e)"},
      {"trailing. ", ""},
      {"two..dots ", ""},
      {"no-dot-here ", ""},
      {"\x93\xfa\x96\x7b\x8c\xea"
       "file.lzh ",
       "file.lzh"},
      {"\xb1\xb2\xb3.doc ", "\xb1\xb2\xb3.doc"},
      {"name.\x93\xfa ", ""},
      // A word of 300 bytes: its first 256 are scanned alone.
      {longName + ".txt ", std::string(40, 'a') + ".txt"},
      {std::string(250, 'b') + ".txt" + std::string(46, 'c') + " ", std::string(250, 'b') + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received.substr(0, 40));
    RecordingSession s;
    s.receive(c.received);
    EXPECT_EQ(s.newest(), c.newest);
    EXPECT_EQ(s.recentNameCount(), c.newest.empty() ? 0 : 1);
  }
}

TEST(RecentNamesTest, RingHoldsTheLastTen) {
  RecordingSession s;
  EXPECT_EQ(s.newest(), "");
  for (int k = 1; k <= 12; ++k) s.receive("file" + std::to_string(k) + ".txt ");
  EXPECT_EQ(s.recentNameCount(), 10);
  EXPECT_EQ(s.name(0), "file3.txt");
  EXPECT_EQ(s.name(9), "file12.txt");
  EXPECT_EQ(s.name(10), "");
  EXPECT_EQ(s.newest(), "file12.txt");
  s.clearRecentNames();
  EXPECT_EQ(s.recentNameCount(), 0);
  EXPECT_EQ(s.newest(), "");
  s.receive("again.log ");
  EXPECT_EQ(s.recentNameCount(), 1);
  EXPECT_EQ(s.name(0), "again.log");
}

// ---- A terminal window logged in by a host --------------------------------------

// The host on the far end of the pty: each step sends a prompt, waits
// for the reply that ends in CR and ends the line; everything received is
// kept.
class Host {
 public:
  Host(qor::testing::PtyPair* pty, std::vector<std::string> prompts)
      : pty_(pty), prompts_(std::move(prompts)), thread_([this] { run(); }) {}
  ~Host() {
    stop_ = true;
    thread_.join();
  }
  bool done() const { return done_; }
  std::string received() const { return received_; }

 private:
  void run() {
    for (const std::string& prompt : prompts_) {
      pty_->send(prompt, 5000);
      if (!readLine()) return;
      pty_->send("\n", 5000);
    }
    done_ = true;
  }
  bool readLine() {
    for (;;) {
      if (stop_) return false;
      pollfd p{pty_->master(), POLLIN, 0};
      poll(&p, 1, 50);
      char c;
      while (read(pty_->master(), &c, 1) == 1) {
        received_ += c;
        if (c == '\r') return true;
      }
    }
  }

  qor::testing::PtyPair* pty_;
  std::vector<std::string> prompts_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::string received_;
  std::thread thread_;
};

class ScriptWindowTest : public TerminalTest {};

TEST_F(ScriptWindowTest, HostLoginThenRecurringMorePrompts) {
  struct Case {
    const char* login;
    std::vector<std::string> prompts;
  };
  const Case cases[] = {
      {"[ログイン:]$I*[パスワード:]$P",
       {"ようこそ\r\nログイン: ", "パスワード: ", "-- More --", "-- More --", "-- More --"}},
      {"[login:]$I[word:]$P", {"Welcome\r\nlogin: ", "Password: ", "-- More --", "-- More --"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    Settings.Port[0].LocalEcho = 1;
    NetEntry& entry = sessionRecords[0];
    lstrcpyn(entry.UserID, "guest", sizeof entry.UserID);
    lstrcpyn(entry.Password, "secret", sizeof entry.Password);
    lstrcpyn(entry.AutoLogin, c.login, sizeof entry.AutoLogin);
    lstrcpyn(entry.AutoStr1, "[More --]'", sizeof entry.AutoStr1);
    lstrcpyn(entry.AutoStr2, "", sizeof entry.AutoStr2);
    lstrcpyn(entry.AutoStr3, "[never]x", sizeof entry.AutoStr3);
    TerminalWindow* w = open(1);
    ASSERT_NE(w, nullptr);
    SendMessage(w->window(), WM_COMMAND, CMD_ONLINE, 0);
    EXPECT_EQ(w->activity.autoLogin, 1);
    EXPECT_EQ(w->loginScriptActive(), 1);
    {
      Host host(pty, c.prompts);
      EXPECT_TRUE(pumpUntil([&] { return host.done(); }));
      const size_t mores = c.prompts.size() - 2;
      EXPECT_EQ(host.received(), "guest\rsecret\r" + std::string(mores, '\r'));
    }
    // The login has ended: its repeating scripts run, A is off.
    EXPECT_EQ(w->activity.autoLogin, 0);
    EXPECT_EQ(w->loginScriptActive(), 0);
    EXPECT_EQ(w->scriptsActive, 2);
    // The user id shows with the local echo; the password does not.
    std::string screen;
    for (int r = 0; r < 8; ++r) screen += row(w, r) + "\n";
    EXPECT_NE(screen.find("guest"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    // Going offline ends the scripts.
    SendMessage(w->window(), WM_COMMAND, CMD_OFFLINE, 0);
    EXPECT_EQ(w->scriptsActive, 0);
    DestroyWindow(w->window());
    TearDown();
    SetUp();
  }
}

// The suspend and resume commands; the file names caught from the line
// reach the requests, the send commands and the popup.
TEST_F(ScriptWindowTest, CommandsReachTheScriptsAndTheCaughtNames) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  w->addScript("[More]'", 0);
  w->runScripts();
  SendMessage(w->window(), WM_COMMAND, CMD_SCRIPTS_SUSPEND, 0);
  EXPECT_EQ(w->scriptsSuspended, 1);
  SendMessage(w->window(), WM_COMMAND, CMD_SCRIPTS_RESUME, 0);
  EXPECT_EQ(w->scriptsSuspended, 0);

  const std::string names = "get first.lzh second.zip " + std::string(200, 'n') + ".txt\r\n";
  pty->send(names, 2000);
  ASSERT_TRUE(pumpUntil([&] { return w->recentNameCount() == 3; }));
  // The newest name, bounded by the request's buffer.
  char text[kRequestTextBytes + 8];
  std::memset(text, 'Z', sizeof text);
  SendMessage(w->window(), WM_COMMAND, CMD_GET_RECENT_FILE_NAME, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(kRequestTextBytes - 1));
  EXPECT_EQ(text[kRequestTextBytes], 'Z');
  EXPECT_EQ(std::string(text, 4), "nnnn");

  // The popup of the names, oldest first; the second one chosen is typed.
  static HWND shown = nullptr;
  shown = nullptr;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) {
    if (shown != nullptr) return;
    EnumWindows(
        [](HWND hwnd, LPARAM) {
          char name[64] = "";
          GetClassName(hwnd, name, sizeof name);
          if (std::string(name) == "QorMenuPopup" && IsWindowVisible(hwnd)) shown = hwnd;
          return TRUE;
        },
        0);
    if (shown == nullptr) return;
    if (const char* dir = std::getenv("QOR_TEST_PNG_DIR")) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string name =
          std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
      EXPECT_TRUE(SaveWindowImage(shown, name)) << name;
    }
    EndMenu();
  });
  SendMessage(w->window(), WM_COMMAND, CMD_RECENT_FILE_NAME_MENU, 0);
  KillTimer(nullptr, timer);
  EXPECT_NE(shown, nullptr);
  SendMessage(w->window(), WM_COMMAND, SEND_RECENT_NAME_FIRST + 1, 0);
  std::string sent;
  EXPECT_TRUE(pumpUntil([&] {
    sent += pty->receive(64, 1);
    return sent.find("second.zip") != std::string::npos;
  })) << sent;

  SendMessage(w->window(), WM_COMMAND, CMD_CLEAR_RECENT_FILE_NAMES, 0);
  EXPECT_EQ(w->recentNameCount(), 0);
  SendMessage(w->window(), WM_COMMAND, CMD_GET_RECENT_FILE_NAME, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "");
}

// A close that comes during a script's pause waits for the pause to end:
// the script goes on, then the window closes.
TEST_F(ScriptWindowTest, CloseInAPauseWaitsForIt) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  const HWND hwnd = w->window();
  static std::atomic<int> second{0};
  time_t (*previous)() = TerminalSession::scriptClock;
  TerminalSession::scriptClock = [] { return static_cast<time_t>(second.load()); };
  // A window whose message moves the clock on: queued behind the close, it
  // ends the pause once the close has been served in it.
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_USER) {
      ++second;
      return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
  };
  wc.lpszClassName = "QorScriptClockTick";
  RegisterClass(&wc);
  HWND tick = CreateWindowEx(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(tick, nullptr);
  w->addScript("a*b", 1);
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  PostMessage(tick, WM_USER, 0, 0);
  w->runScripts();
  DestroyWindow(tick);
  TerminalSession::scriptClock = previous;
  EXPECT_GE(second.load(), 1);
  ASSERT_TRUE(IsWindow(hwnd));
  std::string sent;
  EXPECT_TRUE(pumpUntil([&] {
    sent += pty->receive(8, 1);
    return !IsWindow(hwnd) && sent.size() >= 2;
  })) << sent;
  EXPECT_EQ(sent, "ab");
}

}  // namespace
}  // namespace termtest
