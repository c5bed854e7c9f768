// The test host's file names: cleaning, local paths and numbered backups.
#include <gtest/gtest.h>

#include <filesystem>

#include "names.h"
#include "peer_run.h"

namespace qorxfer {
namespace {

TEST(QorxferNames, CleanFileNameTakesTheLastComponentWithoutBadCharacters) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"dir/a*b?.txt", "ab.txt"},
      {"one\\two/three<.bin", "three.bin"},
      {"/abs/path/x", "x"},
      {"name\x01with\x1f"
       "controls",
       "namewithcontrols"},
      {"\x83\x5c"
       "file",
       "\x83\x5c"
       "file"},              // a trail byte 0x5C is no separator
      {"\x83|x", "\x83|x"},  // nor is a trail byte 0x7C dropped
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanFileName(c.path), c.name) << c.path;
  EXPECT_EQ(cleanFileName(std::string(300, 'a').c_str()).size(), kMaxName);
}

TEST(QorxferNames, LocalPathNeverLeavesTheFolder) {
  test::ScratchFolder folder;
  std::filesystem::create_directory(folder / "sub");
  const std::string base = folder.path().string() + "/";
  const struct {
    const char* remote;
    std::string path;
  } cases[] = {
      {"a/b/c<d.txt", base + "cd.txt"},
      {"../../etc/passwd", base + "passwd"},
      {"..", ""},
      {".", ""},
      {"dir/..", ""},
      {"", ""},
      {"***", ""},
      {"sub", ""},  // a folder where the file would go
      {"C:\\Windows\\x.ini", base + "x.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(makeLocalPath(base, c.remote), c.path) << c.remote;
}

TEST(QorxferNames, NumberedBackupTakesTheFirstFreeName) {
  test::ScratchFolder folder;
  test::writeFile(folder / "DATA.TXT", "current");
  test::writeFile(folder / "DATA.000", "older");
  ASSERT_TRUE(renameToNumberedBackup((folder / "DATA.TXT").string().c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder / "DATA.TXT"));
  EXPECT_EQ(test::readFile(folder / "DATA.001"), "current");
  EXPECT_EQ(test::readFile(folder / "DATA.000"), "older");
  // A dot in a folder name is no extension.
  std::filesystem::create_directory(folder / "d.ir");
  test::writeFile(folder / "d.ir" / "README", "r");
  ASSERT_TRUE(renameToNumberedBackup((folder / "d.ir" / "README").string().c_str()));
  EXPECT_EQ(test::readFile(folder / "d.ir" / "README.000"), "r");
  // Nothing to move is no failure.
  EXPECT_TRUE(renameToNumberedBackup((folder / "absent").string().c_str()));
}

}  // namespace
}  // namespace qorxfer
