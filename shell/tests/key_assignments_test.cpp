// The key-assignment table and QOR.KEY.
#include <cstring>
#include <string>

#include "shell/home.h"
#include "shell/key_assignments.h"
#include "shell_test_support.h"
#include "testsupport/save_probes.h"
#include "win/testing.h"

namespace {

// Key assignments are written as text, read back and compared entry by entry with a known table.
// The text holds three CR LF lines per key, in key order: the command, the prefixed command and
// the character codes as "low,high", which pack into 16 bits with the first code in the low byte.
// The load helper stores a text in a temporary folder and reads it into table_, while defaults_ is
// filled before each test as the reference for whatever a text leaves out. The last test works on
// the global table and the home folder instead.
class ShellKeyFile : public ::testing::Test {
 protected:
  void SetUp() override { setDefaultKeyAssignments(defaults_); }
  // The lines of one entry as the file holds them.
  static std::string entry(int command, int prefixed, const char* characters) {
    return std::to_string(command) + "\r\n" + std::to_string(prefixed) + "\r\n" + characters +
           "\r\n";
  }
  // Loads the whole table but returns a copy of entry k alone; tests read the other entries from
  // table_ afterwards.
  KeyAssignment load(const std::string& contents, int k) {
    writeAll(path_, contents);
    loadKeyAssignmentsFrom(path_.c_str(), table_);
    return table_[k];
  }
  TempFolder folder_;
  // folder_ must stay declared above this member, because members are initialised in declaration
  // order.
  std::string path_ = folder_ / "QOR.KEY";
  KeyAssignment defaults_[kKeyCount];
  KeyAssignment table_[kKeyCount];
};

bool same(const KeyAssignment& a, const KeyAssignment& b) {
  return a.command == b.command && a.prefixedCommand == b.prefixedCommand &&
         a.characters == b.characters;
}

// Samples the table from key 0 to the last key, 180. Each sampled key has the prefixed command
// 0x500, which is the 1280 seen in the file's text.
TEST_F(ShellKeyFile, BuiltInDefaults) {
  struct Case {
    int key;
    uint16_t command, characters;
  } cases[] = {
      {0, 1317, 255},   {15, 0x500, 13},  {16, 0x500, 32},  {18, 0x500, 8},    {48, 0x500, 27},
      {72, 0x500, 1},   {97, 0x500, 26},  {17, 1329, 27},   {60, 1336, 255},   {61, 1336, 255},
      {114, 3840, 255}, {128, 3854, 255}, {175, 2341, 255}, {180, 0x500, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaults_[c.key].command, c.command) << "key " << c.key;
    EXPECT_EQ(defaults_[c.key].characters, c.characters) << "key " << c.key;
    EXPECT_EQ(defaults_[c.key].prefixedCommand, 0x500) << "key " << c.key;
  }
}

TEST_F(ShellKeyFile, EmptyOrMissingFileLeavesTheDefaults) {
  // Nothing has filled table_ yet, so the defaults found in it must come from the load itself.
  load("", 0);
  for (int k = 0; k < kKeyCount; ++k) EXPECT_TRUE(same(table_[k], defaults_[k])) << "key " << k;
  loadKeyAssignmentsFrom((folder_ / "absent").c_str(), table_);
  EXPECT_TRUE(same(table_[17], defaults_[17]));
}

TEST_F(ShellKeyFile, ShortFileKeepsWhatItDidNotReach) {
  std::string contents;
  // Keys 0 to 99 get full entries; the text then ends after two of key 100's three lines, so its
  // characters and everything from key 101 on stay at the defaults.
  for (int k = 0; k < 100; ++k) contents += entry(4000 + k, 0x3000, "65,66");
  contents += "777\r\n888\r\n";
  load(contents, 0);
  EXPECT_EQ(table_[99].command, 4099);
  // The shift binds tighter than the or: 65 + 66 * 256 = 16961.
  EXPECT_EQ(table_[99].characters, 65 | 66 << 8);
  EXPECT_EQ(table_[100].command, 777);
  EXPECT_EQ(table_[100].prefixedCommand, 888);
  EXPECT_EQ(table_[100].characters, defaults_[100].characters);
  EXPECT_TRUE(same(table_[101], defaults_[101]));
}

TEST_F(ShellKeyFile, CharacterLines) {
  // A missing second code counts as 0, and blanks before either number are skipped. A line without
  // a number gives 0, not the default.
  struct Case {
    const char* line;
    uint16_t expected;
  } cases[] = {{"13", 13},
               {"97,98", 97 | 98 << 8},
               {"97, 98", 97 | 98 << 8},
               {"255,0", 255},
               {"x", 0},
               {"9,", 9},
               {"  27", 27}};
  for (const Case& c : cases) {
    EXPECT_EQ(load(entry(0x500, 0x500, c.line), 0).characters, c.expected)
        << "line '" << c.line << "'";
  }
}

TEST_F(ShellKeyFile, SaveAndLoadGiveTheSameTable) {
  KeyAssignment table[kKeyCount];
  setDefaultKeyAssignments(table);
  table[5] = {0x3000, 1304, 97 | 98 << 8};
  // Both bytes are nonzero in the last entry, so a lost high byte or a lost final line would show.
  table[180] = {0x500, 0x500, 0x8140 & 0xFFFF};
  ASSERT_EQ(saveKeyAssignmentsTo(path_.c_str(), table), 1);
  std::string text = readAll(path_);
  // Key 0 has the commands 1317 and 1280 and the characters 255; the high byte is written even
  // when it is 0.
  EXPECT_EQ(text.substr(0, std::strlen("1317\r\n1280\r\n255,0\r\n")), "1317\r\n1280\r\n255,0\r\n");
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // 181 keys of three lines each.
  EXPECT_EQ(lines, 543u);
  loadKeyAssignmentsFrom(path_.c_str(), table_);
  for (int k = 0; k < kKeyCount; ++k) EXPECT_TRUE(same(table_[k], table[k])) << "key " << k;
}

// The file's bytes read from memory give the table the file gives, and
// the text written is the file saved.
TEST_F(ShellKeyFile, TheFileAndItsBytesReadAlike) {
  // Besides regular entries these cover bare LF endings, a last line without an ending, bytes 26
  // and 0 inside numbers, very long lines and a text that stops in the middle of an entry.
  const std::string contents[] = {
      "",
      entry(0x3000, 1304, "97,98"),
      "1\n2\n3,4\n5",                                             // LF alone, no end
      std::string("12\x1a\r\n\x1a") + "34\r\n" + '\0' + "7\r\n",  // byte 26, NUL
      std::string(700, '9') + "\r\n" + std::string(300, ' ') + "42\r\n8,9\r\n",
      entry(1, 2, "3") + entry(4, 5, "6,7") + "99",
  };
  for (const std::string& text : contents) {
    SCOPED_TRACE(text.substr(0, 40));
    writeAll(path_, text);
    // This load must come before the save below, which overwrites the same file.
    loadKeyAssignmentsFrom(path_.c_str(), table_);
    KeyAssignment fromBytes[kKeyCount];
    // The length is passed separately, so a NUL inside the text does not end it.
    readKeyAssignments(text.data(), text.size(), fromBytes);
    for (int k = 0; k < kKeyCount; ++k) EXPECT_TRUE(same(fromBytes[k], table_[k])) << "key " << k;
    ASSERT_EQ(saveKeyAssignmentsTo(path_.c_str(), fromBytes), 1);
    EXPECT_EQ(formatKeyAssignments(fromBytes), readAll(path_));
  }
}

// A save killed while it writes leaves the keys saved before (not an
// empty file that reads as the defaults), and the next start removes what
// the killed save left beside the file.
TEST_F(ShellKeyFile, SaveKilledWhileWritingKeepsTheKeysSavedBefore) {
  KeyAssignment saved[kKeyCount];
  setDefaultKeyAssignments(saved);
  // Two entries differ from the defaults, so falling back to the defaults could not pass for
  // keeping the saved keys.
  saved[3].command = 4321;
  saved[180].characters = 7;
  ASSERT_EQ(saveKeyAssignmentsTo(path_.c_str(), saved), 1);
  const std::string before = readAll(path_);

  KeyAssignment changed[kKeyCount];
  setDefaultKeyAssignments(changed);
  changed[3].command = 1234;
  // The result is checked because a save that ran to its end would make the comparisons below
  // meaningless.
  EXPECT_EQ(qor::testing::saveKilledAtWrite("QOR.KEY", 1,
                                            [&] { saveKeyAssignmentsTo(path_.c_str(), changed); }),
            qor::testing::SaveEnd::kKilled);

  EXPECT_EQ(readAll(path_), before);
  // This load plays the part of the next start, so the folder is listed only after it.
  loadKeyAssignmentsFrom(path_.c_str(), table_);
  for (int k = 0; k < kKeyCount; ++k) EXPECT_TRUE(same(table_[k], saved[k])) << "key " << k;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    EXPECT_EQ(entry.path().filename(), "QOR.KEY");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(ShellKeyFile, HomeFileAndReportedSaveFailure) {
  setenv("QORDIR", folder_.path().c_str(), 1);
  // Needed after each change of QORDIR, so that the home folder follows the variable.
  computeHomeDirectory();
  setDefaultKeyAssignments(keyAssignments);
  keyAssignments[3].command = 4321;
  ASSERT_EQ(saveKeyAssignments(), 1);
  // Overwritten so that 4321 can only come back from the file.
  keyAssignments[3].command = 0;
  loadKeyAssignments();
  EXPECT_EQ(keyAssignments[3].command, 4321);

  // Discards earlier message boxes, so that the count of one below belongs to the failed save.
  TakeMessageBoxRecords();
  // A regular file used as the home folder makes the path below it impossible to open, whatever
  // rights the test runs with.
  writeAll(folder_ / "blocker", "x");
  setenv("QORDIR", (folder_ / "blocker").c_str(), 1);
  computeHomeDirectory();
  EXPECT_EQ(saveKeyAssignments(), 0);
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can not write file" + folder_.path() + "/blocker/QOR.KEY");
  unsetenv("QORDIR");
}

}  // namespace
