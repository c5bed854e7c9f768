// wsprintf formats.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>

#include "win.h"

namespace {

// wvsprintf without the compiler's format checks, for malformed formats and
// arguments wider than their conversion (an int beyond a short for %hd).
int unchecked(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The caller gets the length unchanged, so this can stand in for wsprintf in the table below.
  int length = wvsprintf(buffer, format, args);
  va_end(args);
  return length;
}

TEST(TextWsprintf, FormatTable) {
  char b[1100];
  // Some results worked out: 70000 as a short is 70000 - 65536 = 4464; %05d counts the minus sign
  // in the width and puts the zeros after it, giving -0042; %5.2s first cuts the text to two
  // characters and then pads it to five.
  struct Case {
    // The calls differ in their argument types, so each is stored as a callable. All write to the
    // same b, which must be checked before the next case runs.
    std::function<int()> format;
    const char* expected;
  } cases[] = {
      {[&] { return wsprintf(b, "%d", -42); }, "-42"},
      {[&] { return wsprintf(b, "%u", 4000000000u); }, "4000000000"},
      {[&] { return wsprintf(b, "%x %X", 0xbeefu, 0xbeefu); }, "beef BEEF"},
      {[&] { return wsprintf(b, "%02d:%02d:%02d", 1, 2, 33); }, "01:02:33"},
      {[&] { return wsprintf(b, "%04X)", 0x1Au); }, "001A)"},
      {[&] { return wsprintf(b, "%ld %lu %lx", -5L, 7UL, 255UL); }, "-5 7 ff"},
      {[&] { return wsprintf(b, "%08lx", 0xabcUL); }, "00000abc"},
      {[&] { return wsprintf(b, "%5ld|", 42L); }, "   42|"},
      {[&] { return wsprintf(b, "%-10s|", "ab"); }, "ab        |"},
      {[&] { return wsprintf(b, "%5.2s|", "abcdef"); }, "   ab|"},
      {[&] { return wsprintf(b, " %13s", "x"); }, "             x"},
      {[&] { return wsprintf(b, "%c%c%02d0", 'A', 'B', 7); }, "AB070"},
      {[&] { return wsprintf(b, "%02ld%%\r", 5L); }, "05%\r"},
      {[&] { return wsprintf(b, "%2x", 5u); }, " 5"},
      {[&] { return wsprintf(b, "%-4d|", -3); }, "-3  |"},
      {[&] { return wsprintf(b, "%05d", -42); }, "-0042"},
      {[&] { return wsprintf(b, "%#x", 255u); }, "0xff"},
      {[&] { return unchecked(b, "%hd", 70000); }, "4464"},
      {[&] { return wsprintf(b, "%.3d", 7); }, "007"},
      {[&] { return unchecked(b, "%s", static_cast<const char*>(nullptr)); }, "(null)"},
      {[&] { return wsprintf(b, "%d \x8E\x9E", 5); }, "5 \x8E\x9E"},  // "%d 時"
      {[&] { return wsprintf(b, "\033[%d;%dR", 12, 80); }, "\033[12;80R"},
      {[&] { return wsprintf(b, "COM%d", 3); }, "COM3"},
      {[&] { return unchecked(b, "50%"); }, "50%"},
  };
  int index = 0;
  for (const Case& c : cases) {
    int length = c.format();
    EXPECT_STREQ(b, c.expected) << "case " << index;
    // The returned length is in bytes without the terminator, so a two-byte character counts as 2.
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size())) << "case " << index;
    ++index;
  }
}

TEST(TextWsprintf, OutputIsCappedAt1024BytesWithTerminator) {
  std::string longText(3000, 'x');
  // The buffer is larger than the cap, so a cut at 1023 comes from wsprintf itself, which is not
  // told the buffer's size.
  char buffer[2048];
  EXPECT_EQ(wsprintf(buffer, "%s", longText.c_str()), 1023);
  EXPECT_EQ(std::string(buffer).size(), 1023u);
  // The width does not fit in an int; it must end at the cap and not wrap round to a small or
  // negative number.
  EXPECT_EQ(unchecked(buffer, "%99999999999999999999d", 1), 1023);  // saturated width
  // Padding counts towards the cap too: after "ab" there is room for 1021 blanks, and the final c
  // is dropped.
  EXPECT_EQ(wsprintf(buffer, "ab%-5000sc", ""), 1023);
}

}  // namespace
