// qordialog over the command-icon dialog: the page buttons guarded, each
// change stored on OK and read back by a fresh start, the owner told to
// close and rebuild its bar, Cancel leaving the store byte for byte, the
// limits of the list and the pool, the image chooser, both languages.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qordialog_run.h"
#include "testsupport/files.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"

namespace {

using namespace qordialog_run;
using qor::testing::contentsOf;

constexpr int kRecords = 32;
constexpr int kDefaultRows = 10;
constexpr int kReservedRow = 21;

// One icon as the dialog shows it: its title and its command row.
struct Row {
  std::string title;
  std::string command;
  bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.title << "/" << row.command;
}

int countOf(const std::string& text, const std::string& word) {
  int found = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
  return found;
}

// A registry text value as the store writes it: type 1, the bytes in hex
// with the terminator.
std::string storedText(const std::string& text) {
  std::string hex = "1:";
  char pair[3];
  for (unsigned char c : text + std::string(1, '\0')) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string storedDword(unsigned value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "4:%02x%02x%02x%02x", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, value >> 24);
  return hex;
}

class IconDialog : public QordialogTest {
 protected:
  // qordialog icons with the arguments.
  Outcome run(const Words& arguments) {
    Words words{"icons"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return QordialogTest::run(words);
  }
  // The icons a fresh start of the dialog lists, each row selected in turn.
  Rows rows() {
    Words actions;
    for (int row = 0; row <= kRecords; ++row) {
      actions.push_back("select:8303=" + std::to_string(row));
      actions.push_back("dump");
    }
    const Outcome outcome = run(actions);
    EXPECT_EQ(outcome.status, kExitStillOpen) << outcome.err;
    Rows listed;
    for (const Dump& dump : dumpsOf(outcome.out)) {
      if (dump.at(8303).value != std::to_string(listed.size())) break;
      listed.push_back({dump.at(8213).value, dump.at(8305).value});
    }
    return listed;
  }
  // The value of a SmartIcon name in the store ("" when none).
  std::string stored(const std::string& name) {
    const std::string store = contentsOf(folder_ / "registry");
    const size_t key = store.find("\\SmartIcon]");
    if (key == std::string::npos) return "";
    const size_t end = store.find("\n[", key);
    const std::string line = "\n\"" + name + "\"=";
    const size_t at = store.find(line, key);
    if (at == std::string::npos || at > end) return "";
    const size_t from = at + line.size();
    return store.substr(from, store.find('\n', from) - from);
  }
  void expectStored(const std::vector<struct Change>& changes);
};

// Rows 0 and 1, the page buttons, can be neither removed, deleted nor
// given another command, from the moment the dialog opens; row 2 can.
TEST_F(IconDialog, PageButtonsAreGuardedFromTheStart) {
  struct Case {
    Words actions;
    int selected;
    bool editable;
    const char* commandRow;
  } cases[] = {
      {{}, 0, false, "0"},
      {{"select:8303=1"}, 1, false, "1"},
      {{"select:8303=2"}, 2, true, "3"},
      {{"select:8303=2", "select:8303=0"}, 0, false, "0"},
      {{"select:8303=3", "press:8248"}, 2, true, "3"},
      {{"select:8303=2", "press:8248"}, 1, false, "1"},
  };
  for (const Case& c : cases) {
    Words actions = c.actions;
    actions.push_back("dump");
    const Outcome outcome = run(actions);
    const std::string where = c.actions.empty() ? "opened" : c.actions.back();
    ASSERT_EQ(outcome.status, kExitStillOpen) << where << outcome.err;
    const Dump dump = dumpsOf(outcome.out).back();
    EXPECT_EQ(dump.at(8303).value, std::to_string(c.selected)) << where;
    for (int id : {8243, 8248, 8305}) EXPECT_EQ(dump.at(id).enabled, c.editable) << where << id;
    EXPECT_FALSE(dump.at(8244).enabled) << where;
    EXPECT_TRUE(dump.at(8247).enabled) << where;
    EXPECT_EQ(dump.at(8305).value, c.commandRow) << where;
    EXPECT_FALSE(dump.at(8213).value.empty()) << where;
  }
}

// One change made in the dialog and stored by OK: what a fresh start then
// lists, from what it listed before, and a record's command in the store.
struct Change {
  const char* name;
  Words actions;
  std::function<void(Rows&)> expected;
  const char* message = nullptr;
  unsigned command = 0;
};

// Each change in turn, stored by OK, is what the next start lists; the
// store holds Max as the number of rows after the page buttons.
void IconDialog::expectStored(const std::vector<Change>& changes) {
  Rows listed = rows();
  ASSERT_EQ(listed.size(), static_cast<size_t>(kDefaultRows));
  for (const Change& c : changes) {
    Rows expected = listed;
    c.expected(expected);
    Words actions = c.actions;
    actions.push_back("press:1");
    const Outcome outcome = run(actions);
    ASSERT_EQ(outcome.status, kExitOk) << c.name << outcome.err;
    listed = rows();
    EXPECT_EQ(listed, expected) << c.name;
    EXPECT_EQ(stored("Max"), storedDword(static_cast<unsigned>(expected.size() - 2))) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(stored(c.message), storedDword(c.command)) << c.name;
    }
  }
}

TEST_F(IconDialog, OkStoresTitlesAndCommands) {
  const std::string longTitle(70, 'x');
  const std::string nearlyFull(62, 'a');
  expectStored({
      {"unchanged", {}, [](Rows&) {}},
      {"renamed", {"select:8303=3", "set:8213=Renamed"}, [](Rows& r) { r[3].title = "Renamed"; }},
      {"long title",
       {"select:8303=4", "set:8213=" + longTitle},
       [&](Rows& r) { r[4].title = longTitle.substr(0, 63); }},
      {"double-byte cut",
       {"select:8303=4", "set:8213=" + nearlyFull + "日本"},
       [&](Rows& r) { r[4].title = nearlyFull; }},
      {"reserved command",
       {"select:8303=5", "select:8305=" + std::to_string(kReservedRow)},
       [](Rows& r) { r[5].command = std::to_string(kReservedRow); },
       "Message5",
       0x0D04},
      {"prefix key shows as none",
       {"select:8303=6", "select:8305=1"},
       [](Rows& r) { r[6].command = "0"; },
       "Message6",
       0x3000},
  });
}

TEST_F(IconDialog, OkStoresTheListsOrder) {
  expectStored({
      {"new",
       {"press:8247"},
       [](Rows& r) {
         r.push_back({"新規", "0"});
       },
       "Message10",
       0x0500},
      {"deleted", {"select:8303=2", "press:8248"}, [](Rows& r) { r.erase(r.begin() + 2); }},
      {"removed, put back at row 2",
       {"select:8303=5", "press:8243", "select:8303=0", "press:8244"},
       [](Rows& r) {
         const Row moved = r[5];
         r.erase(r.begin() + 5);
         r.insert(r.begin() + 2, moved);
       }},
      {"removed, put back before the selection",
       {"select:8303=2", "press:8243", "select:8303=4", "press:8244"},
       [](Rows& r) {
         const Row moved = r[2];
         r.erase(r.begin() + 2);
         r.insert(r.begin() + 4, moved);
       }},
      {"left in the pool",
       {"select:8303=3", "press:8243"},
       [](Rows& r) { r.erase(r.begin() + 3); }},
  });
}

// OK has the owner destroy its buttons before the table changes and
// build them again after; Cancel after any changes sends nothing and
// leaves the store byte for byte.
TEST_F(IconDialog, OkRebuildsTheOwnersBarAndCancelChangesNothing) {
  const Outcome ok = run({"press:8247", "press:8247", "press:1"});
  ASSERT_EQ(ok.status, kExitOk) << ok.err;
  EXPECT_NE(ok.err.find("command: 0x0550 max 8\ncommand: 0x0551 max 10\n"), std::string::npos)
      << ok.err;
  const std::string before = storeBytes();
  ASSERT_FALSE(before.empty());
  const Rows listed = rows();
  for (const Words& actions :
       {Words{"press:8247", "set:8213=Other", "press:2"},
        Words{"select:8303=3", "set:8213=Renamed", "select:8305=40", "press:2"},
        Words{"select:8303=2", "press:8248", "select:8303=2", "press:8243", "press:2"},
        Words{"select:8303=4", "press:8243", "select:8303=0", "press:8244", "press:2"}}) {
    const Outcome cancelled = run(actions);
    EXPECT_EQ(cancelled.status, kExitCancel) << actions[0] << cancelled.err;
    EXPECT_EQ(cancelled.err.find("command:"), std::string::npos) << cancelled.err;
    EXPECT_EQ(storeBytes(), before) << actions[0];
  }
  EXPECT_EQ(rows(), listed);
}

// A full list (32 rows) takes no new icon and no icon put back, a full
// pool (32) no removed icon: a beep, and nothing else changes.
TEST_F(IconDialog, LimitsBeepAndChangeNothing) {
  const int toFull = kRecords - kDefaultRows;
  Words fill;
  for (int i = 0; i < toFull; ++i) fill.push_back("press:8247");

  // Full pool: new and removed 32 times, then once more.
  Words pool;
  for (int i = 0; i <= kRecords; ++i) pool.insert(pool.end(), {"press:8247", "press:8243"});
  pool.insert(pool.end(), {"dump", "press:2"});
  const Outcome poolFull = run(pool);
  EXPECT_EQ(poolFull.status, kExitCancel) << poolFull.err;
  EXPECT_EQ(countOf(poolFull.err, "beep: "), 1) << poolFull.err;
  EXPECT_EQ(dumpsOf(poolFull.out).back().at(8304).value, std::to_string(kRecords - 1));

  Words newOnFull = fill;
  newOnFull.insert(newOnFull.end(), {"dump", "press:8247", "dump", "press:1"});
  const Outcome full = run(newOnFull);
  ASSERT_EQ(full.status, kExitOk) << full.err;
  EXPECT_EQ(countOf(full.err, "beep: "), 1) << full.err;
  const std::vector<Dump> dumps = dumpsOf(full.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].at(8303).value, std::to_string(kRecords - 1));
  EXPECT_EQ(dumps[1].at(8303).value, std::to_string(kRecords - 1));
  EXPECT_EQ(rows().size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(stored("Max"), storedDword(kRecords - 2));

  // Full list: one removed, one new, the removed one can no longer come back.
  const Outcome putBack =
      run({"select:8303=5", "press:8243", "press:8247", "press:8244", "dump", "press:2"});
  EXPECT_EQ(putBack.status, kExitCancel) << putBack.err;
  EXPECT_EQ(countOf(putBack.err, "beep: "), 1) << putBack.err;
  EXPECT_TRUE(dumpsOf(putBack.out).back().at(8244).enabled);
}

// The image buttons open the file chooser in the icon folder; a chosen
// file is stored with its full path, a cancelled chooser keeps the name.
TEST_F(IconDialog, ChosenImageIsStoredWithItsPath) {
  const std::string image = folder_ / "mine.bmp";
  std::ofstream(image, std::ios::binary) << "BM";
  const Outcome outcome = run({"select:8303=4", "press:8246", "set:1152=" + image, "press:1",
                               "press:8245", "press:2", "press:1"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  EXPECT_EQ(stored("On4"), storedText(image));
  EXPECT_NE(stored("Off4"), storedText(image));
  EXPECT_FALSE(stored("Off4").empty());
}

// The dialog in each language, with a picture.
TEST_F(IconDialog, BothLanguages) {
  const char* pictures = std::getenv("QOR_TEST_PNG_DIR");
  const std::string pictureDir = pictures != nullptr ? pictures : folder_.path();
  struct Language {
    const char* name;
    const char* cancel;
  } languages[] = {{"jp", "キャンセル"}, {"en", "Cancel"}};
  for (const Language& language : languages) {
    const std::string png = pictureDir + "/qordialog_icons_" + language.name + ".png";
    std::filesystem::remove(png);
    const Outcome outcome = run({"--lang", language.name, "--png", png, "dump"});
    EXPECT_EQ(outcome.status, kExitStillOpen) << language.name << outcome.err;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 1u) << language.name;
    EXPECT_EQ(dumps[0].at(2).value, language.cancel) << language.name;
    struct stat info {};
    EXPECT_EQ(stat(png.c_str(), &info), 0) << language.name;
    EXPECT_GT(info.st_size, 1000) << language.name;
  }
}

}  // namespace
