// qorterm against a pty standing for COM1: scripts of keys, typing,
// commands and waits, the far end's bytes, the printed screen and state,
// and the exit status of bad lines, waits that run out and a window that
// does not open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"

namespace {

class QortermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    mkdir((folder_ / "run").c_str(), 0700);
    ASSERT_TRUE(pty_.ok());
    pty_.makeSlaveRaw();
  }
  // Starts qorterm on the pty (or on `port`) with its output in files.
  void start(const std::string& port = "") {
    const std::string command =
        "QORDIR='" + folder_.path() + "' QOR_REGISTRY_FILE='" + (folder_ / "registry") +
        "' XDG_RUNTIME_DIR='" + (folder_ / "run") + "' QT_QPA_PLATFORM=offscreen QOR_COM1='" +
        (port.empty() ? pty_.name() : port) + "' '" QORTERM_PROGRAM "' > '" + (folder_ / "out") +
        "' 2> '" + (folder_ / "err") + "'";
    pipe_ = popen(command.c_str(), "w");
    ASSERT_NE(pipe_, nullptr);
  }
  void say(const std::string& lines) {
    std::fputs(lines.c_str(), pipe_);
    std::fflush(pipe_);
  }
  // Ends the input; the exit status.
  int finish() {
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs a whole script; the exit status.
  int run(const std::string& script, const std::string& port = "") {
    start(port);
    say(script);
    return finish();
  }

  qor::testing::TempFolder folder_{"qorterm"};
  qor::testing::PtyPair pty_;
  FILE* pipe_ = nullptr;
};

TEST_F(QortermTest, KeysTypingCommandsScreenAndState) {
  start();
  say("type ls\nkey Enter\nkey Tab\nkey BackSpace\nkey Ctrl+C\nkey Up\nkey Space\n");
  EXPECT_EQ(pty_.receive(7, 60000), "ls\r\t\b\x03 ");
  say("command 0x0A02 \"abc\"\ncommand 2565 13\n");
  EXPECT_EQ(pty_.receive(4, 60000), "abc\r");
  pty_.send("\x83\x8d\x83\x4f\x83\x43\x83\x93: ", 2000);  // ログイン in Shift-JIS
  say("until ログイン: 60\nscreen\nstate\ncommand 0x0509 ?\ncommand 0x0553\ncommand 0x0552\n");
  say("entry Name=テスト\nentry FixedLine=20\nwait 10\n");
  EXPECT_EQ(finish(), 0) << file("err");
  EXPECT_EQ(file("out"),
            "= 0\n= 0\nログイン:\nonline=0 activity=- bits=0x00\n= 0 \"\"\n= 0\n= 0\n");
}

TEST_F(QortermTest, BadLinesWaitsThatRunOutAndMissingPorts) {
  struct Case {
    const char* name;
    std::string script;
    std::string port;
    int status;
  };
  const Case cases[] = {
      {"empty input", "", "", 0},
      {"comments and blank lines", "# a comment\n\n  \n", "", 0},
      {"unknown verb", "bogus\n", "", 2},
      {"unknown key", "key Ctrl+NoSuchKey\n", "", 2},
      {"bad wait", "wait soon\n", "", 2},
      {"bad command id", "command zz\n", "", 2},
      {"bad command argument", "command 1280 \"open\n", "", 2},
      {"unknown entry field", "entry Phone=1\n", "", 2},
      {"until without seconds", "until text\n", "", 2},
      {"screen with words", "screen now\n", "", 2},
      {"until that runs out", "until never-shown 0\n", "", 1},
      {"a line after a bad one does not run", "bogus\nuntil never-shown 0\n", "", 2},
      {"a port that does not open", "state\n", "/nonexistent/tty", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.script, c.port), c.status) << file("err");
  }
}

}  // namespace
