// qorbacklog as a user runs it: lines, loads, saves, searches and its
// answers to bad arguments and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"

namespace {

// Runs the built qorbacklog through the shell, with its three standard streams redirected to files
// in a temporary folder, and checks the exit status, output and messages. The fixture's run()
// writes the input file, quotes the arguments and collects the two output files. Text outside
// ASCII is written here in UTF-8 and turned into CP932 by iconv, because the ring takes and prints
// raw bytes. Searches are the exception: the tool takes their text in UTF-8 and converts it
// itself.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Inside single quotes the shell changes nothing, so just the quote itself needs care: it closes
// the string, adds an escaped quote and opens the string again. The word it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void write(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

class QorBacklogTool : public ::testing::Test {
 protected:
  qor::testing::TempFolder folder_{"qorbacklogtool"};

  // The stream files are overwritten by the next run, so the results are copied into ToolRun
  // before returning.
  ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
    write(folder_ / "stdin", input);
    std::string command = quoted(QORBACKLOG_PATH);
    for (const auto& a : args) command += " " + quoted(a);
    command += " < " + quoted(folder_ / "stdin") + " > " + quoted(folder_ / "stdout") + " 2> " +
               quoted(folder_ / "stderr");
    ToolRun result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = qor::testing::contentsOf(folder_ / "stdout");
    result.err = qor::testing::contentsOf(folder_ / "stderr");
    return result;
  }

  // UTF-8 text as Shift-JIS, by iconv.
  std::string sjis(const std::string& utf8) {
    write(folder_ / "utf8", utf8);
    std::string out;
    if (FILE* p = popen(("iconv -f UTF-8 -t CP932 < " + quoted(folder_ / "utf8")).c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      // A failed conversion gives an empty text instead of a partial one.
      if (pclose(p) != 0) out.clear();
    }
    return out;
  }
};

TEST_F(QorBacklogTool, PrintsTheRingLines) {
  QOR_SKIP_WITHOUT_PROGRAM("iconv", "libc-bin");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // UTF-8, sent as Shift-JIS
    std::string out;    // UTF-8
  };
  const std::vector<Case> cases = {
      {"defaults", {"--lines"}, "one\r\ntwo\n half", "one\ntwo\n"},
      {"width wraps", {"--lines", "--width", "4"}, "abcdef表\n", "abcd\nef表\n"},
      {"tab fillers", {"--lines", "--tab", "4"}, "a\tb\n", "a\t  b\n"},
      {"few units keep the newest",
       {"--lines", "--width", "5460", "--units", "1"},
       "1\n2\n3\n4\n5\n",
       "4\n5\n"},
      {"japanese", {"--lines"}, "漢字とｶﾀｶﾅ\n", "漢字とｶﾀｶﾅ\n"},
      {"no options prints nothing", {}, "text\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args, sjis(c.input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, sjis(c.out));
  }
}

TEST_F(QorBacklogTool, SavesAndLoadsBack) {
  const std::string saved = folder_ / "QOR.BG";
  ToolRun r = run({"--save", saved, "--keep", "2"}, "old\n\t   x\na\tb\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Saving drops the spaces that follow a tab, the three typed before x as well as the fillers,
  // and ends lines with CR LF. "old" falls outside the two lines kept.
  EXPECT_EQ(qor::testing::contentsOf(saved), "\tx\r\na\tb\r\n");
  // Files load before standard input, in their order.
  write(folder_ / "other", "from other\r\n");
  r = run({"--load", saved, "--load", folder_ / "other", "--lines"}, "typed\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Loading builds the fillers anew: seven after a tab in column 0, six after one in column 1.
  EXPECT_EQ(r.out, "\t       x\na\t      b\nfrom other\ntyped\n");
}

TEST_F(QorBacklogTool, Searches) {
  QOR_SKIP_WITHOUT_PROGRAM("iconv", "libc-bin");
  const std::string input = sjis("abc\nABC\n表\nxaab\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--search", "abc", "--from", "0", "--forward"}, "1\n"},
      {{"--search", "ABC", "--from", "0", "--forward"}, "1\n"},
      {{"--search", "ABC", "--from", "1", "--back"}, "-1\n"},
      {{"--search", "表", "--from", "-1", "--forward"}, "2\n"},
      {{"--search", "\\", "--from", "-1", "--forward"}, "-1\n"},
      {{"--search", "ab", "--from", "1", "--forward"}, "3\n"},
      {{"--search", "ab", "--from", "3", "--forward"}, "-1\n"},
      {{"--search", "abc", "--from", "3", "--back"}, "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3] + " " + c.args[4]);
    const ToolRun r = run(c.args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(QorBacklogTool, BadArgumentsGiveTheUsage) {
  // Ten digits are one more than a number may have, and a minus sign is accepted by --from alone.
  // A search is refused unless its text, top line and one direction are all given.
  const std::vector<std::vector<std::string>> cases = {
      {"--width"},
      {"--width", "x"},
      {"--tab", "-1"},
      {"--units", "1234567890"},
      {"--unknown"},
      {"--load"},
      {"--search", "a"},
      {"--search", "a", "--from", "0"},
      {"--search", "a", "--forward"},
      {"--from", "0", "--forward"},
      {"--search", "a", "--from", "0", "--forward", "--back"},
      {"--search", "a", "--from", "x", "--back"},
  };
  for (const auto& args : cases) {
    std::string name;
    for (const auto& a : args) name += a + " ";
    SCOPED_TRACE(name);
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match only there, so the usage must be the first
    // thing printed.
    EXPECT_EQ(r.err.rfind("usage: qorbacklog ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(QorBacklogTool, FileErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // A failed load ends the tool before it reads standard input, while a failed save comes after
  // the input has gone into the ring.
  const std::vector<Case> cases = {
      {{"--load", folder_ / "missing"}, "No such file"},
      {{"--load", folder_.path()}, "Is a directory"},
      {{"--save", folder_ / "missing/QOR.BG"}, "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ToolRun r = run(c.args, "a line\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
