// Saves of the settings stores and of whole files: one rewrite for a save,
// the old contents after a kill in the middle of one, the temporary files
// a killed save left removed at the next start, files that may hold
// passwords left for the user alone.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testsupport/files.h"
#include "testsupport/save_probes.h"
#include "testsupport/temp_folder.h"
#include "win.h"
#include "win/folders.h"

namespace {

using qor::testing::contentsOf;
using qor::testing::RewriteCounter;
using qor::testing::SaveEnd;
using qor::testing::saveKilledAtWrite;
using qor::testing::TempFolder;

const char kTerminal[] = "Software\\Olvento\\Terminal";

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = folder_ / "registry";
    setenv("QOR_REGISTRY_FILE", registry_.c_str(), 1);
  }
  void TearDown() override { unsetenv("QOR_REGISTRY_FILE"); }

  HKEY create(HKEY parent, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  void setNumber(HKEY key, const char* name, DWORD value) {
    EXPECT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
              ERROR_SUCCESS);
  }

  TempFolder folder_;
  std::string registry_;
};

// A save as the settings are saved: the parent key held open while each
// subkey is made, written and closed.  The file is rewritten once, when
// the parent is closed; a key closed alone is written at once.
TEST_F(FileReplace, RegistrySaveOfManyKeysIsOneRewrite) {
  RewriteCounter rewrites(folder_.path(), "registry");
  HKEY terminal = create(HKEY_CURRENT_USER, kTerminal);
  for (const char* name : {"Dial", "FileName", "Buffer", "View", "Backlog", "Mail"}) {
    HKEY sub = create(terminal, name);
    setNumber(sub, "Value", 1);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  }
  EXPECT_EQ(rewrites.take(), 0);
  EXPECT_EQ(RegCloseKey(terminal), ERROR_SUCCESS);
  EXPECT_EQ(rewrites.take(), 1);

  HKEY alone = create(HKEY_CURRENT_USER, kTerminal);
  setNumber(alone, "Alone", 2);
  EXPECT_EQ(RegCloseKey(alone), ERROR_SUCCESS);
  EXPECT_EQ(rewrites.take(), 1);
  // A flush writes at once, other keys open or not.
  HKEY held = create(HKEY_CURRENT_USER, kTerminal);
  HKEY flushed = create(held, "Startup");
  setNumber(flushed, "Port", 3);
  EXPECT_EQ(RegFlushKey(flushed), ERROR_SUCCESS);
  EXPECT_EQ(rewrites.take(), 1);
  RegCloseKey(flushed);
  RegCloseKey(held);
  EXPECT_EQ(rewrites.take(), 0) << "nothing changed since the flush";
  EXPECT_NE(contentsOf(registry_).find("\"Port\""), std::string::npos);
}

// Files that may hold passwords end mode 0600, whatever mode they had.
TEST_F(FileReplace, SettingsFilesEndForTheUserAlone) {
  const std::string ini = folder_ / "QOR.NET";
  writeFile(ini, "[1]\r\nName=host\r\n");
  writeFile(registry_, "");
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  ASSERT_EQ(chmod(registry_.c_str(), 0644), 0);

  ASSERT_TRUE(WritePrivateProfileString("1", "Password", "secret", ini.c_str()));
  HKEY mail = create(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Mail");
  const char password[] = "secret";
  ASSERT_EQ(RegSetValueEx(mail, "Password", 0, REG_SZ, reinterpret_cast<const BYTE*>(password),
                          sizeof password),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(mail), ERROR_SUCCESS);

  EXPECT_EQ(modeOf(ini), 0600u);
  EXPECT_EQ(modeOf(registry_), 0600u);
  EXPECT_NE(contentsOf(ini).find("Password=secret"), std::string::npos);
}

// A whole-file replacement killed in the middle of its write leaves the
// old contents; the temporary file it leaves is removed when the file is
// next read, unless a live replacement holds it.
TEST_F(FileReplace, KilledReplacementLeavesTheOldFileAndItsTemporaryIsSwept) {
  const std::string path = folder_ / "QOR.KEY";
  writeFile(path, "old contents\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const std::string fresh(64 * 1024, 'n');
  EXPECT_EQ(saveKilledAtWrite("QOR.KEY", 1,
                              [&] { QorReplaceFile(path.c_str(), fresh.data(), fresh.size()); }),
            SaveEnd::kKilled);
  EXPECT_EQ(contentsOf(path), "old contents\r\n");
  std::set<std::string> names = namesIn(folder_.path());
  ASSERT_EQ(names.size(), 2u) << "the killed save's temporary file";
  names.erase("QOR.KEY");
  const std::string leftover = folder_ / *names.begin();

  // A replacement still being written holds its file locked: kept.
  const std::string live = folder_ / ".QOR.KEY.Live01";
  writeFile(live, "in progress");
  int liveFd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(liveFd, 0);
  ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
  // Names that are not its temporaries: kept.
  for (const char* other :
       {".QOR.KEY.toolong7", "QOR.KEY.AbC123", ".QOR.KEX.AbC123", ".QOR.KEY.Ab-123"})
    writeFile(folder_ / other, "other");

  EXPECT_EQ(QorRemoveLeftoverTemporaries(path.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_EQ(namesIn(folder_.path()).size(), 6u);
  close(liveFd);
  EXPECT_EQ(QorRemoveLeftoverTemporaries(path.c_str()), 1) << "its writer gone";

  ASSERT_TRUE(QorReplaceFile(path.c_str(), fresh.data(), fresh.size()));
  EXPECT_EQ(contentsOf(path), fresh);
  EXPECT_EQ(modeOf(path), 0644u) << "a file without passwords keeps its mode";
}

// The registry and the INI files sweep their killed saves' temporaries on
// their first read in a process (the next start).
TEST_F(FileReplace, StoresSweepKilledSavesAtTheNextStart) {
  const std::string ini = folder_ / "QOR.NET";
  writeFile(ini, "[1]\r\nName=host\r\n");
  writeFile(folder_ / ".registry.Kil1ed", "half a store");
  writeFile(folder_ / ".QOR.NET.Kil1ed", "[1]\r\nNa");

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  char name[16];
  GetPrivateProfileString("1", "Name", "", name, sizeof name, ini.c_str());
  EXPECT_STREQ(name, "host");
  EXPECT_EQ(namesIn(folder_.path()), (std::set<std::string>{"QOR.NET"}));
}

}  // namespace
