// Bounded copies and comparisons, number parsing, ellipsis and scrambling.
#include <cstring>
#include <string>

#include "shell/password.h"
#include "shell/text_functions.h"
#include "shell_test_support.h"

namespace {

// Pins down the edge cases of the text helpers with small inputs and their expected results: sizes
// that count the NUL, double-byte characters kept whole, numbers beyond the int range. The
// password tests run scramblePassword and unscramblePassword against each other over the byte
// values 1 to 255, and check that text without the scrambled form comes back unchanged.
TEST(ShellTextFunctions, CopyBounded) {
  struct Case {
    const char* input;
    int size;
    const char* expected;
  } cases[] = {
      {"abcdef", 4, "abc"},
      {"\x93\xfa\x96\x7b", 4, "\x93\xfa"},  // two double-byte characters, room for one
      {"\x93\xfa\x96\x7b", 5, "\x93\xfa\x96\x7b"},
      {"a\x93\xfa", 3, "a"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    copyBounded(out, c.input, c.size);
    EXPECT_STREQ(out, c.expected) << "input '" << c.input << "' size " << c.size;
    // With size 4, out[0] to out[3] may be written; out[4] must still hold the X from memset.
    EXPECT_EQ(out[c.size], 'X') << "wrote beyond the size";
  }
}

TEST(ShellTextFunctions, CompareBounded) {
  EXPECT_EQ(compareBounded("CONNECT 9600", "CONNECT", 7), 0);
  // CONN ends before the seven bytes do, so it counts as different.
  EXPECT_EQ(compareBounded("CONN", "CONNECT", 7), 1);
  EXPECT_EQ(compareBounded("OK", "OK", 7), 0);
  EXPECT_EQ(compareBoundedNoCase("connect 9600", "CONNECT", 7), 0);
  EXPECT_EQ(compareBoundedNoCase("conn", "CONNECT", 7), 1);
}

TEST(ShellTextFunctions, ParseInteger) {
  struct Case {
    const char* text;
    int base;
    int expected;
  } cases[] = {
      {"+42", 10, 42},
      {"-7x", 10, -7},
      {"x", 10, 0},
      {"12", 16, 18},
      {"1A", 16, 1},
      {"99999999999", 10, 2147483647},
      {"-99999999999", 10, -2147483647 - 1},
  };
  // Parsing stops at the first character outside 0 to 9, in base 16 too: 12 gives 18 but 1A gives
  // 1. Values out of range settle at the int limits.
  for (const auto& c : cases) {
    EXPECT_EQ(parseInteger(c.text, c.base), c.expected) << "text '" << c.text << "'";
  }
}

TEST(ShellTextFunctions, CopyEllipsis) {
  char out[32];
  copyEllipsis(out, "abcdefghijkl", 8);
  EXPECT_STREQ(out, "abcdefgh..");
  copyEllipsis(out, "abcde", 8);
  EXPECT_STREQ(out, "abcde");
  // The eighth byte is a lead byte, so its trail byte is kept as well and nine bytes precede the
  // dots.
  copyEllipsis(out,
               "abcdefg\x93\xfa"
               "xyz",
               8);
  EXPECT_STREQ(out, "abcdefg\x93\xfa..");  // a double-byte character goes whole
}

TEST(ShellPasswords, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  // One marker, up to two characters for each of 255 bytes, and the NUL: 512.
  char scrambled[2 * 255 + 2];
  char* end = scramblePassword(scrambled, all.c_str());
  EXPECT_EQ(static_cast<size_t>(end - scrambled), std::strlen(scrambled));
  EXPECT_LE(std::strlen(scrambled), 2 * all.size() + 1);
  EXPECT_EQ(scrambled[0], kPasswordMarker);
  // A doubled marker means plain text, so scrambled text must not begin with two.
  EXPECT_NE(scrambled[1], kPasswordMarker);
  for (const char* p = scrambled; *p != '\0'; ++p) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*p)) ||
                std::strchr("`-_!%+", *p) != nullptr)
        << "byte " << static_cast<int>(static_cast<unsigned char>(*p));
  }
  char plain[300];
  unscramblePassword(plain, scrambled, sizeof plain);
  EXPECT_EQ(std::string(plain), all);
  for (int b = 1; b < 256; ++b) {
    char one[2] = {static_cast<char>(b), 0};
    char s[4];
    scramblePassword(s, one);
    // The longest form here is marker, two characters and NUL, which fills s.
    unscramblePassword(s, s, sizeof s);  // in place
    EXPECT_EQ(static_cast<unsigned char>(s[0]), b);
  }
}

TEST(ShellPasswords, PlainAndEmptyValues) {
  char out[80];
  unscramblePassword(out, "secret", sizeof out);
  EXPECT_STREQ(out, "secret");
  char scrambled[4] = "x";
  scramblePassword(scrambled, "");
  EXPECT_STREQ(scrambled, "");
  unscramblePassword(out, "", sizeof out);
  EXPECT_STREQ(out, "");
  unscramblePassword(out, "``abc", sizeof out);  // marker twice: plain
  EXPECT_STREQ(out, "``abc");
  unscramblePassword(out, "`a b", sizeof out);  // not a scrambled form: plain
  EXPECT_STREQ(out, "`a b");
}

TEST(ShellPasswords, LongestMailPasswordFitsItsBuffer) {
  std::string password(79, '\x01');  // every byte takes two characters
  // 79 bytes need 1 + 158 + 1 = 160 of these 162.
  char scrambled[2 * 80 + 2];
  scramblePassword(scrambled, password.c_str());
  char plain[80];
  unscramblePassword(plain, scrambled, sizeof plain);
  EXPECT_EQ(std::string(plain), password);
}

}  // namespace
