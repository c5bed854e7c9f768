// WinExec and CreateProcess start a program from the words of their line,
// never through a shell: a small recording script shows what arrived.
// Each run writes into a FIFO the test reads, so the test waits for the
// program itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/time_limit.h"
#include "testsupport/temp_folder.h"
#include "win.h"
#include "win/process.h"
#include "win/programs.h"

namespace {

using qor::testing::TempFolder;
using qor::testing::TimeLimit;

// Checks how a command line is cut into words, then that WinExec and CreateProcess hand those
// words to a real program. The fixture writes a script that prints its arguments, its standard
// input and any inherited probe descriptor into a FIFO, and recorded() reads the FIFO until the
// script closes it. Opening a FIFO blocks until the other end is opened too, so a started recorder
// needs one recorded() call to let it finish. Tests change PATH freely because TearDown restores
// it.
struct SplitCase {
  const char* line;
  std::vector<std::string> words;
};

TEST(CommandLineWords, SplitAsTheClassicRuntime) {
  // Quotes group blanks and are dropped, even in the middle of a word; a doubled quote inside
  // quotes gives one literal quote, and an unclosed quote runs to the end. Backslashes are special
  // only before a quote: each pair gives one backslash, and an odd one left over makes the quote
  // literal. So a\"b becomes a"b, while in a\\"b c" the pair gives one backslash and the quote
  // still groups, for a\b c.
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"edit file.txt", {"edit", "file.txt"}},
      {"  a\t b  ", {"a", "b"}},
      {"\"C:/Program Files/ed\" \"my log.txt\"", {"C:/Program Files/ed", "my log.txt"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"-x $HOME;rm *|&", {"-x", "$HOME;rm", "*|&"}},
      {"\"open", {"open"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(QorSplitCommandLine(c.line), c.words) << c.line;
}

class ProcessCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    fifo_ = folder_ / "record";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    script_ = folder_ / "recorder";
    // The script sets its own PATH because tests replace the one it inherits, and it needs
    // readlink. The braces open the FIFO once for the whole output, so the reader meets the end
    // only after the last line. The stream is a temporary, closed at the end of this statement, so
    // the script is complete before it is run.
    std::ofstream(script_) << "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                              "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                              "  printf 'stdin=%s\\n' \"$(readlink /proc/$$/fd/0)\"\n"
                              "  if [ -e /proc/$$/fd/$QOR_PROBE_FD ]; then echo inherited; fi\n"
                              "} > "
                           << fifo_ << "\n";
    ASSERT_EQ(chmod(script_.c_str(), 0700), 0);
    const char* path = getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // The lines the recorder wrote (waits for it to write them).
  std::vector<std::string> recorded() {
    // If the program never starts, opening the FIFO would wait for ever; the limit bounds that.
    TimeLimit limit(60000);
    std::ifstream in(fifo_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempFolder folder_{"qorproc"};
  std::string fifo_, script_, savedPath_;
};

TEST_F(ProcessCalls, WinExecGivesEachWordAsItStands) {
  // A descriptor without close-on-exec that the program must not get.
  const int probe = open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  setenv("QOR_PROBE_FD", std::to_string(probe).c_str(), 1);
  const std::string line = "\"" + script_ + "\" \"two words\" -n \"$HOME;ls|cat&\" 'q' \"\"";
  EXPECT_GT(WinExec(line.c_str(), SW_SHOW), 31u);
  // The empty last word arrives as an empty line and the single quotes are kept. That no
  // "inherited" line follows shows the probe descriptor did not reach the program.
  const std::vector<std::string> expected = {"two words", "-n", "$HOME;ls|cat&",
                                             "'q'",       "",   "stdin=/dev/null"};
  EXPECT_EQ(recorded(), expected);
  close(probe);
}

TEST_F(ProcessCalls, BareNamesAreFoundInAbsolutePathFoldersOnly) {
  // The missing folder comes first, so the search must carry on past it.
  setenv("PATH", ("/nonexistent:" + folder_.path()).c_str(), 1);
  EXPECT_GT(WinExec("recorder x", SW_SHOW), 31u);
  EXPECT_EQ(recorded().front(), "x");
  // A relative folder would be the current one: never searched.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  setenv("PATH", ".", 1);
  // The script is in the current folder and "." is the whole search path, so only skipping
  // relative folders makes this fail.
  const UINT relative = WinExec("recorder x", SW_SHOW);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_LE(relative, 31u);
}

TEST_F(ProcessCalls, WinExecFailuresStartNothing) {
  EXPECT_EQ(WinExec("", SW_SHOW), 0u);
  EXPECT_EQ(WinExec("  ", SW_SHOW), 0u);
  EXPECT_LE(WinExec("qor-no-such-program-here a b", SW_SHOW), 31u);
  EXPECT_LE(WinExec((folder_ / "missing").c_str(), SW_SHOW), 31u);
}

TEST_F(ProcessCalls, ProcessHandleIsSignalledAtTheEndWithItsExitCode) {
  const std::string gate = folder_ / "gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  const std::string waiter = folder_ / "waiter";
  // The script blocks on the gate until the test writes a line, then exits with the number in it,
  // so the test decides when the process ends.
  std::ofstream(waiter) << "#!/bin/sh\nread line < " << gate << "\nexit $line\n";
  ASSERT_EQ(chmod(waiter.c_str(), 0700), 0);
  // CreateProcess takes a writable command line, so the test passes a string of its own.
  std::string line = waiter;
  STARTUPINFO startup;
  GetStartupInfo(&startup);
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // Nothing has been written to the gate yet, so the process is certain to be running here and the
  // zero wait can only time out.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  {
    TimeLimit limit(60000);
    // Opening the gate waits until the script has opened its end, so the limit covers this line as
    // well as the wait.
    std::ofstream(gate) << "42\n";
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  }
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // With its handle closed the process can no longer be asked for its code.
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
}

TEST_F(ProcessCalls, CreateProcessRefusesWhatItCannotStart) {
  PROCESS_INFORMATION info{};
  std::string line = "qor-no-such-program-here";
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  // The literal's own terminator follows the written one, giving the double ending an environment
  // block has. The program named below exists, so the environment is the reason for the refusal.
  char environment[] = "A=1\0";
  line = script_;
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, environment, nullptr,
                             nullptr, &info));
}

TEST_F(ProcessCalls, CreateProcessRunsInTheGivenFolder) {
  const std::string pwd = folder_ / "pwd";
  std::ofstream(pwd) << "#!/bin/sh\npwd > " << fifo_ << "\n";
  ASSERT_EQ(chmod(pwd.c_str(), 0700), 0);
  std::string line = pwd;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "/", nullptr,
                            &info));
  // The output must be read before the endless wait: the script cannot finish until someone opens
  // the FIFO for reading.
  EXPECT_EQ(recorded(), std::vector<std::string>{"/"});
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace
