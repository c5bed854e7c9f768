// Screen commands as a host sends them: each stream passes converter,
// decoder and pane, and the screen's picture (rows, cursor) and scroll
// region are compared.  Every stream is also fed one byte at a time.
#include <gtest/gtest.h>

#include "screen_test_support.h"

namespace screentest {
namespace {

// Checks the pane by its final state after a stream of host bytes. Each table entry gives a screen
// size, an input and the expected picture and scroll region, and runs twice in a new session: once
// fed whole and once byte by byte. Separate tests below compare attributes, which the picture does
// not show, and a full line of 80 columns.
struct Case {
  // It also becomes part of the test's name through caseName, so two entries must still differ
  // once their punctuation is replaced.
  const char* name;
  int columns;
  int rows;
  const char* input;  // '^' is ESC
  // Row texts without trailing blanks or trailing empty rows, then "@row,column" of the cursor.
  // Both numbers count from 0, while the sequences count from 1. A '^' here is an ordinary
  // character, as in "^A" for byte 01.
  const char* picture;
  // Rows count from 0 here too: the sequence for 2 to 4 is expected as "1-3".
  const char* region;  // "none" or "top-bottom"
};

// The cursor column may equal the width, which means a wrap is pending: ten characters on ten
// columns end at "@0,10", and only the next character moves to row 1. Tab stops lie eight columns
// apart, so "a\tb\tc" puts b at 8 and c at 16 and ends at 17. For the line feed on a region
// bottom, the region is rows 1 to 3 and the cursor is on row 3: rows 2 and 3 move up, row 3 is
// emptied and X lands there, while rows 0, 4 and 5 stay.
const Case kCases[] = {
    {"position", 10, 6, "^[3;4Hab", "\n\n   ab\n@2,5", "none"},
    {"position clamped to the last row and column", 80, 25, "^[201;301H", "@24,79", "none"},
    {"left right down up", 10, 6, "abcdef^[3Dx^[2Cy^[B^[Az", "abcxefyz\n@0,8", "none"},
    {"counts of 0 move nothing", 10, 6, "abc^[0D^[0A^[0Cx", "abcx\n@0,4", "none"},
    {"left from a pending wrap", 10, 6, "0123456789^[Dx", "012345678x\n@0,10", "none"},
    {"text after the last column wraps", 10, 6, "0123456789x", "0123456789\nx\n@1,1", "none"},
    {"CR before the wrap keeps the line", 10, 6, "0123456789\rx", "x123456789\n@0,1", "none"},
    {"up inside a region stops at row 0", 10, 12, "^[3;11r^[4;1H^[5Ax", "x\n@0,1", "2-10"},
    {"region over all rows is no region and homes", 10, 6, "ab^[1;30r", "ab\n@0,0", "none"},
    {"region homes the cursor", 10, 6, "ab^[2;4r", "ab\n@0,0", "1-3"},
    {"line feed on the region bottom scrolls the region", 10, 6,
     "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[4;1H\nX", "0\n2\n3\nX\n4\n5\n@3,1", "1-3"},
    {"line feed below the region moves down", 10, 6, "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[5;1H\nY",
     "0\n1\n2\n3\n4\nY\n@5,1", "1-3"},
    {"line feed on the last row below a region does nothing", 10, 6,
     "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[6;1H\nZ", "0\n1\n2\n3\n4\nZ\n@5,1", "1-3"},
    {"line feed on the last row scrolls the screen", 10, 3, "a\r\nb\r\nc\r\nd", "b\nc\nd\n@2,1",
     "none"},
    {"region past the last row is ignored", 10, 6, "ab^[9;20rc", "abc\n@0,3", "none"},
    {"region with only a top past the last row is ignored", 10, 6, "ab^[9rc", "abc\n@0,3", "none"},
    {"region with only a top reaches the last row", 10, 6, "ab^[3r", "ab\n@0,0", "2-5"},
    {"reset region homes", 10, 6, "^[2;4rab^[r", "ab\n@0,0", "none"},
    {"restore without a save homes", 10, 6, "abc^8x", "xbc\n@0,1", "none"},
    {"a second restore homes", 10, 6, "ab^7^[3;3Hz^8y^8w", "wby\n\n  z\n@0,1", "none"},
    {"delete chars", 10, 6, "abcdef^[1;2H^[2P", "adef\n@0,1", "none"},
    {"delete chars beyond the text moves left", 10, 6, "abc^[1;6H^[Px", "abc x\n@0,5", "none"},
    {"delete more chars than the line holds", 10, 6, "abcdef^[1;3H^[99P", "ab\n@0,2", "none"},
    {"insert chars", 10, 6, "abcdef^[1;2H^[2@", "a  bcdef\n@0,1", "none"},
    {"insert chars beyond the text pads", 10, 6, "ab^[1;5H^[@x", "ab  x\n@0,5", "none"},
    {"insert chars with a count past the width", 10, 6, "abcdef^[1;3H^[65535@x", "abx\n@0,3",
     "none"},
    {"insert chars on a full line drops the end", 10, 6, "0123456789^[1;3H^[3@", "01   23456\n@0,2",
     "none"},
    {"delete lines keeps the rest of the area", 10, 11,
     "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK^[8;1H^[3M",
     "A\nB\nC\nD\nE\nF\nG\nK\n@7,0", "none"},
    {"delete lines past the area bottom empties it", 10, 11,
     "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK^[8;1H^[4M", "A\nB\nC\nD\nE\nF\nG\n@7,0",
     "none"},
    {"insert lines", 10, 6, "0\r\n1\r\n2\r\n3\r\n4\r\n5^[3;1H^[2L", "0\n1\n\n\n2\n3\n@2,0", "none"},
    {"insert lines within a region", 10, 6, "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[2;1H^[L",
     "0\n\n1\n2\n4\n5\n@1,0", "1-3"},
    {"insert lines outside the region does nothing", 10, 6,
     "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[5;1H^[L", "0\n1\n2\n3\n4\n5\n@4,0", "1-3"},
    {"erase to the end of the line", 10, 6, "abcdef^[1;3H^[K", "ab\n@0,2", "none"},
    {"erase to the cursor at column 0", 10, 6, "abc^[1;1H^[1K", " bc\n@0,0", "none"},
    {"erase the line then write at column 5", 10, 6, "abc^[2K^[1;6Hx", "     x\n@0,6", "none"},
    {"erase below", 10, 6, "00\r\n11\r\n22\r\n33^[2;2H^[J", "00\n1\n@1,1", "none"},
    {"erase below on the region bottom keeps the rows below", 10, 6,
     "00\r\n11\r\n22\r\n33\r\n44\r\n55^[2;4r^[4;2H^[J", "00\n11\n22\n3\n44\n55\n@3,1", "1-3"},
    {"erase chars", 10, 6, "abcdef^[1;2H^[3X", "a   ef\n@0,1", "none"},
    {"erase chars at a pending wrap go to the next line", 10, 6, "0123456789^[2Xy",
     "0123456789\ny\n@1,1", "none"},
    {"index and next line", 10, 6, "ab^Dc^Ed", "ab\n  c\nd\n@2,1", "none"},
    {"reverse index on row 0 brings an empty line", 10, 6, "0\r\n1\r\n2\r\n3\r\n4\r\n5^[1;1H^M",
     "\n0\n1\n2\n3\n4\n@0,0", "none"},
    {"reverse index on the region top", 10, 6, "0\r\n1\r\n2\r\n3\r\n4\r\n5^[2;4r^[2;1H^M",
     "0\n\n1\n2\n4\n5\n@1,0", "1-3"},
    {"reverse index elsewhere moves up", 10, 6, "ab\r\ncd^Mx", "abx\ncd\n@0,3", "none"},
    {"clear screen homes", 10, 6, "abc\r\ndef^*x", "x\n@0,1", "none"},
    {"erase display 2 clears and homes", 10, 6, "abc\r\ndef^[2Jx", "x\n@0,1", "none"},
    {"tab", 20, 6, "a\tb\tc", "a       b       c\n@0,17", "none"},
    {"backspace blanks the cell", 10, 6, "abc\bx\b\b", "a\n@0,1", "none"},
    {"control bytes show as two cells", 10, 6, "a\x01z\x1f", "a^Az^_\n@0,6", "none"},
    {"Shift-JIS pair and half-width kana", 10, 6, "\x93\xfa\xb1", "\xe6\x97\xa5\xef\xbd\xb1\n@0,3",
     "none"},
    {"lead byte without a trail byte shows in hex", 10, 6, "\x81\r", "81\n@0,0", "none"},
    {"pair with one column left goes to the next line", 10, 6, "012345678\x93\xfa",
     "012345678\n\xe6\x97\xa5\n@1,2", "none"},
    {"user-defined character shows as a full-width space", 10, 6, "a\xf0\x40z",
     "a\xe3\x80\x80z\n@0,4", "none"},
    {"overwriting a trail leaves a blank lead", 10, 6, "\x93\xfa\x96\x7b^[1;2Hx",
     " x\xe6\x9c\xac\n@0,2", "none"},
    {"overwriting a lead leaves a blank trail", 10, 6, "\x93\xfa^[1;1Hx", "x\n@0,1", "none"},
    {"deleting a trail dissolves its lead", 10, 6,
     "a\x93\xfa"
     "b^[1;3H^[P",
     "a b\n@0,2", "none"},
    {"unknown sequences are shown", 10, 6, "^[5Zx", "^[[5Zx\n@0,6", "none"},
    {"colours and modes show nothing", 10, 6, "^[31;42mab^[0m^[?25lc", "abc\n@0,3", "none"},
};

std::string regionText(const ScreenPane& pane) {
  // The pane keeps bounds for the whole screen even when no region is set, so the flag decides,
  // not the numbers.
  if (!pane.regionSet()) return "none";
  return std::to_string(pane.scrollTop()) + "-" + std::to_string(pane.scrollBottom());
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Holds no state; it only carries the parameter that lets both tests below run over the same
// table.
class ScreenCommands : public ::testing::TestWithParam<Case> {};

TEST_P(ScreenCommands, WholeStream) {
  const Case& c = GetParam();
  TestSession t(c.columns, c.rows);
  t.session.feed(esc(c.input));
  EXPECT_EQ(picture(t.session.pane()), c.picture);
  EXPECT_EQ(regionText(t.session.pane()), c.region);
}

// Splits each escape sequence and double-byte character across calls, so the result is right only
// if converter and decoder keep their state between feeds. The expected values are those of the
// whole stream.
TEST_P(ScreenCommands, OneByteAtATime) {
  const Case& c = GetParam();
  TestSession t(c.columns, c.rows);
  // The view covers just the loop variable and is valid only during this call.
  for (char byte : esc(c.input)) t.session.feed(std::string_view(&byte, 1));
  EXPECT_EQ(picture(t.session.pane()), c.picture);
  EXPECT_EQ(regionText(t.session.pane()), c.region);
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so other characters
// become '_': "counts of 0 move nothing" turns into "counts_of_0_move_nothing".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    const char ch = *p;
    name += ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
                ? ch
                : '_';
  }
  return name;
}

// ValuesIn copies the entries; the strings they point to are literals and live as long as the
// program.
INSTANTIATE_TEST_SUITE_P(Streams, ScreenCommands, ::testing::ValuesIn(kCases), caseName);

// Erasing the whole line sets its used count to 0, so writing at column 5 has to fill columns 0 to
// 4 again. The fill takes the colour set by 31, which gives six cells of 0004 rather than the
// default 0001.
TEST(ScreenCommandsAttributes, ErasedLinePadsInCurrentColours) {
  TestSession t(10, 6);
  t.session.feed(esc("^[31mabc^[2K^[1;6Hx"));
  EXPECT_EQ(attributes(t.session, 0), "0004 0004 0004 0004 0004 0004");
}

// Mode 0 erases columns 1 to 3 and mode 1 columns 0 to 1, so together they cover all four cells.
// Each reads 0001 although other colours are set, and the line keeps its used count of 4.
TEST(ScreenCommandsAttributes, EraseInLineUsesTheDefaultColours) {
  TestSession t(10, 6);
  t.session.feed(esc("abcd^[1;2H^[32;41m^[K^[1;2H^[1K"));
  EXPECT_EQ(attributes(t.session, 0), "0001 0001 0001 0001");
}

TEST(ScreenCommandsAttributes, ReverseVideoSwapsTheColours) {
  TestSession t(10, 6);
  // The first cell has the colours exchanged, 08 as background and 00 as foreground. The reset
  // before byte 01 puts background 00 back for the two cells that show it.
  t.session.feed(esc("^[33;7ma^[m\x01"));
  // Yellow is index 8; a control byte's first cell is colour 7.
  EXPECT_EQ(attributes(t.session, 0), "0800 0087 0041");
}

// The low digit of the foreground byte is the colour, 7 for both cells. The high digit is the
// kind: 2 for the lead and 1 for the trail, which is why blanks written elsewhere mask the
// foreground.
TEST(ScreenCommandsAttributes, PairsCarryTheirKinds) {
  TestSession t(10, 6);
  t.session.feed(esc("^[36m\x93\xfa"));
  EXPECT_EQ(attributes(t.session, 0), "0027 0017");
}

TEST(ScreenCommandsLongLine, InsertCharsOnAFullEightyColumnLine) {
  TestSession t(80, 25);
  std::string line;
  // Digits repeat every ten columns, so a cell shifted by the wrong amount shows up in the
  // comparison.
  for (int i = 0; i < 80; ++i) line += static_cast<char>('0' + i % 10);
  t.session.feed(line + esc("^[1;5H^[3@"));
  // Four cells stay, three blanks go in, and the old cells 4 to 76 follow: 4 + 3 + 73 = 80. The
  // last three cells are pushed off the line.
  const std::string expected = line.substr(0, 4) + "   " + line.substr(4, 73);
  EXPECT_EQ(screenRowText(t.session.pane(), 0), expected);
  // Column 5 in the sequence is column 4 here, and inserting must not move the cursor.
  EXPECT_EQ(t.session.pane().column(), 4);
}

}  // namespace
}  // namespace screentest
