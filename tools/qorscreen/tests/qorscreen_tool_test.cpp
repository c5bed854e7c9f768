// The qorscreen command line: options, output shape, codes and terminal
// types.
#include <gtest/gtest.h>

#include "tool_support.h"

namespace qorscreentest {
namespace {

// Passes options and input bytes to qorscreen and compares the printed screen byte for byte. Blank
// rows are printed too, so expected text holds one newline per screen row, and counting newlines
// gives the screen's height. Most tests assert status 0 first, so a failed run stops there instead
// of showing a misleading text difference.
int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(QorscreenTool, DefaultsAreEightyByTwentyFour) {
  std::string line(100, 'x');
  const ToolRun run = runQorscreen("", line);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(lineCount(run.output), 24);
  // The 100 characters wrap at column 80; the 82 compared are row one, its newline and the first x
  // of row two.
  EXPECT_EQ(run.output.substr(0, 82), std::string(80, 'x') + "\n" + "x");
}

TEST(QorscreenTool, RowsAndColumns) {
  const ToolRun run = runQorscreen("--cols 5 --rows 3", "abcdefg");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "abcde\nfg\n\n");
}

TEST(QorscreenTool, AttributesFollowTheText) {
  const ToolRun run = runQorscreen("--cols 8 --rows 2 --attrs", "\x1b[32ma\x1b[m\x93\xfa \x01");
  ASSERT_EQ(run.status, 0);
  // Two text rows, the separating empty line, then two attribute rows. The six cells are a, two
  // for the double-byte character, the space, and two for ^A; the second row has no text, hence no
  // cells.
  EXPECT_EQ(run.output,
            "a\xe6\x97\xa5 ^A\n"
            "\n"
            "\n"
            "0006 0021 0011 0001 0087 0041\n"
            "\n");
}

struct CodeCase {
  const char* code;
  const char* input;
};

TEST(QorscreenTool, LineCodesAllGiveTheSameText) {
  // "日本" in each code.
  const CodeCase cases[] = {
      {"sjis", "\x93\xfa\x96\x7b"},    {"euc", "\xc6\xfc\xcb\xdc"},
      {"newjis", "\x1b$BF|K\\\x1b(J"}, {"oldjis", "\x1b$@F|K\\\x1b(J"},
      {"auto", "\x1b$BF|K\\\x1b(B"},
  };
  // The JIS inputs carry the EUC bytes with the high bit cleared, C6 FC becoming F|, between
  // escape sequences.
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    const ToolRun run = runQorscreen(std::string("--rows 2 --code ") + c.code, c.input);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "\xe6\x97\xa5\xe6\x9c\xac\n\n");
  }
}

TEST(QorscreenTool, TerminalTypeNoneShowsSequences) {
  const ToolRun run = runQorscreen("--rows 2 --cols 20 --term none", "\x1b[2Jab");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "^[[2Jab\n\n");
  const ToolRun vt = runQorscreen("--rows 2 --cols 20 --term pc98", "\x1b[2Jab");
  EXPECT_EQ(vt.output, "ab\n\n");
}

TEST(QorscreenTool, BytesThatAreNeverShownAreDropped) {
  // The literal is split because b would otherwise be read as another hex digit of \xff.
  const ToolRun run = runQorscreen("--rows 2 --cols 20",
                                   "a\xfd\xfe\xff"
                                   "b");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ab\n\n");
}

TEST(QorscreenTool, ColumnsOutsideThePanesRangeAreClamped) {
  // A width of 0 or 1 becomes 2, which still holds a double-byte character.
  const ToolRun narrow = runQorscreen("--cols 0 --rows 2", "abc");
  ASSERT_EQ(narrow.status, 0);
  EXPECT_EQ(narrow.output, "ab\nc\n");
  const ToolRun one = runQorscreen("--cols 1 --rows 2", "\x93\xfa");
  EXPECT_EQ(one.output, "\xe6\x97\xa5\n\n");
}

TEST(QorscreenTool, BadArgumentsAreRefused) {
  // 1001 is one past the row limit; the eleven-digit count is refused by its length, before it is
  // converted.
  for (const char* arguments : {"--code latin1", "--term vt220", "--cols", "--cols x", "--rows -3",
                                "--rows 1001", "--cols 99999999999", "--bogus"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(runQorscreen(arguments, "").status, 2);
  }
}

}  // namespace
}  // namespace qorscreentest
