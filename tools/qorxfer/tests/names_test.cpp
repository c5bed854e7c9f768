// The test host's numbered backups.
#include <gtest/gtest.h>

#include <filesystem>

#include "names.h"
#include "peer_run.h"

namespace qorxfer {
namespace {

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
