// The command line: options, errors and their exit codes, the program's
// own exit status and its UTF-8 console.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "win.h"
#include "zrp_format.h"
#include "zrp_tool_fixture.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Goes to the error output ahead of any message, so expected error texts start with it.
const std::string kBanner = "Zarp version 1.16\n\n";
const std::string kUsage =
    "Usage: zrp zrp-filename\n"
    "       zrp source-filename destination-filename [zrp-filename]\n"
    "Option:\n"
    "V|v\tview .zrp file\n";

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What one run of the program left: its exit status, or -1 if it did not end by a normal exit, and
// both outputs.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the program itself through the shell, in the current folder.
Outcome runProgram(const std::string& args) {
  // The arguments reach the shell unquoted, so callers quote names themselves. The outputs go to
  // files in the current folder, which is why they are removed again below.
  const std::string command =
      std::string(QOR_BIN_DIR) + "/zrp " + args + " 2>stderr.txt >stdout.txt";
  const int raw = std::system(command.c_str());
  // The exit status is defined only for a normal exit; a run ended by a signal gives -1, which
  // matches no expected status.
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}};
  const Bytes out = ReadFileBytes("stdout.txt");
  const Bytes err = ReadFileBytes("stderr.txt");
  o.out.assign(out.begin(), out.end());
  o.err.assign(err.begin(), err.end());
  fs::remove("stdout.txt");
  fs::remove("stderr.txt");
  return o;
}

}  // namespace

// Gives each test two small text files that differ in one changed and one added line.
class ZrpCommandLineTest : public ZrpFolderTest {
 protected:
  void SetUp() override {
    ZrpFolderTest::SetUp();
    WriteFileBytes("a.txt", text("alpha\nbeta\ngamma\n"));
    WriteFileBytes("b.txt", text("alpha\nBETA\ngamma\ndelta\n"));
  }
};

// Wrong usage gives -10, a missing input 1, a difference file that can't be created 4, and a file
// of another kind -2. Messages go to the error output and the normal output stays empty. The line
// "a.txt > b.txt" comes before the failure to create, since both inputs were found by then.
TEST_F(ZrpCommandLineTest, ErrorsAndTheirExitCodes) {
  const struct {
    std::vector<std::string> args;
    int rc;
    std::string err;  // after the banner
  } cases[] = {
      {{}, -10, kUsage},
      {{"-x"}, -10, kUsage},
      {{"/x"}, -10, kUsage},
      {{"-"}, -10, kUsage},
      {{"-v"}, -10, kUsage},
      {{"-B", "-M70", "-S10"}, -10, kUsage},
      {{"-x", "a.txt"}, -10, kUsage},
      {{"a.txt", "b.txt", "c.zrp", "d"}, -10, kUsage},
      {{"-v", "missing.zrp"}, 1, "[missing.zrp] not exist.\n"},
      {{"missing.zrp"}, 1, "[missing.zrp] not exist.\n"},
      {{"missing.a", "b.txt"}, 1, "[missing.a] not exist.\n"},
      {{"a.txt", "missing.b"}, 1, "[missing.b] not exist.\n"},
      {{"a.txt", "b.txt", "nodir/x.zrp"}, 4, "a.txt > b.txt\n[nodir/x.zrp] can not create.\n"},
      {{"-v", "a.txt"}, -2, "[a.txt] is not zrp file.\n"},
      {{"a.txt"}, -2, "[a.txt] is not zrp file.\n"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(run(c.args), c.rc);
    EXPECT_EQ(console_.errText, kBanner + c.err);
    EXPECT_EQ(console_.outText, "");
  }
  // None of the failed runs may leave a file behind.
  EXPECT_EQ(names(), (Names{"a.txt", "b.txt"}));
}

// The third form matters because an absolute path starts with "/", like an option, and still has
// to be taken as a file name. Without a third name the difference file is called after the
// destination, b.zrp.
TEST_F(ZrpCommandLineTest, OptionsInEitherCaseAndWithEitherMark) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-b", "-m70", "-s10", "a.txt", "b.txt"},
        std::vector<std::string>{"/B", "/M", "/S0", "a.txt", "b.txt"},
        std::vector<std::string>{fs::absolute("a.txt").string(), "b.txt"}}) {
    // Removed so that the listing shows the file made in this round.
    fs::remove("b.zrp");
    ASSERT_EQ(run(args), 0) << console_.errText;
    ASSERT_EQ(run({"-V", "b.zrp"}), 0);
    // 23 characters are the 15 of the first line and the 8 of "a.txt 20"; the rest of the row is
    // not checked.
    EXPECT_EQ(console_.outText.substr(0, 23), "OS type: Win32\na.txt 20");
  }
}

// The system keeps the low 8 bits of an exit status, so -10 arrives as 256 - 10 = 246 and -2 as
// 254.
TEST_F(ZrpCommandLineTest, ProgramExitStatusAndBanner) {
  const Outcome usage = runProgram("");
  EXPECT_EQ(usage.status, 246);  // -10
  EXPECT_EQ(usage.err, kBanner + kUsage);
  const Outcome broken = runProgram("a.txt");
  EXPECT_EQ(broken.status, 254);  // -2
  const Outcome made = runProgram("a.txt b.txt");
  EXPECT_EQ(made.status, 0) << made.err;
  const Outcome listed = runProgram("/v b.zrp");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out.substr(0, 15), "OS type: Win32\n");
}

// Names travel as UTF-8 on the command line and the console and as CP932
// inside the difference file; a trail byte 0x5C ("表" is 95 5C) is no
// separator.  (Plain literals here are CP932, u8 literals UTF-8.)
TEST_F(ZrpCommandLineTest, JapaneseNamesOnTheConsoleAndInTheFile) {
  // A u8 literal is made of char8_t, which does not convert to std::string by itself.
  auto utf8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  fs::create_directory("v1");
  WriteFileBytes(utf8(u8"v1/表.txt"), text("old\n"));
  WriteFileBytes(utf8(u8"新しい表.txt"), text("new text\n"));
  // A fixed time, so that the copy made further down can be given the same one.
  setTime("v1/表.txt", 2020, 1, 1, 0, 0, 0, 0);
  const Outcome made = runProgram(utf8(u8"'v1/表.txt' '新しい表.txt'"));
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.err.find(utf8(u8"表.txt > 新しい表.txt\n")), std::string::npos) << made.err;
  const Bytes zrp = ReadFileBytes(utf8(u8"新しい表.zrp"));
  ZrpHeaderInfo info;
  ASSERT_EQ(ZrpParseHeader(zrp.data(), zrp.size(), info), ZrpHeaderStatus::ok);
  // The folder v1 is not stored. Taking the byte 0x5C for a separator would leave just ".txt"
  // here.
  EXPECT_EQ(info.sourceName, "\x95\x5c.txt");
  EXPECT_EQ(info.destName, "新しい表.txt");
  const Outcome listed = runProgram(utf8(u8"-v '新しい表.zrp'"));
  EXPECT_NE(listed.out.find(utf8(u8"\n>> 新しい表.txt ")), std::string::npos) << listed.out;

  // The stored name has no folder, so the source is put into the current one. The copy does not
  // keep the file's time, which is why it is set again.
  fs::copy_file(utf8(u8"v1/表.txt"), utf8(u8"表.txt"));
  setTime("表.txt", 2020, 1, 1, 0, 0, 0, 0);
  // Without this the final check could pass on the file written at the start.
  fs::remove(utf8(u8"新しい表.txt"));
  const Outcome applied = runProgram(utf8(u8"'新しい表.zrp'"));
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_TRUE(ReadFileBytes(utf8(u8"新しい表.txt")) == text("new text\n"));
}

// A write that fails part-way leaves an existing difference file as it was.
TEST_F(ZrpCommandLineTest, FailedWriteLeavesTheDifferenceFileAsItWas) {
  ASSERT_EQ(run({"a.txt", "b.txt", "p.zrp"}), 0);
  const Bytes before = ReadFileBytes("p.zrp");
  // Random bytes hardly compress and the two files share next to nothing, so the difference file
  // outgrows the limit set below.
  WriteFileBytes("big1", RandomBytes(200000, 1));
  WriteFileBytes("big2", RandomBytes(200000, 2));

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Above the size of the existing file, so the write gets under way and fails in the middle.
  small.rlim_cur = before.size() + 50000;
  // Going over the file size limit raises SIGXFSZ, which ends the process by default; ignored, it
  // lets the write return an error instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int rc = run({"big1", "big2", "p.zrp"});
  // The limit holds for the whole process, so it is lifted before the checks read or report
  // anything.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(rc, 4);
  EXPECT_NE(console_.errText.find("[p.zrp] can not write.\n"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes("p.zrp") == before);

  // A difference file this run created is removed again.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  const int fresh = run({"big1", "big2", "q.zrp"});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(fresh, 4);
  EXPECT_FALSE(fs::exists("q.zrp"));
}
