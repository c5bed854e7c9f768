// Received names as local paths: what a good name becomes, and that no
// name leads out of the folder or onto a folder.
#include <gtest/gtest.h>

#include <string>

#include "received_name.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace hostlink {
namespace {

TEST(ReceivedName, NameIsTheLastComponentWithoutBadBytes) {
  const struct {
    const char* remote;
    const char* name;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"dir/a*b?.txt", "ab.txt"},
      {"one\\two/three<.bin", "three.bin"},
      {"/abs/path/x", "x"},
      {"C:\\Windows\\x.ini", "x.ini"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"name\x01with\x1f\x7f"
       "controls",
       "namewith\x7f"
       "controls"},
      {"a\tb,c=d\"e", "abcde"},
      // Double-byte characters stay whole: a second byte 0x5C or 0x7C is
      // part of its character, neither a separator nor a dropped byte.
      {"\x83\x5c"
       "file",
       "\x83\x5c"
       "file"},
      {"\x83|x", "\x83|x"},
      {"\x83\x7C\x83\x43.txt", "\x83\x7C\x83\x43.txt"},
      {"\x95\\\\x", "x"},  // the second '\\' is on its own
      // A lead byte that '/' or '\\' cannot follow is no character: the
      // separator separates and the lead byte is dropped.
      {"\x81/sub9", "sub9"},
      {"\x81\\sub9", "\x81\\sub9"},  // 0x81 0x5C is one character
      {"ab\x81", "ab"},
      {"a\x81\x01\x81\x5c"
       "b",
       "a\x81\x5c"
       "b"},  // no lead byte left to pair with another character's
      {"\xE0\x1F/x", "x"},
      {"\xB1\xB2", "\xB1\xB2"},  // single-byte katakana
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(receivedFileName(c.remote), c.name) << c.remote;
  EXPECT_EQ(receivedFileName(nullptr), "");
  EXPECT_EQ(receivedFileName(std::string(300, 'a').c_str()), std::string(256, 'a'));
  // A double-byte character that would straddle the limit is left out.
  const std::string kanji = "a" + std::string(300, '\x88');
  EXPECT_EQ(receivedFileName(kanji.c_str()), "a" + std::string(254, '\x88'));
}

TEST(ReceivedName, PathStaysInTheFolderAndNeverNamesAFolder) {
  qor::testing::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(CreateDirectory((folder / "sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectory((folder / "\x81").c_str(), nullptr));  // shown as '?'
  const std::string base = folder.path() + "/";
  const struct {
    const char* remote;
    std::string path;
  } cases[] = {
      {"a/b/c<d.txt", base + "cd.txt"},
      {"../../etc/passwd", base + "passwd"},
      {"\x81/sub9", base + "sub9"},
      {"\x83\x5c"
       "sub",
       base + "\x83\x5c"
              "sub"},
      {"..", ""},
      {".", ""},
      {"dir/..", ""},
      {"..\\", ""},
      {"", ""},
      {"***", ""},
      {"\x81", ""},
      {"sub", ""},     // a folder where the file would go
      {"x/\x81", ""},  // nothing left of a lone lead byte
      {"\xFF", ""},    // no CP932 character: '?' on the disk, the folder above
  };
  for (const auto& c : cases) {
    EXPECT_EQ(receivedFilePath(base.c_str(), c.remote), c.path) << c.remote;
  }
  // Without a separator at the folder's end one is put in; a trailing
  // second byte 0x5C is no separator.
  EXPECT_EQ(receivedFilePath(folder.path().c_str(), "x"), base + "x");
  EXPECT_EQ(receivedFilePath("dl\\", "x"), "dl\\x");
  EXPECT_EQ(receivedFilePath("\x95\\", "x"), "\x95\\/x");
  EXPECT_EQ(receivedFilePath("", "x"), "x");
  // A path that would not fit whole is refused, never cut into another name.
  const std::string fits(kReceivedPathMax - base.size(), 'n');
  EXPECT_EQ(receivedFilePath(base.c_str(), fits.c_str()), base + fits);
  EXPECT_EQ(receivedFilePath(base.c_str(), (fits + "x").c_str()), "");
}

}  // namespace
}  // namespace hostlink
