// qormodem through its pty slave, as a terminal uses it: command echo and
// results, registers, scripted dials, the data path and its escape, the
// hang-up.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem_process.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"

namespace {

using qor::testing::ModemProcess;

class QormodemTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& arguments) {
    modem_ = std::make_unique<ModemProcess>(QORMODEM_PATH, folder_ / "log", arguments);
    ASSERT_TRUE(modem_->ok());
    fd_ = open(modem_->slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the modem sent until it contains `until` (or the line hung up).
  std::string readUntil(const std::string& until) {
    while (got_.find(until) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;
      char buffer[512];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        hungUp_ = true;
        break;
      }
      got_.append(buffer, static_cast<size_t>(n));
    }
    std::string all = got_;
    size_t end = all.find(until);
    got_ = end == std::string::npos ? "" : all.substr(end + until.size());
    return end == std::string::npos ? all : all.substr(0, end + until.size());
  }

  qor::testing::TimeLimit limit_{60000};
  qor::testing::TempFolder folder_{"qormodem"};
  std::unique_ptr<ModemProcess> modem_;
  int fd_ = -1;
  std::string got_;
  bool hungUp_ = false;
};

TEST_F(QormodemTest, CommandsAnswerWithEchoAndResultsAsSet) {
  start({});
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
      {"ATS12=10\r", "ATS12=10\r\r\nOK\r\n"},
      {"ATS12?\r", "ATS12?\r\r\n010\r\n\r\nOK\r\n"},
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},
      {"ATV0\r", "0\r"},
      {"XYZ\r", "4\r"},
      {"ATQ1\r", ""},
      {"ATZ\r", "\r\nOK\r\n"},  // echo was off for this line; the reset turns it on
      {"AT\r", "AT\r\r\nOK\r\n"},
  };
  for (const Case& c : cases) {
    send(c.input);
    if (c.expected[0] == '\0') continue;
    EXPECT_EQ(readUntil(c.expected), c.expected) << c.input;
  }
  EXPECT_EQ(modem_->commands(),
            (std::vector<std::string>{"AT", "ATS12?", "ATS12=10", "ATS12?", "ATE0", "ATV0", "XYZ",
                                      "ATQ1", "ATZ", "AT"}));
}

TEST_F(QormodemTest, DialsTakeTheirNumbersScriptInTurn) {
  start({"--dial", "123=BUSY,NO DIALTONE,NO ANSWER,CONNECT 9600", "--dial", "*=ERROR", "--reply",
         "ERROR,OK"});
  const std::pair<const char*, const char*> steps[] = {
      {"ATZ\r", "ERROR"},
      {"AT\r", "OK"},
      {"AT\r", "OK"},
      {"ATDT123\r", "BUSY"},
      {"ATD5\r", "ERROR"},
      {"ATD123\r", "NO DIALTONE"},
      {"ATDP123\r", "NO ANSWER"},
      {"ATD123\r", "CONNECT 9600"},
  };
  for (const auto& [input, answer] : steps) {
    send(input);
    EXPECT_NE(readUntil(std::string("\r\n") + answer + "\r\n").find(answer), std::string::npos)
        << input;
  }
  // Online: the echo host sends the bytes back unchanged.
  const std::string data("\x00\x01\xff+ab\r\n", 8);
  send(data);
  EXPECT_EQ(readUntil(data), data);
}

TEST_F(QormodemTest, EscapeAfterTheGuardTimeThenHangUpClosesTheLine) {
  start({"--dial", "*=CONNECT"});
  send("ATS12=5\r");  // a guard time of 100 ms
  readUntil("OK\r\n");
  send("ATD1\r");
  readUntil("CONNECT\r\n");
  // Pluses inside data are data.
  send("a+++b");
  EXPECT_EQ(readUntil("a+++b"), "a+++b");
  // The guard time is the modem's; the test waits for the OK it sends.
  usleep(150000);
  send("+++");
  EXPECT_EQ(readUntil("\r\nOK\r\n"), "\r\nOK\r\n");
  send("ATO\r");
  readUntil("CONNECT\r\n");
  send("x");
  EXPECT_EQ(readUntil("x"), "x");
  usleep(150000);
  send("+++");
  readUntil("\r\nOK\r\n");
  send("ATH\r");
  readUntil("never");
  EXPECT_TRUE(hungUp_);
  int status = -1;
  while (!modem_->ended(&status)) usleep(1000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(modem_->commands(true),
            (std::vector<std::string>{"ATS12=5", "ATD1", "# connected 1", "# escape", "ATO",
                                      "# escape", "ATH", "# hang-up"}));
}

TEST_F(QormodemTest, AProgramAsTheHostEndsTheCallWhenItEnds) {
  start({"--host", "exec", "--", "/bin/sh", "-c", "read x; echo got $x"});
  send("ATD7\r");
  readUntil("CONNECT\r\n");
  send("hello\n");
  EXPECT_EQ(readUntil("got hello\n"), "got hello\n");
  const std::string end = readUntil("NO CARRIER\r\n");
  EXPECT_NE(end.find("NO CARRIER"), std::string::npos) << end << hungUp_ << got_;
  readUntil("never");
  EXPECT_TRUE(hungUp_);
}

TEST_F(QormodemTest, BadArgumentsEndWithTwo) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--dial", "1=HELLO"},
                                        {"--reply", ""},
                                        {"--host", "exec"},
                                        {"--frob"}}) {
    std::string command = std::string(QORMODEM_PATH);
    for (auto& a : args) command += " '" + a + "'";
    EXPECT_EQ(WEXITSTATUS(system((command + " 2>/dev/null").c_str())), 2) << command;
  }
}

}  // namespace

namespace {

// With --stay a hang-up by command leaves the modem on hook, ready for the
// next call; a dial ending in ';' stays in command mode.
TEST_F(QormodemTest, StayKeepsTheLineAfterAHangUpAndSemicolonDialsStayInCommands) {
  start({"--stay"});
  send("ATS12=5\r");  // a guard time of 100 ms
  readUntil("OK\r\n");
  send("ATDT1\r");
  EXPECT_NE(readUntil("CONNECT\r\n").find("CONNECT"), std::string::npos);
  usleep(150000);  // the guard time is the modem's to measure
  send("+++");
  EXPECT_NE(readUntil("OK\r\n").find("OK"), std::string::npos);
  send("ATDT#5;\r");
  EXPECT_NE(readUntil("OK\r\n").find("ATDT#5;"), std::string::npos);
  send("ATH\r");
  EXPECT_NE(readUntil("OK\r\n").find("ATH"), std::string::npos);
  send("AT\r");
  EXPECT_NE(readUntil("OK\r\n").find("AT\r"), std::string::npos);
  EXPECT_FALSE(hungUp_);
  EXPECT_FALSE(modem_->ended());
}

}  // namespace
