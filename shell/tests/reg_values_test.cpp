// Registry and INI value readers and writers, and the header escapes.
#include <cstring>

#include "shell/reg_values.h"
#include "shell_test_support.h"

namespace {

// Gives each test an open key in the store file that belongs to that test. The base class runs
// first on the way in, because it points QOR_REGISTRY_FILE at the test's folder before the key is
// created, and last on the way out, so the key is closed before the base flushes the store.
class ShellRegValues : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    key_ = createKey("Software\\Olvento\\Terminal\\Test");
  }
  void TearDown() override {
    RegCloseKey(key_);
    RegistryTest::TearDown();
  }
  HKEY key_ = nullptr;
};

TEST_F(ShellRegValues, BooleanWordsReadInAnyCase) {
  struct Case {
    const char* stored;
    int expected;  // -1: the default (7) stays
  } cases[] = {
      {"TRUE", 1}, {"yes", 1}, {"1", 1},      {"1xyz", 1}, {"false", 0}, {"NO", 0},
      {"0", 0},    {"2", -1},  {"maybe", -1}, {"", -1},    {" yes", -1},
  };
  // Text is judged by its first character where that is a digit, so "1xyz" counts as 1. A leading
  // space is not skipped, which leaves " yes" unrecognised.
  for (const Case& c : cases) {
    setString(key_, "Flag", c.stored);
    // 7 is neither 0 nor 1, so a variable the reader left alone can be told from one it wrote.
    int value = 7;
    regReadBool(key_, "Flag", &value);
    EXPECT_EQ(value, c.expected < 0 ? 7 : c.expected) << "stored '" << c.stored << "'";
  }
}

TEST_F(ShellRegValues, BooleanAsDwordOneLeavesTheDefault) {
  // The number 1 is the byte 0x01 and not the character '1', so it does not count as a true word.
  setDword(key_, "Flag", 1);
  int value = 7;
  regReadBool(key_, "Flag", &value);
  EXPECT_EQ(value, 7);
}

TEST_F(ShellRegValues, BooleanTooLongOrMissingLeavesTheDefault) {
  // The text starts with '1', which as a short text reads as 1, so here the length alone makes the
  // reader leave the value.
  setString(key_, "Flag", std::string(200, '1'));
  int value = 7;
  regReadBool(key_, "Flag", &value);
  // One variable goes through both reads, so a change made by either would show.
  regReadBool(key_, "Absent", &value);
  EXPECT_EQ(value, 7);
}

TEST_F(ShellRegValues, WritersUseTheLibraryWordsWhichReadBack) {
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  // The two writers use different word pairs: this one a yes/no word, the next a true/false word.
  // The capitals come from the library; the test below gets "No" and "True" without one.
  EXPECT_EQ(regWriteBool(key_, "A", 1), ERROR_SUCCESS);
  EXPECT_EQ(regWriteTrueFalse(key_, "B", 0), ERROR_SUCCESS);
  EXPECT_EQ(getString(key_, "A"), "YES");
  EXPECT_EQ(getString(key_, "B"), "FALSE");
  // Both start at the opposite of what is expected, so a read that does nothing fails the test.
  int a = 0, b = 1;
  regReadBool(key_, "A", &a);
  regReadBool(key_, "B", &b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST_F(ShellRegValues, WritersWithoutLibraryUseTheOwnWords) {
  // No bind is needed to reach this state: the base SetUp has already unbound the library.
  regWriteBool(key_, "A", 0);
  regWriteTrueFalse(key_, "B", 1);
  EXPECT_EQ(getString(key_, "A"), "No");
  EXPECT_EQ(getString(key_, "B"), "True");
}

TEST_F(ShellRegValues, DwordAndByteRoundTrip) {
  // A negative number survives although the registry type is unsigned: the same 32 bits come back
  // as an int.
  EXPECT_EQ(regWriteDword(key_, "N", -5), ERROR_SUCCESS);
  int n = 0;
  EXPECT_EQ(regReadDword(key_, "N", &n), 1);
  EXPECT_EQ(n, -5);
  // Only the low byte reaches a BYTE target: 0x1234 reads as 0x34, and the read still counts as a
  // success.
  setDword(key_, "B", 0x1234);
  BYTE b = 9;
  EXPECT_EQ(regReadByte(key_, "B", &b), 1);
  EXPECT_EQ(b, 0x34);
  // The number readers return 1 for a value found and 0 for a missing one, and then leave the
  // target as it was, here still -5.
  EXPECT_EQ(regReadDword(key_, "Absent", &n), 0);
  EXPECT_EQ(n, -5);
}

TEST_F(ShellRegValues, StringLongerThanItsBufferReadsAsItsFirstCharacters) {
  setString(key_, "S", "abcdefghijkl");
  // Ten bytes hold nine characters and the terminator, so "jkl" is lost and the read still returns
  // 1.
  char buffer[10];
  ASSERT_EQ(regReadString(key_, "S", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abcdefghi");
  // A double-byte character that does not fit whole is left out.
  setString(key_, "J", "abcdefgh\x93\xfa");
  // Nine bytes would end between 0x93 and 0xfa, so the text is cut after the eight letters.
  ASSERT_EQ(regReadString(key_, "J", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abcdefgh");
  std::strcpy(buffer, "kept");
  EXPECT_EQ(regReadString(key_, "Absent", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "kept");
}

class ShellIniValues : public RegistryTest {
 protected:
  // The base class is constructed before this member, so folder_ already exists here.
  std::string file_ = folder_ / "TEST.INI";
  // Writes through the Windows call and not the shell's writers, so the readers are tested on
  // exactly the text given.
  void put(const char* key, const char* value) {
    WritePrivateProfileString("S", key, value, file_.c_str());
  }
};

TEST_F(ShellIniValues, IntegerRules) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"-12abc", -12},
      {"--7", -7},
      {"abc", 99},
      {"", 99},
      {"5-3", 5},
      {"99999999999999", 2147483647},
      {"-99999999999999", -2147483647 - 1},
  };
  // The number ends at the first character that cannot continue it ("5-3" gives 5), numbers too
  // large for an int stop at its limits, and text without digits gives the default 99. The lowest
  // int is spelled as a subtraction because 2147483648 does not fit an int.
  for (const Case& c : cases) {
    put("N", c.text);
    EXPECT_EQ(iniReadInt("S", "N", 99, file_.c_str()), c.expected) << "text '" << c.text << "'";
  }
}

TEST_F(ShellIniValues, BooleanRules) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"", 5}, {"1xyz", 1}, {"true", 1}, {"No", 0}, {"0", 0}, {"perhaps", 5}};
  // The default 5 is neither 0 nor 1, so the empty text and the unknown word visibly fall back to
  // it.
  for (const Case& c : cases) {
    put("B", c.text);
    EXPECT_EQ(iniReadBool("S", "B", 5, file_.c_str()), c.expected) << "text '" << c.text << "'";
  }
}

TEST_F(ShellIniValues, WritersRoundTrip) {
  EXPECT_TRUE(iniWriteInt("S", "I", -3, file_.c_str()));
  EXPECT_TRUE(iniWriteLong("S", "L", 115200, file_.c_str()));
  EXPECT_TRUE(iniWriteBool("S", "B", 1, file_.c_str()));
  EXPECT_TRUE(iniWriteYesNo("S", "Y", 0, file_.c_str()));
  EXPECT_EQ(iniReadInt("S", "I", 0, file_.c_str()), -3);
  EXPECT_EQ(iniReadInt("S", "L", 0, file_.c_str()), 115200);
  // Each default passed here is the opposite of the value written, so a missing key cannot pass
  // for a successful read.
  EXPECT_EQ(iniReadBool("S", "B", 0, file_.c_str()), 1);
  EXPECT_EQ(iniReadBool("S", "Y", 1, file_.c_str()), 0);
  char text[16];
  // Reads the raw text, since iniReadBool would accept other words for 1 as well.
  GetPrivateProfileString("S", "B", "", text, sizeof text, file_.c_str());
  EXPECT_STREQ(text, "True");
}

TEST_F(ShellIniValues, WriteFailureIsReported) {
  std::string blocked = folder_ / "file-not-folder";
  // A regular file stands where the path needs a folder, so the INI file below it cannot be
  // created.
  writeAll(blocked, "x");
  EXPECT_FALSE(iniWriteInt("S", "I", 1, (blocked + "/QOR.INI").c_str()));
}

TEST(ShellBackslashEscapes, Decoding) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"a\\eb",
       "a\x1b"
       "b"},
      {"x\\", "x"},
      {"\\a\\n\\r\\t", "\a\n\r\t"},
      {"\\\\", "\\"},
      {"\\\"q\"", "\"q"},
      {"\\z", "z"},
      {"\x95\\x", "\x95\\x"},  // trail byte 0x5C belongs to its character
      {"ab\x95", "ab\x95"},    // a lead byte at the very end passes alone
  };
  // An unknown escape such as \z loses only its backslash, and a lone backslash at the end
  // disappears. After the lead byte 0x95 a backslash code is the second half of a character and
  // starts no escape.
  for (const Case& c : cases) {
    char out[32];
    decodeBackslashEscapes(out, c.input);
    EXPECT_STREQ(out, c.expected) << "input '" << c.input << "'";
    char same[32];
    std::strcpy(same, c.input);
    // Decoding never makes the text longer, which is why source and target may be the same buffer.
    decodeBackslashEscapes(same, same);
    EXPECT_STREQ(same, c.expected) << "in place, input '" << c.input << "'";
  }
}

TEST(ShellBackslashEscapes, EncodingReversesDecoding) {
  // The last text is two double-byte characters whose second byte has the code of a backslash;
  // doubling that byte would break the round trip.
  const char* texts[] = {"> ", "\x1b[7m>\x1b[m ", "a\\b\"c\"", "\t\r\n\a", "\x95\\\x95\\"};
  for (const char* text : texts) {
    char encoded[64];
    char decoded[64];
    encodeBackslashEscapes(encoded, text, sizeof encoded);
    decodeBackslashEscapes(decoded, encoded);
    EXPECT_STREQ(decoded, text);
  }
  // Four bytes take 'a', the two characters of \e and the terminator; the final 'b' no longer
  // fits.
  char small[4];
  encodeBackslashEscapes(small,
                         "a\x1b"
                         "b",
                         sizeof small);
  EXPECT_STREQ(small, "a\\e");  // whole escapes only
}

}  // namespace
