// DOS wildcards and FindFirstFile/FindNextFile.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../../src/base/find_match.h"
#include "testsupport/temp_folder.h"
#include "win.h"

namespace {

using qor::testing::TempFolder;

// Checks DOS wildcards at two levels: the matcher alone against a table of masks and names, then
// the find calls on files in a temporary folder. Names go through the calls as CP932 bytes but lie
// on disk as UTF-8, so one character is escaped differently where a test creates it and where it
// expects it. findAll gathers a listing together with the error that ended it, which tells an
// exhausted listing from one with no match or no folder.
TEST(FileFind, WildcardTable) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme.txt", true},
      {"*.*", "README", true},  // "*.*" matches names without a dot too
      {"*", "a.b.c", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "NOTES.TXT", true},
      {"*.txt", "notes.txt.bak", false},
      {"QOR?.LOG", "qor1.log", true},
      {"QOR?.LOG", "qor.log", false},
      {"QOR?.LOG", "qor12.log", false},
      {"abc.*", "abc", true},  // a final ".*" also matches no extension
      {"abc.*", "abc.d", true},
      {"abc.*", "abcd", false},
      {"*.", "noext", true},  // a final "." matches only names without a dot
      {"*.", "has.ext", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*zip", "file.zip", true},
      {"\x95\x5C*", "\x95\x5C\x8E\xA6.txt", true},  // 表示.txt
      {"?.txt", "\x95\x5C.txt", true},              // one double-byte character is one '?'
      {"??.txt", "\x95\x5C.txt", false},
      {"\x83\x61.txt", "\x83\x41.txt", false},  // trail bytes are not case-folded
      {"exact.name", "EXACT.NAME", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor::platform::matchDosWildcard(c.mask, c.name), c.match)
        << c.mask << " vs " << c.name;
  }
}

// Sets error on both paths: from FindFirstFile when nothing opens, otherwise from the FindNextFile
// that ended the loop. That second value is read before FindClose can replace it. The names come
// back sorted because a folder has no fixed listing order.
std::vector<std::string> findAll(const std::string& pattern, DWORD* error) {
  std::vector<std::string> names;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  do {
    names.push_back(data.cFileName);
  } while (FindNextFile(find, &data));
  *error = GetLastError();
  EXPECT_TRUE(FindClose(find));
  // A handle closed once must be refused the second time.
  EXPECT_FALSE(FindClose(find));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileFind, ListsMatchingNamesOfOneFolder) {
  TempFolder folder;
  std::ofstream(folder / "One.TXT") << "12345";
  std::ofstream(folder / "two.txt") << "x";
  std::ofstream(folder / "three.log") << "x";
  std::ofstream(folder / "\xE8\xA1\xA8.txt") << "x";  // 表.txt on disk
  std::ofstream(folder / "caf\xC3\xA9.txt") << "x";   // café: no CP932 form, left out
  DWORD error = 0;
  std::vector<std::string> expected{"One.TXT", "two.txt", "\x95\x5C.txt"};
  // Sorted the same way as the result of findAll, so the place of the double-byte name does not
  // matter.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(findAll(folder / "*.txt", &error), expected);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  // A backslash separator and an upper-case mask still find the lower-case file.
  EXPECT_EQ(findAll(folder.path() + "\\*.LOG", &error), std::vector<std::string>{"three.log"});
  std::vector<std::string> all = findAll(folder / "*.*", &error);
  // Five files were made, but the one without a CP932 form is not listed.
  EXPECT_EQ(all.size(), 6u);  // ".", ".." and four names
  EXPECT_TRUE(findAll(folder / "*.zip", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(findAll(folder / "missing/*.*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FileFind, ReportsSizeAttributesAndTime) {
  TempFolder folder;
  std::ofstream(folder / "data.bin") << "12345";
  CreateDirectory((folder / "sub").c_str(), nullptr);
  WIN32_FIND_DATA data;
  // The lookup ignores case, yet the name reported is the one on disk.
  HANDLE find = FindFirstFile((folder / "DATA.BIN").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "data.bin");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  EXPECT_LT(FileTimeToUnixTime(&now) - FileTimeToUnixTime(&data.ftLastWriteTime), 60);
  FindClose(find);
  find = FindFirstFile((folder / "sub").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(find);
}

}  // namespace
