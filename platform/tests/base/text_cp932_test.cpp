// CP932 <-> UTF-8 conversion checked against the system's iconv over every
// code, and path conversion.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::haveProgram;
using qor::testing::TempFolder;

// One conversion through iconv(3); false when iconv rejects the input.
bool iconvConvert(const char* to, const char* from, const std::string& input, std::string& output) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure with the value -1, not with null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // iconv wants a pointer to writable input, so it works on a copy.
  std::string in = input;
  // Callers pass one character at a time, for which 64 bytes are ample. Longer output would make
  // iconv fail and look like rejected input.
  char out[64];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out;
  size_t outLeft = sizeof(out);
  size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return false;
  output.assign(out, static_cast<size_t>(outPtr - out));
  return true;
}

bool iconvHasCp932() {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Bytes 0xA0 to 0xDF, between the two lead ranges, stand alone; halfwidth katakana are among them.
bool isLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Trail bytes start at 0x40 and so include the backslash 0x5C and the ASCII letters; 0x7F is left
// out.
bool isTrail(int b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

TEST(TextCp932, EveryCodeMatchesIconvBothWays) {
  if (!iconvHasCp932())
    GTEST_SKIP() << "SKIPPED LOUDLY: iconv has no CP932 converter (glibc gconv modules missing)";
  int checked = 0;
  auto check = [&](const std::string& code) {
    std::string expected;
    std::string actual = Cp932ToUtf8(code);
    // A code that iconv rejects must give exactly one question mark, even when it has two bytes.
    if (!iconvConvert("UTF-8", "CP932", code, expected)) {
      EXPECT_EQ(actual, "?") << std::hex << static_cast<int>(static_cast<unsigned char>(code[0]));
      return;
    }
    ++checked;
    EXPECT_EQ(actual, expected) << "code " << std::hex
                                << static_cast<int>(static_cast<unsigned char>(code[0])) << " "
                                << (code.size() > 1
                                        ? static_cast<int>(static_cast<unsigned char>(code[1]))
                                        : 0);
    std::string back;
    // The way back is compared with iconv's choice and not with the original code, because CP932
    // holds some characters twice and only one of the codes comes back. A failed ASSERT leaves
    // just this lambda, so the loops go on.
    ASSERT_TRUE(iconvConvert("CP932", "UTF-8", expected, back));
    EXPECT_EQ(Utf8ToCp932(expected), back)
        << "reverse of code " << std::hex << static_cast<int>(static_cast<unsigned char>(code[0]));
  };
  // Lead bytes are skipped here because they are no complete code; the loops below cover them with
  // their trail bytes.
  for (int b = 1; b < 0x100; ++b) {
    if (!isLead(b)) check(std::string(1, static_cast<char>(b)));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (isTrail(trail)) check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  // Without this floor the test could pass although iconv had rejected nearly everything.
  EXPECT_GT(checked, 7000);  // the assigned part of the code page was covered
}

// The whole code page as one text through the iconv program.
TEST(TextCp932, AllValidCodesAsOneTextMatchTheIconvProgram) {
  if (!iconvHasCp932() || !haveProgram("iconv")) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the iconv program or its CP932 converter is missing";
  }
  std::string text;
  std::string ignored;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && isLead(lead); ++trail) {
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      // The converted text is not needed, only whether the code is assigned: one unassigned code
      // would make the iconv program fail on the whole file.
      if (isTrail(trail) && iconvConvert("UTF-8", "CP932", code, ignored)) text += code;
    }
    // Each round also adds one-byte characters and a line end, so pairs are tested next to single
    // bytes. Backslash and tilde are included because some Shift-JIS variants map them elsewhere.
    text += "a\\~\xB1\r\n";
  }
  TempFolder folder;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the command reads it. Binary mode keeps the line ends as written.
  std::ofstream(folder / "in.txt", std::ios::binary) << text;
  std::string command =
      "iconv -f CP932 -t UTF-8 " + (folder / "in.txt") + " > " + (folder / "out.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string expected = contentsOf(folder / "out.txt");
  EXPECT_EQ(Cp932ToUtf8(text), expected);
  // Only the length is compared, since a character with two codes may come back as the other one,
  // which has two bytes as well.
  EXPECT_EQ(Utf8ToCp932(expected).size(), text.size());
}

TEST(TextCp932, UnconvertibleInputBecomesQuestionMarks) {
  // A well-formed character outside the code page gives one question mark, however many bytes it
  // has: the four-byte emoji becomes a single one. Malformed UTF-8 gives one for each byte, so the
  // surrogate ED A0 80 becomes three and the cut sequence E3 81 two.
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp932;
  } cases[] = {
      {"emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"latin letter outside the code page", "\xC3\xA9", "?"},
      {"lone continuation byte",
       "\x80"
       "x",
       "?x"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"cut sequence at the end", "\xE3\x81", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"hiragana a", "\xE3\x81\x82", "\x82\xA0"},
      {"halfwidth katakana", "\xEF\xBD\xB1", "\xB1"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.name;
  }
  EXPECT_EQ(Cp932ToUtf8("\x81"), "?");            // lead byte at the end
  // The space, 0x20, is below the trail range, so it is not swallowed with the lead byte and stays
  // in the output.
  EXPECT_EQ(Cp932ToUtf8("\x81 a"), "? a");        // lead byte without a trail byte
  EXPECT_EQ(Cp932ToUtf8("\x80\xA0\xFD"), "???");  // unassigned single bytes
}

TEST(TextCp932, PathsTakeBothSeparatorsButNotTrailBytes) {
  // In 95 5C 5C 78 the first 5C is the trail byte of a character and the second is the separator,
  // so only the second turns into a slash. Replacing backslashes byte by byte would break such
  // names.
  struct Case {
    const char* cp932;
    const char* system;
  } cases[] = {
      {"dir\\file.txt", "dir/file.txt"},
      {"a/b\\c", "a/b/c"},
      {"\x95\x5C\\x", "\xE8\xA1\xA8/x"},                                     // 表 ends in 0x5C
      {"\x83\x5C\x83\x74\x83\x67", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"},  // ソフト
      {"\x95/x", "?/x"},  // a lead byte before '/' is no pair
      {"x\x95", "x?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathToSystem(c.cp932), c.system) << c.cp932;
  }
  // The way back keeps forward slashes; the 0x5C in the result is the trail byte of the converted
  // character.
  EXPECT_EQ(PathFromSystem("/tmp/\xE8\xA1\xA8/x"), "/tmp/\x95\x5C/x");
}

}  // namespace
