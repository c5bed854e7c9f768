// Command-icon records in the SmartIcon key.
#include <cstring>
#include <string>

#include "shell/settings.h"
#include "shell/window_settings.h"
#include "shell_test_support.h"

namespace {

// Checks how loadSettings turns the SmartIcon registry key into Settings.SmartIcon and how
// saveSmartIcons writes the table back. Entries 0 and 1 are the page buttons, command records
// start at 2, and Max counts the commands alone. load() closes key_ before it reads the settings,
// so a test has to store its values first.
class ShellSmartIcons : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(allocGlobalBlocks(), 1);
    key_ = createKey("Software\\Olvento\\Terminal\\SmartIcon");
  }
  void TearDown() override {
    freeGlobalBlocks();
    RegistryTest::TearDown();
  }
  // With withOff false the Off value is left out, which makes the record incomplete for loading.
  void record(int k, int command, bool withOff = true) {
    std::string n = std::to_string(k);
    setDword(key_, ("Message" + n).c_str(), command);
    setString(key_, ("On" + n).c_str(), "on" + n + ".bmp");
    if (withOff) setString(key_, ("Off" + n).c_str(), "off" + n + ".bmp");
    setString(key_, ("Title" + n).c_str(), "title" + n);
  }
  void load() {
    RegCloseKey(key_);
    loadSettings();
  }
  HKEY key_ = nullptr;
};

TEST_F(ShellSmartIcons, IncompleteRecordsAreSkippedAndLaterOnesCloseUp) {
  setDword(key_, "Max", 3);
  record(2, 1300);
  record(3, 1301, false);
  record(4, 1302);
  load();
  EXPECT_EQ(Settings.SmartIcon.Max, 2);
  EXPECT_EQ(Settings.SmartIcon.Entries[2].command, 1300);
  // Record 3 has no Off value, so record 4 moves down into entry 3, and Max ends at 2 although 3
  // was stored.
  EXPECT_EQ(Settings.SmartIcon.Entries[3].command, 1302);
  EXPECT_STREQ(Settings.SmartIcon.Entries[3].off, "off4.bmp");
}

TEST_F(ShellSmartIcons, AllIncompleteGivesTheDefaultsWithStoredPageButtons) {
  setDword(key_, "Max", 2);
  record(2, 1300, false);
  setString(key_, "On0", "mine.bmp");
  load();
  EXPECT_EQ(Settings.SmartIcon.Max, 8);
  EXPECT_STREQ(Settings.SmartIcon.Entries[0].on, "mine.bmp");
  EXPECT_EQ(Settings.SmartIcon.Entries[2].command, 1300);
  // The eight default commands fill entries 2 to 9.
  EXPECT_EQ(Settings.SmartIcon.Entries[9].command, 1304);
}

TEST_F(ShellSmartIcons, WithoutMaxNothingIsRead) {
  record(2, 1300);
  setString(key_, "On0", "mine.bmp");
  load();
  EXPECT_EQ(Settings.SmartIcon.Max, 8);
  EXPECT_STRNE(Settings.SmartIcon.Entries[0].on, "mine.bmp");
}

TEST_F(ShellSmartIcons, MoreRecordsThanTheTableHoldsStopAtItsEnd) {
  setDword(key_, "Max", 1000);
  for (int k = 2; k < 45; ++k) record(k, 2000 + k);
  load();
  EXPECT_EQ(Settings.SmartIcon.Max, kSmartIconUserMax);
  // These records are complete, so record k stays in entry k; record 31 is the last one kept of
  // the 43 stored.
  EXPECT_EQ(Settings.SmartIcon.Entries[kSmartIconRecords - 1].command, 2000 + 31);
}

TEST_F(ShellSmartIcons, SaveAndLoadAgain) {
  RegCloseKey(key_);
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  loadSettings();
  SmartIconEntry entries[4];
  std::memcpy(entries, Settings.SmartIcon.Entries, sizeof entries);
  entries[2].command = 2345;
  std::strcpy(entries[3].title, "タイトル");
  // Four entries are two page buttons and two commands, hence Max 2 after the reload.
  ASSERT_EQ(saveSmartIcons(4, entries), 1);
  loadSettings();
  EXPECT_EQ(Settings.SmartIcon.Max, 2);
  EXPECT_EQ(Settings.SmartIcon.Entries[2].command, 2345);
  EXPECT_STREQ(Settings.SmartIcon.Entries[3].title, "タイトル");
  EXPECT_STREQ(Settings.SmartIcon.Entries[0].on, "left_on.bmp");
  EXPECT_STREQ(Settings.SmartIcon.Entries[1].title, "次");
}

}  // namespace
