// Both resource libraries load and hand out their texts through XLoadString.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libraries.h"

namespace qor::resources::testing {
namespace {

// Checks the function XLoadString that each resource library exports, called as load()(id, buffer,
// size). The parameterized tests run once per library and cover loading, unknown ids, unusable
// buffers and agreement with LoadString. The others compare fixed texts, then the cut-off in small
// buffers, where the length is counted in bytes and a Japanese character takes two. Buffers are
// often filled with x beforehand, so that a byte written, or left alone, can be told apart.
class ResEachLibrary : public ::testing::TestWithParam<const char*> {};

TEST_P(ResEachLibrary, LoadsAndExportsXLoadString) {
  LoadedLibrary library(GetParam());
  ASSERT_NE(library.module(), nullptr) << GetParam();
  ASSERT_NE(library.load(), nullptr);
}

TEST_P(ResEachLibrary, UnknownIdLeavesATerminatedEmptyText) {
  LoadedLibrary library(GetParam());
  ASSERT_NE(library.load(), nullptr);
  // Covers zero, ids just past the end of a range, the largest 16-bit id and one that needs more
  // than 16 bits.
  for (UINT id : {0u, 0x4616u + 1, 0x6801u + 181, 0xFFFFu, 0x12345u}) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(library.load()(id, buffer, sizeof(buffer)), 0) << id;
    // The fill leaves no zero byte behind, so this terminator can only come from the call.
    EXPECT_EQ(buffer[0], '\0') << id;
  }
}

TEST_P(ResEachLibrary, NothingIsWrittenForAnEmptyBuffer) {
  LoadedLibrary library(GetParam());
  ASSERT_NE(library.load(), nullptr);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // With no room even for a terminator, the call must return 0 and leave the buffer alone. A null
  // buffer gives the same answer whatever size is claimed.
  EXPECT_EQ(library.load()(0x4500, buffer, 0), 0);
  EXPECT_EQ(library.load()(0x4500, buffer, -5), 0);
  EXPECT_EQ(library.load()(0x4500, nullptr, 10), 0);
  // The buffer has no terminator, so its length is given explicitly.
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

TEST_P(ResEachLibrary, LoadStringWithTheLibraryHandleReadsTheSameTexts) {
  LoadedLibrary library(GetParam());
  ASSERT_NE(library.module(), nullptr);
  for (UINT id : {0x4500u, 0x4600u, 0x4700u, 0x6801u, 0x6949u}) {
    char buffer[256];
    ASSERT_GT(LoadString(library.module(), id, buffer, sizeof(buffer)), 0) << id;
    EXPECT_EQ(std::string(buffer), library.text(id)) << id;
  }
}

// The library name is the test parameter, so each test above runs for both languages.
INSTANTIATE_TEST_SUITE_P(Resources, ResEachLibrary, ::testing::Values(kJapanese, kEnglish));

struct KnownText {
  const char* library;
  UINT id;
  const char* text;
};

TEST(ResXLoadString, KnownTextsInEachLanguage) {
  const KnownText cases[] = {
      {kJapanese, 0x4500, "True"},
      {kEnglish, 0x4503, "No"},
      {kJapanese, 0x4600, "シリアルポートの設定に失敗しました"},
      {kEnglish, 0x4600, "Failure set up serial"},
      {kEnglish, 0x4608, "Failure read DLL"},
      {kJapanese, 0x4700, "日"},
      {kEnglish, 0x4706, "Sa"},
      {kJapanese, 0x400C, "QORWin32 - COM%d"},
      {kEnglish, 0x4043, "QORWin32 - Net %d"},
      {kJapanese, 0x4A05, "9600"},
      {kJapanese, 0x6801 + 26, "↑"},
      {kEnglish, 0x6801 + 158, "Alt+D"},
      {kJapanese, 0x6703, "CR+LF"},
      {kEnglish, 0x6900 + 73, "Macro menu"},
      {kJapanese, 0x7801, "LEFT.BMP"},
  };
  for (const KnownText& c : cases) {
    LoadedLibrary library(c.library);
    ASSERT_NE(library.load(), nullptr) << c.library;
    char buffer[256];
    int copied = library.load()(c.id, buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer), c.text) << c.library << " " << std::hex << c.id;
    // The return value counts bytes without the terminator, so a single kanji gives 2.
    EXPECT_EQ(copied, static_cast<int>(std::strlen(c.text)))
        << c.library << " " << std::hex << c.id;
  }
}

// The rule: at most size - 1 bytes and the terminator; a double-byte
// character is copied whole or not at all.
struct Truncation {
  const char* library;
  UINT id;
  int size;
  const char* text;
};

TEST(ResXLoadString, SmallBuffersTruncateAtWholeCharacters) {
  // In the last three rows the prefix takes 11 bytes. The next character needs two more and the
  // terminator one, so it first fits at size 14. At size 13 one byte is free, but half a character
  // must not be copied.
  const Truncation cases[] = {
      {kEnglish, 0x4501, 1, ""},  // "False"
      {kEnglish, 0x4501, 2, "F"},
      {kEnglish, 0x4501, 5, "Fals"},
      {kEnglish, 0x4501, 6, "False"},
      {kEnglish, 0x4501, 7, "False"},
      {kJapanese, 0x4700, 2, ""},  // "日": two bytes
      {kJapanese, 0x4700, 3, "日"},
      {kJapanese, 0x4504, 2, ""},  // "参照...": 4 bytes of kanji
      {kJapanese, 0x4504, 3, "参"},
      {kJapanese, 0x4504, 4, "参"},
      {kJapanese, 0x4504, 5, "参照"},
      {kJapanese, 0x4504, 6, "参照."},
      {kJapanese, 0x4043, 12, "QORWin32 - "},  // then a double-byte character
      {kJapanese, 0x4043, 13, "QORWin32 - "},
      {kJapanese, 0x4043, 14, "QORWin32 - ネ"},
  };
  for (const Truncation& c : cases) {
    LoadedLibrary library(c.library);
    ASSERT_NE(library.load(), nullptr);
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    int copied = library.load()(c.id, buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.text) << std::hex << c.id << std::dec << " size " << c.size;
    EXPECT_EQ(copied, static_cast<int>(std::strlen(c.text)))
        << std::hex << c.id << std::dec << " size " << c.size;
    // The buffer is larger than any size in the table, so this index stays inside it and shows the
    // first byte the call may not touch.
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer, size " << c.size;
  }
}

TEST(ResXLoadString, WeekdayWordsFitTheirThreeByteBuffer) {
  for (const char* name : {kJapanese, kEnglish}) {
    LoadedLibrary library(name);
    ASSERT_NE(library.load(), nullptr);
    for (UINT day = 0; day < 7; ++day) {
      char buffer[4];
      // Three bytes hold one double-byte character or two Latin letters, plus the terminator. The
      // size passed is 3 although the array has 4.
      library.load()(0x4700 + day, buffer, 3);
      EXPECT_EQ(std::string(buffer), library.text(0x4700 + day)) << name << " day " << day;
      // Two empty texts would also compare equal, so the word must not be empty.
      EXPECT_FALSE(library.text(0x4700 + day).empty());
    }
  }
}

TEST(ResXLoadString, BooleanWordsAreTheProgramsOwn) {
  const char* words[] = {"True", "False", "Yes", "No"};
  for (const char* name : {kJapanese, kEnglish}) {
    LoadedLibrary library(name);
    ASSERT_NE(library.load(), nullptr);
    // The four words have consecutive ids and are English in both libraries.
    for (UINT i = 0; i < 4; ++i) EXPECT_EQ(library.text(0x4500 + i), words[i]) << name;
  }
}

}  // namespace
}  // namespace qor::resources::testing
