// The host's numbered backups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/temp_folder.h"
#include "transfer_host.h"

namespace hostlink {
namespace {

// Moves real files in a temporary folder and reads them back: a backup takes the first free number
// in place of the extension, or behind the name when there is none. The stream in writeFile is a
// temporary, so the bytes are on disk before the rename is tried.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NumberedBackup, TakesTheFirstFreeName) {
  qor::testing::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  writeFile(folder / "DATA.TXT", "current");
  // With 000 taken the number goes on to 001; the older backup keeps both its name and its bytes.
  writeFile(folder / "DATA.000", "older");
  ASSERT_TRUE(renameToNumberedBackup((folder / "DATA.TXT").c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder / "DATA.TXT"));
  EXPECT_EQ(readFile(folder / "DATA.001"), "current");
  EXPECT_EQ(readFile(folder / "DATA.000"), "older");
  // A dot in a folder name is no extension.
  std::filesystem::create_directory(folder / "d.ir");
  writeFile(folder / "d.ir/README", "r");
  ASSERT_TRUE(renameToNumberedBackup((folder / "d.ir/README").c_str()));
  EXPECT_EQ(readFile(folder / "d.ir/README.000"), "r");
  // Nothing to move is no failure.
  EXPECT_TRUE(renameToNumberedBackup((folder / "absent").c_str()));
}

}  // namespace
}  // namespace hostlink
