// The program itself, started headless with its own home folder and
// registry store.  Its test variant's first terminal window is a telnet
// session to the system's telnet server on loopback, and the server's
// login prompt shows in the screen's cells (written out through the test
// variant's dump hook); the shipping program has no such hook.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "escape.h"
#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/loopback.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace {

constexpr const char* kTelnetd = "/usr/sbin/telnetd";

// A child process that is always ended and reaped.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The server on one accepted connection, as inetd hands it.
pid_t startTelnetd(int connection) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(connection, 0);
  dup2(connection, 1);
  if (devNull >= 0) dup2(devNull, 2);
  execl(kTelnetd, "telnetd", "-h", static_cast<char*>(nullptr));
  _exit(127);
}

// Stores a DWORD value in the registry store the program will read.
void storeValue(const char* key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                           &disposition),
            ERROR_SUCCESS);
  RegSetValueEx(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
  RegFlushKey(HKEY_CURRENT_USER);
}

void storeStartupPort(DWORD session) {
  storeValue("Software\\Olvento\\Terminal\\Startup", "Port", session);
}

// Starts the program (outside the install folder, it is told where that
// is) with its home folder, instance folder and headless display, and the
// further variables of the test.
pid_t startProgram(const char* program, const std::string& home, const std::string& run,
                   const std::vector<std::pair<std::string, std::string>>& variables) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("QOR_BIN_DIR", QOR_BIN_DIR, 1);
  setenv("QORDIR", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
  execl(program, "QORWin32", static_cast<char*>(nullptr));
  _exit(127);
}

// Whether `line` is a status line "status rx=N tx=N lamps=BBBB
// clock=HH:MM:SS activity=LETTERS"; its receive rate into *rx.
bool statusForm(const std::string& line, unsigned long* rx) {
  unsigned long in = 0, out = 0;
  char lamps[5] = "", hours[3] = "", minutes[3] = "", seconds[3] = "";
  int end = -1;
  if (std::sscanf(line.c_str(),
                  "status rx=%lu tx=%lu lamps=%4[01] clock=%2[0-9]:%2[0-9]:%2[0-9] activity=%n",
                  &in, &out, lamps, hours, minutes, seconds, &end) != 6 ||
      end < 0) {
    return false;
  }
  if (std::strlen(lamps) != 4 || std::strlen(hours) != 2 || std::strlen(minutes) != 2 ||
      std::strlen(seconds) != 2 || line.compare(0, 10, "status rx=") != 0 || line[10] == ' ') {
    return false;
  }
  if (line.find_first_not_of("ABDLM", static_cast<size_t>(end)) != std::string::npos) return false;
  if (rx != nullptr) *rx = in;
  return true;
}

// How many cursor position reports "ESC [ rows ; columns R" the text holds.
size_t positionAnswers(const std::string& line) {
  size_t count = 0;
  for (size_t at = line.find("\033["); at != std::string::npos; at = line.find("\033[", at + 1)) {
    const size_t end = line.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && line[end] == 'R') ++count;
  }
  return count;
}

TEST(TerminalProgram, TelnetSessionShowsTheLoginPrompt) {
  if (access(kTelnetd, X_OK) != 0 || access("/bin/login", X_OK) != 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: inetutils-telnetd (/usr/sbin/telnetd) or /bin/login missing";
  }
  qor::testing::TimeLimit limit(180000);
  qor::testing::TempFolder home("qorprogram");
  ASSERT_TRUE(home.ok());
  const std::string registry = home / "registry";
  const std::string run = home / "run";
  const std::string dump = home / "screen.txt";
  mkdir(run.c_str(), 0700);
  setenv("QOR_REGISTRY_FILE", registry.c_str(), 1);
  // The first network session (the core's default: five serial ports).
  storeStartupPort(6);

  uint16_t tcpPort = 0;
  const int listener = qor::testing::listenLoopback(4, &tcpPort);
  ASSERT_GE(listener, 0);
  Child program;
  program.pid = startProgram(
      QOR_WIN32_TEST_PROGRAM, home.path(), run,
      {{"QOR_TERMINAL_CALL", "127.0.0.1 " + std::to_string(tcpPort)}, {"QOR_TERMINAL_DUMP", dump}});
  const int connection = qor::testing::acceptWithin(listener, 60000);
  qor::testing::closeFd(listener);
  ASSERT_GE(connection, 0) << "the program did not connect";
  Child server;
  server.pid = startTelnetd(connection);
  qor::testing::closeFd(connection);

  std::string screen;
  const long long deadline = qor::testing::monotonicMs() + 60000;
  while (qor::testing::monotonicMs() < deadline) {
    screen = qor::testing::contentsOf(dump);
    if (screen.find("login:") != std::string::npos) break;
    usleep(50 * 1000);
  }
  EXPECT_NE(screen.find("login:"), std::string::npos) << "screen:\n" << screen;
  EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended early";
}

// Only the test variant writes the screen out: the shipping program, told
// the same, writes nothing.  Each program's first window is a serial
// session on a pty; a status request after the text is answered once the
// text has been through the receive path, and a second one once the
// batch after it (and so any dump of the first) is done.
TEST(TerminalProgram, OnlyTheTestVariantDumpsTheScreen) {
  struct Case {
    const char* program;
    bool dumps;
  };
  const Case cases[] = {{QOR_WIN32_TEST_PROGRAM, true}, {QOR_WIN32_PROGRAM, false}};
  qor::testing::TimeLimit limit(280000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    qor::testing::TempFolder home("qorprogram");
    ASSERT_TRUE(home.ok());
    const std::string run = home / "run";
    const std::string dump = home / "screen.txt";
    mkdir(run.c_str(), 0700);
    setenv("QOR_REGISTRY_FILE", (home / "registry").c_str(), 1);
    storeStartupPort(1);
    storeValue("Software\\Olvento\\Terminal\\Port1", "Escape", ESCAPE_TYPE_VT100);
    qor::testing::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    pty.makeSlaveRaw();

    Child program;
    program.pid = startProgram(c.program, home.path(), run,
                               {{"QOR_COM1", pty.name()}, {"QOR_TERMINAL_DUMP", dump}});
    // Each request is answered "ESC [ rows ; columns R"; one sent before
    // the port opened may be lost, so it is sent again while unanswered.
    std::string line;
    auto answers = [&] { return positionAnswers(line); };
    auto ask = [&](const std::string& text, size_t wanted) {
      const long long deadline = qor::testing::monotonicMs() + 60000;
      while (qor::testing::monotonicMs() < deadline) {
        pty.send(text + "\033[6n", 2000);
        const long long resend = qor::testing::monotonicMs() + 5000;
        while (answers() < wanted && qor::testing::monotonicMs() < resend) {
          line += pty.receive(64, 200);
        }
        if (answers() >= wanted) return true;
      }
      return false;
    };
    ASSERT_TRUE(ask("hello\r\n", 1)) << "the program did not answer";
    ASSERT_TRUE(ask("world\r\n", answers() + 1)) << "the program did not answer again";
    EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended early";
    if (c.dumps) {
      // The batch with the first request was done before the second was read.
      EXPECT_NE(qor::testing::contentsOf(dump).find("hello"), std::string::npos);
    } else {
      EXPECT_NE(access(dump.c_str(), F_OK), 0) << "the shipping program wrote " << dump;
      EXPECT_NE(access((dump + ".new").c_str(), F_OK), 0);
    }
  }
}

// The status bar of the test variant's first window: after the screen's
// rows the dump holds its line, written at every tick of the bar; bytes
// from the host show as a receive rate.
TEST(TerminalProgram, StatusLineFollowsTheBar) {
  qor::testing::TimeLimit limit(180000);
  qor::testing::TempFolder home("qorprogram");
  ASSERT_TRUE(home.ok());
  const std::string run = home / "run";
  const std::string dump = home / "screen.txt";
  mkdir(run.c_str(), 0700);
  setenv("QOR_REGISTRY_FILE", (home / "registry").c_str(), 1);
  storeStartupPort(1);
  qor::testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.makeSlaveRaw();
  Child program;
  program.pid = startProgram(QOR_WIN32_TEST_PROGRAM, home.path(), run,
                             {{"QOR_COM1", pty.name()}, {"QOR_TERMINAL_DUMP", dump}});
  const std::string block(2000, 'x');
  std::string last;
  unsigned long rate = 0;
  const long long deadline = qor::testing::monotonicMs() + 90000;
  while (rate == 0 && qor::testing::monotonicMs() < deadline) {
    // Bytes keep coming until a sample has seen them.
    pty.send(block + "\r\n", 2000);
    const long long next = qor::testing::monotonicMs() + 500;
    while (qor::testing::monotonicMs() < next) {
      std::istringstream lines(qor::testing::contentsOf(dump));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("status ", 0) != 0) continue;
        last = line;
        statusForm(line, &rate);
      }
      if (rate != 0) break;
      usleep(50 * 1000);
    }
  }
  EXPECT_TRUE(statusForm(last, nullptr)) << "last status line: " << last;
  EXPECT_GT(rate, 0u) << "last status line: " << last;
  EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended early";
}

// Runs a command line through the shell; whether it exited with 0.
bool runs(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// SIGTERM and SIGHUP end the program as the desktop's end does: its
// terminal window closes and saves the backlog.  The program starts with a
// backlog file of its own (longer than one batch of the loader), the host
// writes lines (TABs, Shift-JIS, a line longer than the screen) and asks
// for the screen's size; once that is answered the text has passed the
// receive path.  The file written at the end is the one qorbacklog makes
// of the same file and text with the same number of lines kept, written
// afresh with mode 0600, with no temporary file left beside it.
TEST(TerminalProgram, EndingBySignalSavesTheBacklog) {
  struct Case {
    const char* name;
    int signal;
    int keep;  // Backlog\Save; 0: the default (400)
  };
  const Case cases[] = {{"SIGTERM, the default kept", SIGTERM, 0},
                        {"SIGHUP, 150 kept", SIGHUP, 150}};
  qor::testing::TimeLimit limit(280000);
  std::string old;
  for (int n = 0; n < 300; ++n) {
    old += "old " + std::to_string(n) + (n % 3 == 0 ? "\t日本語のテキスト\r\n" : " ascii\r\n");
  }
  std::string host;
  for (int n = 0; n < 120; ++n) {
    host += "host " + std::to_string(n) + (n % 2 == 0 ? "\tｶﾀｶﾅと漢字\tend\r\n" : " text\r\n");
  }
  host += std::string(100, 'w') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::testing::TempFolder home("qorprogram");
    ASSERT_TRUE(home.ok());
    const std::string run = home / "run";
    const std::string backlog = home / "QOR.BG";
    mkdir(run.c_str(), 0700);
    setenv("QOR_REGISTRY_FILE", (home / "registry").c_str(), 1);
    storeStartupPort(1);
    storeValue("Software\\Olvento\\Terminal\\Port1", "Escape", ESCAPE_TYPE_VT100);
    if (c.keep != 0) storeValue("Software\\Olvento\\Terminal\\Backlog", "Save", c.keep);
    for (const auto& [path, text] : {std::pair{backlog, old}, std::pair{home / "old.bg", old},
                                     std::pair{home / "host.txt", host}}) {
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr) << path;
      ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
      std::fclose(file);
    }
    chmod(backlog.c_str(), 0644);
    qor::testing::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    pty.makeSlaveRaw();

    // Under the leak checker, the caches the display's libraries keep for
    // the whole process are not the program's leaks (its exit status
    // counts here).
    const std::string suppressions = home / "lsan.supp";
    {
      FILE* file = std::fopen(suppressions.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(
          "leak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libfontconfig.so\nleak:libfreetype.so\n"
          "leak:libglib-2.0.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n",
          file);
      std::fclose(file);
    }
    Child program;
    program.pid =
        startProgram(QOR_WIN32_PROGRAM, home.path(), run,
                     {{"QOR_COM1", pty.name()}, {"LSAN_OPTIONS", "suppressions=" + suppressions}});
    // The port's opening drops what came before it: a request is sent again
    // while unanswered.  The text goes once, when the port is known open,
    // with a request after it whose answer comes once the text is through.
    std::string line;
    const long long deadline = qor::testing::monotonicMs() + 60000;
    while (positionAnswers(line) == 0 && qor::testing::monotonicMs() < deadline) {
      pty.send("\033[6n", 2000);
      const long long resend = qor::testing::monotonicMs() + 10000;
      while (positionAnswers(line) == 0 && qor::testing::monotonicMs() < resend) {
        line += pty.receive(64, 200);
      }
    }
    const size_t opened = positionAnswers(line);
    ASSERT_GE(opened, 1u) << "the program did not answer";
    ASSERT_EQ(pty.send(host + "\033[6n", 20000), host.size() + 4);
    const long long textDeadline = qor::testing::monotonicMs() + 60000;
    while (positionAnswers(line) <= opened && qor::testing::monotonicMs() < textDeadline) {
      line += pty.receive(64, 1000);
    }
    ASSERT_GT(positionAnswers(line), opened) << "the text was not taken";

    ASSERT_EQ(kill(program.pid, c.signal), 0);
    int status = -1;
    ASSERT_EQ(waitpid(program.pid, &status, 0), program.pid);
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const std::string expected = home / "expected.bg";
    ASSERT_TRUE(runs(std::string("'") + QOR_BACKLOG_TOOL + "' --keep " +
                     std::to_string(c.keep != 0 ? c.keep : 400) + " --load '" + (home / "old.bg") +
                     "' --save '" + expected + "' < '" + (home / "host.txt") + "'"));
    const std::string saved = qor::testing::contentsOf(backlog);
    const std::string wanted = qor::testing::contentsOf(expected);
    const auto differ = std::mismatch(saved.begin(), saved.end(), wanted.begin(), wanted.end());
    EXPECT_TRUE(saved == wanted) << "saved " << saved.size() << " bytes, expected " << wanted.size()
                                 << "; they part at byte " << (differ.first - saved.begin()) << ": "
                                 << saved.substr(static_cast<size_t>(differ.first - saved.begin()),
                                                 40);
    EXPECT_NE(saved.find("host 119 text\r\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(backlog.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
      EXPECT_EQ(entry.path().filename().string().rfind("QOR.BG.", 0), std::string::npos)
          << "a temporary file was left: " << entry.path();
    }
  }
}

}  // namespace
