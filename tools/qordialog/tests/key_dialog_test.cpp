// qordialog over the key-assignment dialog: each key shown as the table
// holds it, a change storing only the field of the control changed, OK
// writing QOR.KEY (read back by a fresh start), Cancel leaving every byte,
// and a picture in each language.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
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

using qor::testing::contentsOf;
using qordialog_run::kExitCancel;
using qordialog_run::kExitOk;
using qordialog_run::kExitStillOpen;
using qordialog_run::Outcome;
using qordialog_run::QordialogTest;
using qordialog_run::Words;

constexpr int kKeys = 181;

// Controls of the dialog.
constexpr int kKeyList = 8263;
constexpr int kCommandList = 8264;
constexpr int kPrefixedList = 8265;
constexpr int kCharacters = 8213;

// Commands and their rows in the command lists.
constexpr unsigned kNone = 1280;
constexpr unsigned kPrefix = 12288;
constexpr unsigned kHelp = 1317;
constexpr unsigned kEscape = 1329;
constexpr unsigned kSendBreak = 2569;
constexpr unsigned kBacklogWindow = 1336;  // on no row
constexpr unsigned kReserved = 0x0D04;
constexpr unsigned kMailCommand = 1358;

// Each control of a dump: its value (text, or the selected row).
using Dump = std::map<int, std::string>;

std::vector<Dump> dumpsOf(const std::string& out) {
  std::vector<Dump> dumps(1);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      dumps.emplace_back();
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 3) continue;
    dumps.back()[std::stoi(fields[0])] = fields.size() > 3 ? fields[3] : "";
  }
  dumps.pop_back();
  return dumps;
}

// One key as QOR.KEY holds it: command, prefixed command, first and
// second character.
using Entry = std::array<unsigned, 4>;

// QOR.KEY read strictly in its own format ("%u\r\n%u\r\n%u,%u\r\n" per
// key, nothing else); empty when the text is not in it.
std::vector<Entry> keyFile(const std::string& text) {
  std::vector<Entry> entries;
  size_t at = 0;
  auto number = [&](char end, unsigned* value) {
    const size_t stop = text.find(end, at);
    if (stop == std::string::npos || stop == at) return false;
    *value = 0;
    for (size_t i = at; i < stop; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *value = *value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    at = stop + 1;
    return true;
  };
  auto lineEnd = [&] {
    if (text.compare(at, 1, "\n") != 0) return false;
    ++at;
    return true;
  };
  while (at < text.size()) {
    Entry e{};
    if (!number('\r', &e[0]) || !lineEnd() || !number('\r', &e[1]) || !lineEnd() ||
        !number(',', &e[2]) || !number('\r', &e[3]) || !lineEnd())
      return {};
    entries.push_back(e);
  }
  return entries;
}

std::string select(int id, int row) {
  return "select:" + std::to_string(id) + "=" + std::to_string(row);
}

class KeyDialog : public QordialogTest {
 protected:
  // qordialog keys with the arguments.
  Outcome run(const Words& arguments) {
    Words words{"keys"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return QordialogTest::run(words);
  }
  std::string keyPath() const { return folder_ / "QOR.KEY"; }
  std::string keyBytes() const {
    return std::filesystem::exists(keyPath()) ? contentsOf(keyPath()) : "(none)";
  }
  // The table the program loads at start-up, as OK writes it unchanged.
  std::vector<Entry> savedUnchanged() {
    const Outcome ok = run({"press:1"});
    EXPECT_EQ(ok.status, kExitOk) << ok.err;
    return keyFile(keyBytes());
  }
};

// Each key shows its command and after-prefix command on their rows (a
// command on no row on the first, "none") and its characters as first +
// 256 x second.
TEST_F(KeyDialog, EachKeyShowsItsEntry) {
  std::ofstream(keyPath(), std::ios::binary) << "2569\r\n12288\r\n97,98\r\n"  // key 0
                                                "1336\r\n1329\r\n255,0\r\n"   // key 1
                                                "1280\r\n1280\r\n255,7\r\n";  // key 2
  struct Case {
    int key;
    int commandRow;
    int prefixedRow;
    const char* characters;
  } cases[] = {
      {0, 6, 1, "25185"},  // 97 + 256 * 98
      {1, 0, 2, "255"},    // a command on no row shows the first
      {2, 0, 0, "2047"},   // types nothing, then 7: 255 + 256 * 7
      {3, 69, 0, "255"},   // the defaults from here on
      {15, 0, 0, "13"},    {16, 0, 0, "32"},   {17, 2, 0, "27"},    {60, 0, 0, "255"},
      {72, 0, 0, "1"},     {97, 0, 0, "26"},   {114, 33, 0, "255"}, {128, 47, 0, "255"},
      {167, 73, 0, "255"}, {180, 0, 0, "255"},
  };
  Words actions{"dump"};
  for (const Case& c : cases) actions.insert(actions.end(), {select(kKeyList, c.key), "dump"});
  const Outcome outcome = run(actions);
  ASSERT_EQ(outcome.status, kExitStillOpen) << outcome.err;
  const std::vector<Dump> dumps = dumpsOf(outcome.out);
  ASSERT_EQ(dumps.size(), std::size(cases) + 1);
  EXPECT_EQ(dumps[0].at(kKeyList), "0") << "key 0 first";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Dump& shown = dumps[i + 1];
    EXPECT_EQ(shown.at(kKeyList), std::to_string(c.key));
    EXPECT_EQ(shown.at(kCommandList), std::to_string(c.commandRow)) << "key " << c.key;
    EXPECT_EQ(shown.at(kPrefixedList), std::to_string(c.prefixedRow)) << "key " << c.key;
    EXPECT_EQ(shown.at(kCharacters), c.characters) << "key " << c.key;
  }
}

// OK stores the fields the user changed, and only those, into QOR.KEY,
// which a fresh start shows again; every other key keeps its entry.
TEST_F(KeyDialog, OkStoresTheChangedFieldsOnly) {
  const std::vector<Entry> before = savedUnchanged();
  ASSERT_EQ(before.size(), static_cast<size_t>(kKeys)) << keyBytes();
  EXPECT_EQ(before[0], (Entry{kHelp, kNone, 255, 0}));
  EXPECT_EQ(before[60], (Entry{kBacklogWindow, kNone, 255, 0}));

  struct Change {
    int key;
    Words actions;
    Entry stored;
  } changes[] = {
      {3, {select(kCommandList, 6)}, {kSendBreak, kNone, 255, 0}},
      {15, {"set:8213=2573"}, {kNone, kNone, 13, 10}},
      {20, {select(kPrefixedList, 1)}, {1342, kPrefix, 255, 0}},
      // Not on a row: the command stays through the other two controls.
      {60, {"set:8213=97", select(kPrefixedList, 2)}, {kBacklogWindow, kEscape, 97, 0}},
      // ...and goes when the command list itself is chosen.
      {61, {select(kCommandList, 72)}, {kMailCommand, kNone, 255, 0}},
      {5, {select(kCommandList, 21)}, {kReserved, kNone, 255, 0}},
      {180, {"set:8213=65535"}, {kNone, kNone, 0xFF, 0xFF}},
      {179, {"set:8213=0"}, {kNone, kNone, 0, 0}},
  };
  Words actions;
  for (const Change& c : changes) {
    actions.push_back(select(kKeyList, c.key));
    actions.insert(actions.end(), c.actions.begin(), c.actions.end());
  }
  // Looking at a key stores nothing.
  actions.insert(actions.end(), {select(kKeyList, 61 + 1), select(kKeyList, 0), "press:1"});
  const Outcome ok = run(actions);
  ASSERT_EQ(ok.status, kExitOk) << ok.err;

  std::vector<Entry> expected = before;
  for (const Change& c : changes) expected[static_cast<size_t>(c.key)] = c.stored;
  const std::vector<Entry> after = keyFile(keyBytes());
  ASSERT_EQ(after.size(), static_cast<size_t>(kKeys)) << keyBytes();
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(after[k], expected[k]) << "key " << k;

  // A fresh start loads what was written.
  Words shown;
  for (const Change& c : changes) shown.insert(shown.end(), {select(kKeyList, c.key), "dump"});
  const Outcome fresh = run(shown);
  ASSERT_EQ(fresh.status, kExitStillOpen) << fresh.err;
  const std::vector<Dump> dumps = dumpsOf(fresh.out);
  ASSERT_EQ(dumps.size(), std::size(changes));
  for (size_t i = 0; i < std::size(changes); ++i) {
    const Entry& e = changes[i].stored;
    EXPECT_EQ(dumps[i].at(kCharacters), std::to_string(e[2] + 256 * e[3])) << changes[i].key;
  }
  EXPECT_EQ(dumps[1].at(kCommandList), "0");
  EXPECT_EQ(dumps[3].at(kCommandList), "0") << "a command on no row";
  EXPECT_EQ(dumps[3].at(kPrefixedList), "2");
  EXPECT_EQ(dumps[4].at(kCommandList), "72");
  // And writes it again, unchanged, on an OK without changes.
  const std::string written = keyBytes();
  ASSERT_EQ(run({"press:1"}).status, kExitOk);
  EXPECT_EQ(keyBytes(), written);
}

// Cancel, or a dialog left open, after any changes leaves QOR.KEY and the
// registry store byte for byte (no file stays no file); OK rewrites even a
// short, loosely written file in full.
TEST_F(KeyDialog, CancelLeavesEveryByte) {
  const std::string loose = " 2569\r\n+12288 \r\n97 , 98\r\n1336\r\n";
  for (const bool withFile : {false, true}) {
    std::filesystem::remove(keyPath());
    if (withFile) std::ofstream(keyPath(), std::ios::binary) << loose;
    const std::string keys = keyBytes();
    const std::string store = contentsOf(folder_ / "registry");
    for (const Words& actions : {Words{select(kCommandList, 1), select(kPrefixedList, 40),
                                       select(kKeyList, 180), "set:8213=", "press:2"},
                                 Words{select(kKeyList, 1), select(kCommandList, 0)}}) {
      const Outcome outcome = run(actions);
      EXPECT_EQ(outcome.status, actions.back() == "press:2" ? kExitCancel : kExitStillOpen)
          << outcome.err;
      EXPECT_EQ(keyBytes(), keys) << actions[0] << " with file " << withFile;
      if (!store.empty()) {
        EXPECT_EQ(contentsOf(folder_ / "registry"), store) << actions[0];
      }
    }
  }
  const std::vector<Entry> rewritten = savedUnchanged();
  ASSERT_EQ(rewritten.size(), static_cast<size_t>(kKeys)) << keyBytes();
  EXPECT_EQ(rewritten[0], (Entry{kSendBreak, kPrefix, 97, 98}));
  EXPECT_EQ(rewritten[1], (Entry{kBacklogWindow, kNone, 255, 0})) << "cut short after its command";
  EXPECT_EQ(rewritten[2], (Entry{1300, kNone, 255, 0}));
}

// The dialog in each language, with a picture of it as first shown.
TEST_F(KeyDialog, BothLanguages) {
  const char* pictures = std::getenv("QOR_TEST_PNG_DIR");
  const std::string pictureDir = pictures != nullptr ? pictures : folder_.path();
  struct Language {
    const char* name;
    const char* cancel;
    const char* help;
  } languages[] = {{"jp", "キャンセル", "ヘルプ"}, {"en", "Cancel", "Help"}};
  for (const Language& language : languages) {
    const std::string png = pictureDir + "/qordialog_keys_" + language.name + ".png";
    std::filesystem::remove(png);
    const Outcome outcome = run({"--lang", language.name, "--png", png, "dump"});
    EXPECT_EQ(outcome.status, kExitStillOpen) << language.name << outcome.err;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 1u) << language.name;
    EXPECT_EQ(dumps[0].at(2), language.cancel);
    EXPECT_EQ(dumps[0].at(1317), language.help);
    for (int id : {kKeyList, kCommandList, kPrefixedList, kCharacters})
      EXPECT_EQ(dumps[0].count(id), 1u) << id;
    struct stat info {};
    EXPECT_EQ(stat(png.c_str(), &info), 0) << language.name;
    EXPECT_GT(info.st_size, 1000) << language.name;
  }
}

// A key file that cannot be written is said so in a box, not passed over.
TEST_F(KeyDialog, UnwritableKeyFileIsReported) {
  std::filesystem::create_directories(keyPath());
  const Outcome ok = run({"set:8213=65", "press:1"});
  EXPECT_EQ(ok.status, kExitOk) << ok.err;
  EXPECT_NE(ok.err.find("box: "), std::string::npos) << ok.err;
  EXPECT_NE(ok.err.find("QOR.KEY"), std::string::npos) << ok.err;
}

}  // namespace

namespace {

// Characters that are no number from 0 to 65535 (letters, a typo,
// nothing, too large) are refused on OK and on moving to another key: a
// box names the field and the range, the focus goes to the field, the
// dialog stays on the key and QOR.KEY keeps the key's characters.
TEST_F(KeyDialog, CharactersThatAreNoNumberAreRefused) {
  const std::string refusal = "box: 「入力する文字」には 0 から 65535 までの数値を指定して下さい";
  ASSERT_EQ(run({"press:1"}).status, kExitOk);
  const std::string stored = keyBytes();
  for (const std::string typed : {"x", "1O", "", "65536", "-1"}) {
    for (const std::string& leave : {std::string("press:1"), select(kKeyList, 3)}) {
      const Outcome outcome =
          run({select(kKeyList, 100), "set:8213=" + typed, leave, "dump", "press:2"});
      EXPECT_EQ(outcome.status, kExitCancel) << typed << " " << leave << outcome.err;
      EXPECT_NE(outcome.err.find(refusal), std::string::npos) << typed << outcome.err;
      EXPECT_NE(outcome.out.find("8213\tenabled\tvisible\t" + typed + "\tfocus\n"),
                std::string::npos)
          << typed << " " << leave << ": the field keeps the focus\n"
          << outcome.out;
      EXPECT_NE(outcome.out.find("8263\tenabled\tvisible\t100\n"), std::string::npos)
          << typed << " " << leave << ": the dialog stays on the key";
      EXPECT_EQ(keyBytes(), stored) << typed << " " << leave;
    }
  }
}

}  // namespace
