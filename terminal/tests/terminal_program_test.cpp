// The program itself, started headless with its own home folder and
// registry store: its first terminal window is a telnet session to the
// system's telnet server on loopback, and the server's login prompt shows
// in the screen's cells (written out through the program's dump hook).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/loopback.h"
#include "testsupport/temp_folder.h"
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

// Stores Startup\Port in the registry store the program will read.
void storeStartupPort(DWORD session) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Startup", 0, nullptr,
                           0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegSetValueEx(key, "Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&session),
                sizeof session);
  RegCloseKey(key);
  RegFlushKey(HKEY_CURRENT_USER);
}

TEST(TerminalProgram, TelnetSessionShowsTheLoginPrompt) {
  if (access(kTelnetd, X_OK) != 0 || access("/bin/login", X_OK) != 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: inetutils-telnetd (/usr/sbin/telnetd) or /bin/login missing";
  }
  alarm(60);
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
  program.pid = fork();
  if (program.pid == 0) {
    setenv("QORDIR", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QOR_TERMINAL_CALL", ("127.0.0.1 " + std::to_string(tcpPort)).c_str(), 1);
    setenv("QOR_TERMINAL_DUMP", dump.c_str(), 1);
    execl(QOR_WIN32_PROGRAM, "QORWin32", static_cast<char*>(nullptr));
    _exit(127);
  }
  const int connection = qor::testing::acceptWithin(listener, 20000);
  qor::testing::closeFd(listener);
  ASSERT_GE(connection, 0) << "the program did not connect";
  Child server;
  server.pid = startTelnetd(connection);
  qor::testing::closeFd(connection);

  std::string screen;
  const long long deadline = qor::testing::monotonicMs() + 20000;
  while (qor::testing::monotonicMs() < deadline) {
    screen = qor::testing::contentsOf(dump);
    if (screen.find("login:") != std::string::npos) break;
    usleep(50 * 1000);
  }
  EXPECT_NE(screen.find("login:"), std::string::npos) << "screen:\n" << screen;
  EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended early";
  alarm(0);
}

}  // namespace
