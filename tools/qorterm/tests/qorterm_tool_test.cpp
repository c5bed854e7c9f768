// qorterm against a pty standing for COM1: scripts of keys, typing,
// commands and waits, the far end's bytes, the printed screen and state,
// and the exit status of bad lines, waits that run out and a window that
// does not open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  // Waits until qorterm's output holds `text` (a minute at most).
  bool outputShows(const std::string& text) {
    for (int k = 0; k < 6000; ++k) {
      if (file("out").find(text) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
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
  // As in the program, the carrier started the capture log (L) in the log
  // folder under the dated name of the settings.
  const std::string out = file("out");
  const std::string head =
      "= 0\n= 0\nログイン:\nonline=0 activity=L bits=0x00\n= 0 \"" + folder_.path() + "/TEMP";
  const std::string tail = ".LOG\"\n= 0\n= 0\n";
  EXPECT_EQ(out.substr(0, head.size()), head) << out;
  ASSERT_GE(out.size(), head.size() + tail.size()) << out;
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

// Shift-JIS of a UTF-8 text, as a Japanese host sends it.
std::string shiftJis(const std::string& utf8) {
  const std::string command = "printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t CP932";
  FILE* pipe = popen(command.c_str(), "r");
  std::string bytes;
  char buffer[256];
  for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  return bytes;
}

TEST_F(QortermTest, LogsInToAJapaneseHostAndAnswersItsMorePrompts) {
  const std::string login = shiftJis("ようこそ\r\nログイン: ");
  const std::string password = shiftJis("パスワード: ");
  ASSERT_FALSE(login.empty()) << "iconv is needed";
  start();
  // The session's entry: the log-in script and a script answering every
  // "More" prompt with CR; going online starts them.
  say("entry UserID=guest\nentry Password=secret\n"
      "entry AutoLogin=[ログイン:]$I*[パスワード:]$P\nentry AutoStr1=[More --]'\n"
      "command 0x0B01\nstate\n");
  // The host plays its part once the session is online: each prompt, then
  // the reply it waits for.
  ASSERT_TRUE(outputShows("online=1 activity=A")) << file("out") << file("err");
  pty_.send(login, 5000);
  say("until ログイン: 60\n");
  EXPECT_EQ(pty_.receive(6, 60000), "guest\r");
  pty_.send(password, 5000);
  say("until パスワード: 60\n");
  EXPECT_EQ(pty_.receive(7, 60000), "secret\r");
  for (int page = 1; page <= 3; ++page) {
    const std::string mark = "(" + std::to_string(page) + ")";
    pty_.send("\r\n-- More -- " + mark, 5000);
    say("until " + mark + " 60\n");
    EXPECT_EQ(pty_.receive(1, 60000), "\r") << mark;
  }
  say("state\nscreen\n");
  EXPECT_EQ(finish(), 0) << file("err");
  const std::string out = file("out");
  // Online with the log-in running (A) beside the capture log (L), then
  // online with it ended; the password never shows on the screen.
  EXPECT_NE(out.find("= 0\nonline=1 activity=AL "), std::string::npos) << out;
  EXPECT_NE(out.find("online=1 activity=L "), std::string::npos) << out;
  EXPECT_NE(out.find("ログイン:"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
}

// The program's start-up installs the capture log: the log commands start
// a log in the log folder, name it and stop it, and the received text is
// in the file.
TEST_F(QortermTest, LogCommandsCaptureTheSessionAsInTheProgram) {
  start();
  say("command 0x0503 \"capture.log\"\ncommand 0x0509 ?\n");
  ASSERT_TRUE(outputShows("capture.log\"\n")) << file("out") << file("err");
  pty_.send("captured words\r\n", 5000);
  say("until captured 60\ncommand 0x0504\ncommand 0x0509 ?\n");
  EXPECT_EQ(finish(), 0) << file("err");
  const std::string out = file("out");
  const size_t quote = out.find('"');
  const size_t end = out.find("capture.log\"\n");
  ASSERT_NE(quote, std::string::npos) << out;
  ASSERT_NE(end, std::string::npos) << out;
  // The log's path as the program shows it: the log folder, then the name.
  const std::string path = out.substr(quote + 1, end + 11 - quote - 1);
  EXPECT_NE(path, "capture.log") << "the name without its folder";
  EXPECT_NE(out.find("\n= 0 \"\"\n"), std::string::npos) << "still logging after the stop: " << out;
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
    if (entry.path().filename() != "capture.log") continue;
    found = true;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "captured words\r\n") << entry.path();
  }
  EXPECT_TRUE(found) << "no capture.log under " << folder_.path();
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
