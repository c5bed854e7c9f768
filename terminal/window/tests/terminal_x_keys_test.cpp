// Real X key events: the terminal window on a private Xvfb display, keys
// typed with xdotool (through the X server's test extension), and the
// bytes the far end of the pty reads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shell/framework.h"
#include "shell/key_assignments.h"
#include "terminal_test_support.h"
#include "testsupport/programs.h"

extern char** environ;

namespace termtest {
namespace {

// An Xvfb server on a display number it chooses itself.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"),
                    const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"),
                    const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),
                    const_cast<char*>("-screen"),
                    const_cast<char*>("0"),
                    const_cast<char*>("1024x768x24"),
                    nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes its display number once it is ready.
    pollfd ready{fds[0], POLLIN, 0};
    char number[16] = "";
    if (pid_ > 0 && poll(&ready, 1, 20000) == 1) {
      const ssize_t n = read(fds[0], number, sizeof number - 1);
      if (n > 0) display_ = ":" + std::to_string(std::atoi(number));
    }
    close(fds[0]);
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class XKeysTest : public TerminalTest {
 protected:
  void SetUp() override {
    if (!qor::testing::haveProgram("Xvfb") || !qor::testing::haveProgram("xdotool")) {
      GTEST_SKIP() << "SKIPPED LOUDLY: Xvfb or xdotool (Debian xvfb, xdotool) is not installed";
    }
    server_ = std::make_unique<XServer>();
    if (server_->display().empty()) GTEST_SKIP() << "SKIPPED LOUDLY: Xvfb did not start";
    // The toolkit starts with the first window, on this display.
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    TerminalTest::SetUp();
    setDefaultKeyAssignments(keyAssignments);  // as start-up loads it
  }
  void TearDown() override {
    if (server_ != nullptr && !server_->display().empty()) TerminalTest::TearDown();
  }
  // Handles messages, waiting on the queue and the display, until done()
  // holds or limitMs pass.
  template <typename Done>
  bool pumpDisplayUntil(Done done, int limitMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (static_cast<int>(GetTickCount() - start) > limitMs) return false;
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        if (translateWindowAccelerator(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }
  int xdotool(const std::string& arguments) {
    return std::system(("DISPLAY=" + server_->display() + " xdotool " + arguments).c_str());
  }
  std::unique_ptr<XServer> server_;
};

TEST_F(XKeysTest, EnterTabBackSpaceAndCtrlCReachTheFarEnd) {
  qor::testing::PtyPair* pty = ptyFor(1);
  ASSERT_NE(pty, nullptr);
  TerminalWindow* w = open(1);
  ASSERT_NE(w, nullptr);
  char title[80] = "";
  GetWindowText(w->window(), title, sizeof title);
  // The window is mapped once the toolkit has shown it.
  std::string id;
  ASSERT_TRUE(pumpDisplayUntil(
      [&] {
        FILE* p = popen(
            ("DISPLAY=" + server_->display() + " xdotool search --name '" + title + "' 2>/dev/null")
                .c_str(),
            "r");
        char line[64] = "";
        if (p != nullptr) {
          if (std::fgets(line, sizeof line, p) == nullptr) line[0] = '\0';
          pclose(p);
        }
        id = std::string(line).substr(0, std::string(line).find('\n'));
        return !id.empty();
      },
      20000))
      << "the window never appeared on the display";
  ASSERT_EQ(xdotool("windowfocus --sync " + id), 0);
  ASSERT_TRUE(pumpDisplayUntil([&] { return GetFocus() == w->window(); }, 10000))
      << "the window never took the keyboard focus";
  struct Case {
    const char* keys;
    std::string bytes;
  };
  const Case cases[] = {
      {"Return", "\r"}, {"Tab", "\t"}, {"BackSpace", "\b"}, {"ctrl+c", "\x03"}, {"a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(xdotool(std::string("key ") + c.keys), 0);
    std::string got;
    pumpDisplayUntil(
        [&] {
          got += pty->receive(1, 1);
          return got.size() >= c.bytes.size();
        },
        10000);
    EXPECT_EQ(got, c.bytes);
  }
}

}  // namespace
}  // namespace termtest
