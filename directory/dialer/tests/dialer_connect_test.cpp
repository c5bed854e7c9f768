// The modem's CONNECT and the host's first prompt in one read of the line:
// what the dialler does at the connect (the entry's capture log started,
// the session online with its login script) holds from the next byte, so
// the script answers the prompt and the log holds the text after CONNECT.
// The test plays the modem on a pty and lets the window read only once the
// whole answer waits on the line.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "core.h"
#include "dialer_test_support.h"
#include "shell/core_driver.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/capture_log.h"
#include "terminal/commands.h"

namespace dialtest {
namespace {

class DialerConnectTest : public DialerTest {
 protected:
  void SetUp() override {
    DialerTest::SetUp();
    if (HasFatalFailure()) return;
    terminalServices.captureLog = makeSessionCaptureLog;
    logFolder_ = *folder_ / "logs";
    mkdir(logFolder_.c_str(), 0700);
    copyBounded(Settings.Directory.Log, (logFolder_ + "/").c_str(), sizeof Settings.Directory.Log);
    Settings.Buffers.Log = 4096;
    Settings.FileName.OnCDLog[0] = '\0';
    Settings.Modems.Init[0][0] = '\0';  // the dial goes out at once
  }
  void TearDown() override {
    DialerTest::TearDown();
    terminalServices.captureLog = nullptr;
  }

  // What the window sent to the line, read until `until` is in it.
  bool lineHas(qor::testing::PtyPair* pty, std::string* sent, const std::string& until) {
    return pumpUntil([&] {
      char buffer[256];
      const ssize_t n = read(pty->master(), buffer, sizeof buffer);
      if (n > 0) sent->append(buffer, static_cast<size_t>(n));
      return sent->find(until) != std::string::npos;
    });
  }

  // Waits, without handling a message, until `count` bytes wait for the
  // window on the line.
  static bool waitingOnLine(qor::testing::PtyPair* pty, size_t count) {
    for (;;) {
      int waiting = 0;
      if (ioctl(pty->slave(), FIONREAD, &waiting) != 0) return false;
      if (static_cast<size_t>(waiting) >= count) return true;
      pollfd p{pty->slave(), POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      if (waiting > 0) sched_yield();
    }
  }

  std::string logFolder_;
};

TEST_F(DialerConnectTest, APromptInTheReadOfTheConnectIsAnsweredAndLogged) {
  const struct {
    const char* name;
    std::string answer;  // the modem's answer and the host's text
    int escapeCut;
    std::string logged;
  } cases[] = {
      {"plain prompt", "CONNECT 9600\r\nlogin: ", 0, "\nlogin: "},
      {"plain prompt, escape cut", "CONNECT 9600\r\nlogin: ", 1, "\nlogin: "},
      {"a sequence before the prompt", "CONNECT 9600\r\n\x1b[0mlogin: ", 0, "\n\x1b[0mlogin: "},
      {"a sequence before the prompt, escape cut", "CONNECT 9600\r\n\x1b[0mlogin: ", 1,
       "\nlogin: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.Startup.EscapeCut = c.escapeCut;
    qor::testing::PtyPair* pty = ptyFor(1);
    ASSERT_NE(pty, nullptr);
    w_ = open(1);
    ASSERT_NE(w_, nullptr);
    EntryRow host("Host", "1");
    host.autoLogin = "[login: ]guest'";
    host.log = "connect" + std::to_string(++n) + ".log";
    ASSERT_NE(dial({host}), nullptr);
    ASSERT_TRUE(drive([&] { return live() != nullptr && live()->waitMode() == DIAL_WAIT_ANSWER; }));
    std::string sent;
    ASSERT_TRUE(lineHas(pty, &sent, "ATD1\r")) << sent;
    sent.clear();
    // The modem's answer and the host's prompt come in one read.
    ASSERT_EQ(pty->send(c.answer, 10000), c.answer.size());
    ASSERT_TRUE(waitingOnLine(pty, c.answer.size()));
    EXPECT_TRUE(lineHas(pty, &sent, "guest\r")) << "the login script sent: " << sent;
    EXPECT_TRUE(w_->online);
    EXPECT_EQ(w_->dialerWindow, nullptr);  // the dial has ended
    SendMessage(w_->window(), WM_COMMAND, CMD_LOG_STOP, 0);
    std::ifstream file(logFolder_ + "/" + host.log, std::ios::binary);
    const std::string logged{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(logged, c.logged);
    endSession();
  }
}

}  // namespace
}  // namespace dialtest
