// qormacro against a Python host at the far end of a socat pty: a log-in
// with text waits, a pattern list kept alive by a byte a second, a line
// wait and a time-out; its exit statuses; the limit and the signals that
// end any macro; INPUT answered from the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"

namespace {

const char* kLogin = R"(
  WAIT_L "login: "
  SEND_L "guest\r"
  WAIT_L "Password: "
  SEND_S $A               ; the password is the first load argument
  SEND_L "\r"
  WAIT_LIST t1, 0
  END
prompt:
  SEND_L "echo hi\r"
  RECV_LINE $B
  SEND_L "got "
  SEND_S $B
  SEND_L "\r"
  WAIT_LIST t2, 0
  END
ready:
  SEND_L "ready seen\r"
  WAIT_LIST t3, 0
  END
late:
  SEND_L "too late\r"
  END
quiet:
  SEND_L "timed out\r"
  WAIT_L "bye"
  SHOW_L "done\r\n"
  END
t1: .table p1, 0, p2, 0, p3, 0
p1: .pattern "$ ", prompt
p2: .pattern "denied", late
p3: .timeout 2000, late
t2: .table r1, 0, r2, 0
r1: .pattern "ready", ready
r2: .timeout 300, late
t3: .table q1, 0, q2, 0
q1: .pattern "never", late
q2: .timeout 100, quiet
)";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard error without the toolkit's own notices.
std::string shown(const std::string& path) {
  std::string text = readAll(path), out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.rfind("QStandardPaths:", 0) != 0) out += line;
    at = end;
  }
  return out;
}

bool writeMacro(const std::string& path, const char* source) {
  MacroAssembly assembly = assembleMacro(source);
  if (!assembly.errors.empty()) {
    ADD_FAILURE() << assembly.errors.front();
    return false;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(assembly.bytes.data()),
             std::streamsize(assembly.bytes.size()));
  return true;
}

// Runs qormacro with its standard input and output on `line` (or
// /dev/null) and its standard error into errPath; its exit status.
int runQormacro(const std::vector<std::string>& args, const std::string& line,
                const std::string& errPath) {
  const pid_t child = fork();
  if (child == 0) {
    const int io = open(line.empty() ? "/dev/null" : line.c_str(), O_RDWR | O_NOCTTY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (io < 0 || err < 0) _exit(120);
    dup2(io, 0);
    dup2(io, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(QORMACRO_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execv(QORMACRO_PROGRAM, argv.data());
    _exit(121);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Qormacro, LogsInToAHostOnAPty) {
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat");
  QOR_SKIP_WITHOUT_PROGRAM("python3", "python3");
  qor::testing::TempFolder folder("qormacro");
  ASSERT_TRUE(writeMacro(folder / "login.mbc", kLogin));
  const std::string line = folder / "line";
  const std::string result = folder / "result";
  const std::string host = std::string("python3 ") + QORMACRO_TEST_DIR + "/login_host.py " + result;
  const pid_t socat = fork();
  if (socat == 0) {
    execlp("socat", "socat", ("PTY,link=" + line + ",raw,echo=0").c_str(), ("EXEC:" + host).c_str(),
           static_cast<char*>(nullptr));
    _exit(121);
  }
  // socat makes the link before it runs the host; the host's prompt waits
  // in the pty until qormacro reads it.
  for (int i = 0; i < 3000 && access(line.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(line.c_str(), F_OK), 0) << "socat made no pty";
  const int status = runQormacro({"--dir", folder.path(), "--limit", "120", "login", "secret"},
                                 line, folder / "err");
  int socatStatus = 0;
  for (int i = 0; i < 3000 && readAll(result).empty(); ++i) usleep(10000);
  kill(socat, SIGTERM);
  waitpid(socat, &socatStatus, 0);
  EXPECT_EQ(readAll(result), "PASS");
  EXPECT_EQ(status, 0) << readAll(folder / "err");
  EXPECT_EQ(shown(folder / "err"), "done\r\n");
}

TEST(Qormacro, ExitStatuses) {
  qor::testing::TempFolder folder("qormacro");
  ASSERT_TRUE(writeMacro(folder / "quick.mbc", "SHOW_S $A\nSHOW_L \"\\x93\\xfa\"\nEND"));
  ASSERT_TRUE(writeMacro(folder / "forever.mbc", "WAIT_L \"never\"\nEND"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // "*" = not checked
  };
  const Case cases[] = {
      {{"--dir", folder.path(), "quick", "arg"}, 0, "arg\xE6\x97\xA5"},
      {{"--dir", folder.path(), "missing"}, 1, "*"},
      {{"--dir", folder.path(), "--limit", "1", "forever"}, 3, ""},
      {{"--bad"}, 2, "*"},
      {{}, 2, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    EXPECT_EQ(runQormacro(c.args, "", folder / "err"), c.status);
    if (c.err != "*") {
      EXPECT_EQ(shown(folder / "err"), c.err);
    }
  }
}

TEST(Qormacro, TraceIsSavedWhenTheMacroEnds) {
  qor::testing::TempFolder folder("qormacro");
  ASSERT_TRUE(writeMacro(folder / "traced.mbc",
                         "SET_SL $B, \"x\\ty\"\nEQ_SS $A, $B\nBRANCH yes, no\n"
                         "yes: SHOW_L \"same\"\nEND\nno: WAIT_LIST t, 0\nEND\n"
                         "t: .table d, 0\nd: .timeout 100, yes\n"));
  const std::string trace = folder / "trace.txt";
  EXPECT_EQ(
      runQormacro({"--dir", folder.path(), "--trace", trace, "traced", "a"}, "", folder / "err"),
      0);
  std::string saved = readAll(trace);
  const std::string start = "--- Macro \"" + (folder / "traced.mbc") + "\" Start ---\r\n";
  ASSERT_EQ(saved.substr(0, start.size()), start);
  EXPECT_EQ(saved.substr(start.size()),
            "002F: $B SET_SL \"x\\ty\"\r\n"
            "0035: $A(\"a\") EQ_SS $B(\"x\\ty\")\r\n"
            "0038: BRANCH(003D, *0044)\r\n"
            "0044    WAIT_LIST\r\n"
            "\t\tTimeOut\t003D, 0100\r\n"
            "003D: SHOW_L( \"same\" )\r\n"
            "0043: END\r\n");
  // "-": the same lines on standard error.
  EXPECT_EQ(
      runQormacro({"--dir", folder.path(), "--trace", "-", "traced", "x\ty"}, "", folder / "err"),
      0);
  const std::string shownTrace = shown(folder / "err");
  EXPECT_NE(shownTrace.find("0038: BRANCH(*003D, 0044)\n003D: SHOW_L( \"same\" )\n"),
            std::string::npos)
      << shownTrace;
}

// A qormacro started with its standard output on a pipe the test reads,
// its input from a file (or /dev/null) and its standard error into a file.
// A run that outlives its bound is killed and fails the test: nothing is
// left behind.
class QormacroRun {
 public:
  QormacroRun(const std::vector<std::string>& args, const std::string& errPath,
              const std::string& inPath = "/dev/null") {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open(inPath.c_str(), O_RDONLY);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || err < 0) _exit(120);
      dup2(in, 0);
      dup2(out[1], 1);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(QORMACRO_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execv(QORMACRO_PROGRAM, argv.data());
      _exit(121);
    }
    close(out[1]);
    out_ = out[0];
    exited_ = int(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~QormacroRun() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (exited_ >= 0) close(exited_);
  }
  bool started() const { return pid_ > 0 && out_ >= 0 && exited_ >= 0; }

  // Reads standard output until it holds text (false at its end or past
  // the bound).
  const std::string& output() const { return output_; }

  bool readUntil(const std::string& text, int boundMs) {
    while (output_.find(text) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, boundMs) <= 0) return false;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, size_t(n));
    }
    return true;
  }

  void signal(int number) { kill(pid_, number); }

  // The exit status, its output read meanwhile (a tool blocked on a full
  // pipe would not end); past the bound the tool is killed and -1 returned.
  int finish(int boundMs) {
    if (status_ != kRunning) return status_;
    pollfd p[2] = {{exited_, POLLIN, 0}, {out_, POLLIN, 0}};
    for (;;) {
      if (poll(p, out_ >= 0 ? 2 : 1, boundMs) <= 0) {
        ADD_FAILURE() << "qormacro still runs after " << boundMs << " ms; killed";
        kill(pid_, SIGKILL);
        break;
      }
      if (p[0].revents != 0) break;
      char buffer[4096];
      if (read(out_, buffer, sizeof buffer) <= 0) p[1].fd = -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  static constexpr int kRunning = -2;
  pid_t pid_ = -1;
  int out_ = -1;
  int exited_ = -1;
  int status_ = kRunning;
  std::string output_;
};

// Far more than any run here takes on a loaded machine; only a tool that
// does not end reaches it.
constexpr int kBoundMs = 60000;

// Macros that never wait: a loop, and one that chains to itself.
struct EndlessMacro {
  const char* name;
  const char* source;
};
const EndlessMacro kEndless[] = {
    {"loop", "SEND_L \"running\\n\"\nagain: GOTO again\n"},
    {"chain", "SEND_L \"running\\n\"\nCHAIN_L \"chain\"\n"},
};

TEST(Qormacro, TheLimitEndsAMacroThatNeverWaits) {
  qor::testing::TempFolder folder("qormacro");
  for (const EndlessMacro& m : kEndless) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(writeMacro(folder / (std::string(m.name) + ".mbc"), m.source));
    QormacroRun run({"--dir", folder.path(), "--limit", "1", m.name}, folder / "err");
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.readUntil("running", kBoundMs));
    EXPECT_EQ(run.finish(kBoundMs), 3);
  }
}

TEST(Qormacro, ASignalEndsAMacroThatNeverWaits) {
  qor::testing::TempFolder folder("qormacro");
  const std::string trace = folder / "trace.txt";
  for (const EndlessMacro& m : kEndless) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(m.name) + " " + strsignal(number));
      ASSERT_TRUE(writeMacro(folder / (std::string(m.name) + ".mbc"), m.source));
      std::remove(trace.c_str());
      QormacroRun run({"--dir", folder.path(), "--trace", trace, m.name}, folder / "err");
      ASSERT_TRUE(run.started());
      ASSERT_TRUE(run.readUntil("running", kBoundMs));
      run.signal(number);
      EXPECT_EQ(run.finish(kBoundMs), 4);
      // The trace is saved as when the macro ends.
      EXPECT_NE(readAll(trace).find(" Start ---"), std::string::npos);
    }
  }
}

TEST(Qormacro, InputTakesTheGivenAnswersAndEndsWithoutOne) {
  qor::testing::TempFolder folder("qormacro");
  // The first INPUT's slot starts with a text the answer replaces.
  ASSERT_TRUE(writeMacro(folder / "ask.mbc",
                         "SET_SL $A, \"old\"\nINPUT $A\nSHOW_S $A\nSHOW_L \"|\"\n"
                         "INPUT $B\nSHOW_S $B\nSHOW_L \"|\"\nEND\n"));
  struct Case {
    std::vector<std::string> answers;
    int status;
    std::string shown;
    bool traced = false;  // the debugger's window open beside the dialog
  };
  const Case cases[] = {
      {{"\xE6\x97\xA5\xE6\x9C\xAC", "two words"}, 0, "\xE6\x97\xA5\xE6\x9C\xAC|two words|"},
      {{"", "x"}, 0, "|x|"},
      {{"only"}, 5, "only|"},
      {{}, 5, ""},
      {{"a", "b"}, 0, "a|b|", true},
      {{"a"}, 5, "a|", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answers.size() << (c.traced ? " traced" : ""));
    std::vector<std::string> args{"--dir", folder.path()};
    if (c.traced) {
      args.push_back("--trace");
      args.push_back(folder / "trace.txt");
    }
    for (const std::string& a : c.answers) {
      args.push_back("--input");
      args.push_back(a);
    }
    args.push_back("ask");
    QormacroRun run(args, folder / "err");
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(kBoundMs), c.status);
    std::string err = shown(folder / "err");
    if (c.status == 5) {
      const std::string note = "qormacro: the macro asks for input and no --input answer is left\n";
      const std::size_t at = err.find(note);
      EXPECT_NE(at, std::string::npos) << err;
      if (at != std::string::npos) err.erase(at, note.size());
    }
    EXPECT_EQ(err, c.shown);
  }
}

// A source written in UTF-8 waits for a Japanese prompt from a Shift-JIS
// host and answers in Shift-JIS.
TEST(Qormacro, AUtf8SourceMatchesAShiftJisHost) {
  qor::testing::TempFolder folder("qormacro");
  MacroAssembly made = assembleMacroFile(
      "WAIT_L \"\xE5\x90\x8D\xE5\x89\x8D: \"\nSEND_L \"\xE8\xA1\xA8\xE7\xA4\xBA\\r\"\nEND\n",
      MacroSourceEncoding::Utf8);
  ASSERT_TRUE(made.errors.empty()) << made.errors[0];
  std::ofstream(folder / "ask.mbc", std::ios::binary)
      .write(reinterpret_cast<const char*>(made.bytes.data()), std::streamsize(made.bytes.size()));
  std::ofstream(folder / "host", std::ios::binary) << "login\r\n\x96\xBC\x91\x4F: ";
  QormacroRun run({"--dir", folder.path(), "ask"}, folder / "err", folder / "host");
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.readUntil("\x95\x5C\x8E\xA6\r", kBoundMs)) << run.output();
  EXPECT_EQ(run.finish(kBoundMs), 0) << readAll(folder / "err");
}

}  // namespace
