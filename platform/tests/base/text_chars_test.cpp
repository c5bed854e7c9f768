// Stepping over CP932 characters, case mapping that skips trail bytes, and
// the lstr* functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win.h"

namespace {

// Checks how the text functions treat CP932 strings, where a lead byte and the trail byte after it
// form one character. The lead byte ranges come first because the rest builds on them: case
// mapping, stepping and case-blind comparison must step over pairs, whose trail byte can have the
// value of an ASCII letter. The tests share no state; each runs a table or a short fixed sequence
// on local buffers. The last two cover copying with a size limit and the sign of comparisons.
TEST(TextChars, LeadBytes) {
  struct Case {
    int byte;
    bool lead;
  } cases[] = {{0x40, false}, {0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false},
               {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}, {0xFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(c.byte)) != FALSE, c.lead) << std::hex << c.byte;
  }
}

TEST(TextChars, UpperAndLowerSkipTrailBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string upper;
    std::string lower;
  } cases[] = {
      {"ascii", "abcXYZ1", "ABCXYZ1", "abcxyz1"},
      {"trail bytes 0x61-0x7A", "a\x83\x61z\x83\x7A", "A\x83\x61Z\x83\x7A", "a\x83\x61z\x83\x7A"},
      {"trail bytes 0x41-0x5A", "Q\x82\x41\x82\x5Aq", "Q\x82\x41\x82\x5AQ", "q\x82\x41\x82\x5Aq"},
      {"lead byte before an invalid trail", "\x83 a", "\x83 A", "\x83 a"},
      {"lead byte at the end", "ab\x83", "AB\x83", "ab\x83"},
      {"halfwidth katakana are single bytes",
       "\xB1"
       "a",
       "\xB1"
       "A",
       "\xB1"
       "a"},
  };
  for (const Case& c : cases) {
    // The mapping works in place, so each direction gets its own copy of the input.
    std::string upper = c.input;
    std::string lower = c.input;
    EXPECT_EQ(CharUpper(upper.data()), upper.data());
    CharLower(lower.data());
    EXPECT_EQ(upper, c.upper) << c.name;
    EXPECT_EQ(lower, c.lower) << c.name;
    std::string buffered = c.input;
    // This form takes a byte count instead of stopping at a terminator, and returns the number of
    // bytes handled.
    EXPECT_EQ(CharUpperBuff(buffered.data(), static_cast<DWORD>(buffered.size())), buffered.size());
    EXPECT_EQ(buffered, c.upper) << c.name;
  }
}

TEST(TextChars, BufferedMappingStopsAtItsLength) {
  // The literal is split because a hex escape takes every hex digit after it: \x83a would be read
  // as one escape.
  char text[] =
      "a\x83"
      "a";
  CharUpperBuff(text, 2);  // the pair is cut by the length: 0x83 stands alone
  EXPECT_STREQ(text,
               "A\x83"
               "a");
  char lower[] = "ABC";
  // Length 2 covers A and B; C lies outside it and keeps its case.
  CharLowerBuff(lower, 2);
  EXPECT_STREQ(lower, "abC");
}

TEST(TextChars, OneCharacterInThePointer) {
  // A value that fits in the low word is taken as a character, not an address, and the mapped
  // character comes back in the pointer the same way.
  EXPECT_EQ(
      reinterpret_cast<uintptr_t>(CharUpper(reinterpret_cast<LPSTR>(static_cast<uintptr_t>('q')))),
      static_cast<uintptr_t>('Q'));
  EXPECT_EQ(
      reinterpret_cast<uintptr_t>(CharLower(reinterpret_cast<LPSTR>(static_cast<uintptr_t>('Q')))),
      static_cast<uintptr_t>('q'));
}

TEST(TextChars, NextAndPrevious) {
  const char text[] =
      "a\x83\x61"
      "b\x83";
  const char* p = text;
  // The bytes are a, 83 61, b, 83 and the terminator. The second step crosses the pair from 1 to
  // 3, the lone lead byte at 4 counts as one character, and at the terminator the pointer stays
  // put.
  const char* steps[] = {text + 1, text + 3, text + 4, text + 5, text + 5};
  for (const char* expected : steps) {
    p = CharNext(p);
    EXPECT_EQ(p, expected);
  }
  // CharPrev needs the start of the text: looking back from offset 3, the byte 0x61 alone could be
  // the letter a or a trail byte.
  EXPECT_EQ(CharPrev(text, text + 5), text + 4);
  EXPECT_EQ(CharPrev(text, text + 4), text + 3);
  EXPECT_EQ(CharPrev(text, text + 3), text + 1);  // over the pair
  EXPECT_EQ(CharPrev(text, text + 1), text);
  EXPECT_EQ(CharPrev(text, text), text);
}

TEST(TextChars, CopyAndConcatenate) {
  char buffer[16];
  struct Case {
    // The size includes the terminator, so 4 leaves room for "abc" and 1 gives an empty string.
    int size;
    const char* expected;
  } cases[] = {{1, ""}, {2, "a"}, {4, "abc"}, {5, "abcd"}, {16, "abcd"}};
  for (const Case& c : cases) {
    // The filler makes a missing terminator show up as extra x characters.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(lstrcpyn(buffer, "abcd", c.size), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.size;
  }
  lstrcpy(buffer, "ab");
  lstrcat(buffer, "cd");
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(lstrlen(buffer), 4);
  EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(TextChars, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int exact;
    int folded;
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "ABC", 1, 0},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},
      {"\x83\x61", "\x83\x41", 1, 1},  // trail bytes are not letters
      {"\x83\x61x", "\x83\x61X", 1, 0},
      {"\x90", "a", 1, 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    // The size of a comparison result carries no meaning, so it is reduced to -1, 0 or 1 before it
    // is checked.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(lstrcmp(c.a, c.b)), c.exact) << c.a << " " << c.b;
    EXPECT_EQ(sign(lstrcmpi(c.a, c.b)), c.folded) << c.a << " " << c.b;
  }
}

}  // namespace
