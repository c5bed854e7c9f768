// qordialog over the directory and file-name dialogs and the folder and
// file choosers: what OK stores (read back by a fresh start), Cancel
// leaving the store byte for byte, the browse button's focus rule, the
// choosers' moves, both languages and a picture of each dialog.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qordialog_run.h"
#include "testsupport/files.h"
#include "testsupport/programs.h"
#include "testsupport/save_probes.h"
#include "testsupport/temp_folder.h"
#include "testsupport/time_limit.h"
#include "win.h"

namespace {

using namespace qordialog_run;

using qor::testing::contentsOf;

class Qordialog : public QordialogTest {};

// OK on the directory dialog: every row ends with a separator, cut to
// leave room for it (a double-byte character is never split), an emptied
// row takes the default folder, and the ten are in the store for the next
// start.
TEST_F(Qordialog, DirectoryOkStoresRowsEndingWithASeparator) {
  const std::string a254(254, 'a');
  struct Case {
    int id;
    std::string typed;
    std::string stored;
  } cases[] = {
      {8213, "", folder_.path() + "/"},  // emptied: the default, the data folder
      {8214, "/srv/send/", "/srv/send/"},
      {8215, "/srv/backlog", "/srv/backlog/"},
      {8216, "C:\\MACRO\\", "C:\\MACRO\\"},
      {8217, std::string(255, 'u'), std::string(255, 'u') + "/"},
      {8218, std::string(300, 'd'), std::string(255, 'd') + "/"},
      {8219, a254 + "日", a254 + "/"},
      {8220, "/srv/アイコン", "/srv/アイコン/"},
  };
  Words actions{"directory"};
  for (const Case& c : cases) actions.push_back("set:" + std::to_string(c.id) + "=" + c.typed);
  actions.push_back("press:1");
  const Outcome ok = run(actions);
  ASSERT_EQ(ok.status, kExitOk) << ok.err;
  const Dump fresh = freshDump("directory");
  for (const Case& c : cases) EXPECT_EQ(fresh.at(c.id).value, c.stored) << "row " << c.id;
  // The rows not typed in keep their values, with their separator.
  EXPECT_EQ(fresh.at(8222).value, folder_.path() + "/");
}

// Download and Upload show the folder transfers use: for the default (the
// data folder) a folder of its own inside it.  OK with the rows as shown,
// or emptied, keeps transfers where they were; a folder of the user's
// own is shown as it is.
TEST_F(Qordialog, DirectoryShowsTheFoldersTransfersUse) {
  const std::string download = folder_.path() + "/Download/";
  const std::string upload = folder_.path() + "/Upload/";
  for (const Words& actions :
       {Words{"directory", "press:1"}, Words{"directory", "set:8217=", "set:8218=", "press:1"}}) {
    const Dump shown = freshDump("directory");
    EXPECT_EQ(shown.at(8217).value, upload);
    EXPECT_EQ(shown.at(8218).value, download);
    EXPECT_EQ(shown.at(8213).value, folder_.path() + "/") << "other rows show the data folder";
    ASSERT_EQ(run(actions).status, kExitOk);
  }
  const Dump after = freshDump("directory");
  EXPECT_EQ(after.at(8217).value, upload);
  EXPECT_EQ(after.at(8218).value, download);
  ASSERT_EQ(run({"directory", "set:8218=/srv/in", "press:1"}).status, kExitOk);
  EXPECT_EQ(freshDump("directory").at(8218).value, "/srv/in/");
}

// Cancel after changes in the dialog and in the file-name dialog it opened
// (also cancelled) leaves the store byte for byte.
TEST_F(Qordialog, CancelLeavesTheStoreByteForByte) {
  ASSERT_EQ(run({"directory"}).status, kExitStillOpen);
  const std::string before = storeBytes();
  ASSERT_FALSE(before.empty());
  for (const Words& actions :
       {Words{"directory", "set:8213=/changed", "set:8222=", "press:2"},
        Words{"directory", "set:8214=/x", "press:8243", "set:8213=OTHER.BG", "press:2", "press:2"},
        Words{"filenames", "set:8219=vi", "set:8215=A$M.LOG", "press:2"},
        Words{"view", "set:8218=50", "uncheck:8284", "check:8195", "set:8213=132", "press:2"},
        Words{"view", "set:8218=0", "press:1", "press:2"},
        Words{"backlog", "set:8216=0", "set:8218=9", "press:2"},
        Words{"startup", "press:8283", "press:8297", "set:8213=x", "set:8214=3", "press:2"},
        Words{"execute", "set:8213=/bin/true", "check:8283", "press:2"},
        Words{"sound", "check:8283", "set:8214=x.wav", "check:8194", "press:2"},
        Words{"mail", "set:8213=a@b", "set:8216=pw", "check:8283", "press:2"},
        Words{"modem", "set:8213=ATDP", "set:8222=BUSY|NO ANSWER", "press:2"},
        Words{"redial", "check:8283", "set:8213=0", "press:2"},
        Words{"stringbox", "--port", "2", "set:8213=Cap", "set:8228=text", "press:2"},
        Words{"stringbox", "--section", "Host", "set:8213=Cap", "press:2"}}) {
    const Outcome outcome = run(actions);
    EXPECT_EQ(outcome.status, kExitCancel) << actions[1] << outcome.err;
    EXPECT_EQ(storeBytes(), before) << actions[1];
  }
}

// The file-name dialog, opened from the directory dialog or alone, keeps
// its seven names as typed (templates included) for the save at exit.
TEST_F(Qordialog, FileNamesOkStoresTheSevenNames) {
  const std::pair<int, std::string> rows[] = {
      {8213, "BG$P.TXT"}, {8214, "MY.NET"}, {8215, "A$Y$M$D.LOG"}, {8216, "B.DUL"},
      {8217, "CALL.LOG"}, {8218, "T.TEL"},  {8219, "/usr/bin/vi"}};
  Words actions{"directory", "press:8243"};
  for (const auto& [id, text] : rows) actions.push_back("set:" + std::to_string(id) + "=" + text);
  actions.insert(actions.end(), {"press:1", "press:2"});
  const Outcome outcome = run(actions);
  ASSERT_EQ(outcome.status, kExitCancel) << outcome.err;
  const Dump fresh = freshDump("filenames");
  for (const auto& [id, text] : rows) EXPECT_EQ(fresh.at(id).value, text) << "row " << id;
}

// The view dialog takes a cursor percentage of 1 to 100 only: another
// value is refused with its message and nothing is stored.
TEST_F(Qordialog, ViewOkChecksTheCursorPercentage) {
  const std::string refusal = "box: ｶｰｿﾙ形状に指定可能なのは 1～100までの数値です";
  struct Case {
    std::string typed;
    int status;
    std::string stored;
  } cases[] = {
      {"101", kExitStillOpen, "25"}, {"0", kExitStillOpen, "25"}, {"", kExitStillOpen, "25"},
      {"x5", kExitStillOpen, "25"},  {"1", kExitOk, "1"},         {"100", kExitOk, "100"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run({"view", "set:8218=" + c.typed, "set:8214=3", "press:1"});
    EXPECT_EQ(outcome.status, c.status) << c.typed << outcome.err;
    EXPECT_EQ(outcome.err.find(refusal) != std::string::npos, c.status == kExitStillOpen)
        << c.typed << outcome.err;
    const Dump fresh = freshDump("view");
    EXPECT_EQ(fresh.at(8218).value, c.stored) << c.typed;
    EXPECT_EQ(fresh.at(8214).value, c.status == kExitOk ? "3" : "8") << c.typed;
  }
}

// Every number field of the view, backlog, start-up and redial dialogs:
// letters, a typo, nothing or a number outside the field's range is
// refused on OK in a box that names the field and its range; the focus
// goes to the field, the dialog stays open, and the store keeps the old
// value.  A number at either end of the range is stored.
TEST_F(Qordialog, NumberFieldsRefuseWhatIsNoNumberInTheirRange) {
  const struct {
    const char* dialog;
    int id;
    const char* label;
    int low;
    int high;
    std::vector<std::string> refused;
  } fields[] = {
      {"view", 8213, "Columns", 20, 255, {"8O", "", "19", "256"}},
      {"view", 8214, "Tab width", 1, 32, {"x", "0"}},
      {"view", 8215, "Left margin (dots)", 0, 100, {"1 2", "101"}},
      {"view", 8216, "Line gap (dots)", 0, 100, {"-1"}},
      {"view", 8217, "Scroll step (lines)", 0, 255, {"", "256"}},
      {"backlog", 8213, "Tab width", 1, 32, {"0", "t"}},
      {"backlog", 8214, "Left margin (dots)", 0, 100, {""}},
      {"backlog", 8215, "Line gap (dots)", 0, 100, {"1e2"}},
      {"backlog", 8216, "Bar height (dots)", 0, 100, {""}},
      {"backlog", 8217, "Buffer (16 KB units)", 0, 4096, {"abc", "4097"}},
      {"backlog", 8218, "Lines saved", 0, 999999, {"l000"}},
      {"startup", 8214, "Line editor lines", 1, 99, {"", "0", "-"}},
      {"redial", 8213, "Seconds before redialling", 0, 9999, {"x", "", "-1"}},
  };
  for (const auto& f : fields) {
    const std::string set = "set:" + std::to_string(f.id) + "=";
    const std::string refusal = "box: " + std::string(f.label) + ": give a number from " +
                                std::to_string(f.low) + " to " + std::to_string(f.high);
    const std::string old = freshDump(f.dialog).at(f.id).value;
    for (const std::string& typed : f.refused) {
      const std::string where = std::string(f.dialog) + " " + std::to_string(f.id) + "=" + typed;
      const std::string before = storeBytes();
      const Outcome outcome = run({f.dialog, "--lang", "en", set + typed, "press:1", "dump"});
      EXPECT_EQ(outcome.status, kExitStillOpen) << where << outcome.err;
      EXPECT_NE(outcome.err.find(refusal), std::string::npos) << where << outcome.err;
      const std::vector<Dump> dumps = dumpsOf(outcome.out);
      ASSERT_EQ(dumps.size(), 1u) << where;
      EXPECT_EQ(dumps[0].at(f.id).value, typed) << where;
      EXPECT_TRUE(dumps[0].at(f.id).focused) << where << ": the focus goes to the field";
      EXPECT_EQ(storeBytes(), before) << where;
      EXPECT_EQ(freshDump(f.dialog).at(f.id).value, old) << where;
    }
    for (const int value : {f.low, f.high}) {
      const Outcome outcome = run({f.dialog, set + std::to_string(value), "press:1"});
      EXPECT_EQ(outcome.status, kExitOk) << f.dialog << " " << f.id << "=" << value << outcome.err;
      const std::string stored = freshDump(f.dialog).at(f.id).value;
      // The backlog bar is at least one dot high.
      EXPECT_EQ(stored,
                std::to_string(
                    f.id == 8216 && value == 0 && std::string(f.dialog) == "backlog" ? 1 : value))
          << f.dialog << " " << f.id;
    }
    ASSERT_EQ(run({f.dialog, set + old, "press:1"}).status, kExitOk);
  }
}

// The view dialog's switches, numbers and the two groups of three.
TEST_F(Qordialog, ViewOkStoresSwitchesNumbersAndChoices) {
  const Outcome outcome = run({"view", "uncheck:8284", "check:8285", "set:8213=132", "set:8215=12",
                               "set:8216=2", "set:8217=9", "check:8195", "check:8197", "press:1"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  const Dump fresh = freshDump("view");
  const std::pair<int, const char*> expected[] = {
      {8284, "0"}, {8285, "1"}, {8213, "132"}, {8215, "12"}, {8216, "2"}, {8217, "9"},
      {8193, "0"}, {8194, "0"}, {8195, "1"},   {8196, "0"},  {8197, "1"}, {8198, "0"}};
  for (const auto& [id, value] : expected) EXPECT_EQ(fresh.at(id).value, value) << id;
  const Outcome first = run({"view", "check:8193", "check:8196", "press:1"});
  ASSERT_EQ(first.status, kExitOk) << first.err;
  const Dump again = freshDump("view");
  EXPECT_EQ(again.at(8193).value, "1");
  EXPECT_EQ(again.at(8196).value, "1");
}

// The backlog dialog's six numbers; a bar height of 0 is stored as 1.
TEST_F(Qordialog, BacklogOkStoresTheSixNumbers) {
  struct Case {
    const char* barHeight;
    const char* storedBarHeight;
  } cases[] = {{"0", "1"}, {"2", "2"}};
  for (const Case& c : cases) {
    const Outcome outcome =
        run({"backlog", "set:8213=4", "set:8214=0", "set:8215=7",
             std::string("set:8216=") + c.barHeight, "set:8217=64", "set:8218=1000", "press:1"});
    ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
    const Dump fresh = freshDump("backlog");
    const std::pair<int, const char*> expected[] = {{8213, "4"},  {8214, "0"},
                                                    {8215, "7"},  {8216, c.storedBarHeight},
                                                    {8217, "64"}, {8218, "1000"}};
    for (const auto& [id, value] : expected)
      EXPECT_EQ(fresh.at(id).value, value) << id << " bar " << c.barHeight;
  }
}

// Every switch of the start-up dialog reaches its value; the quote header
// is kept in its stored form (an escape typed stays an escape) and cut to
// 39 characters; the line count is stored.
TEST_F(Qordialog, StartupOkStoresSwitchesHeaderAndLineCount) {
  struct Case {
    std::string typed;
    std::string stored;
  } headers[] = {{"\\e[0m> ", "\\e[0m> "},
                 {std::string(45, 'h'), std::string(39, 'h')},
                 {std::string(37, 'h') + "日本", std::string(37, 'h') + "日"}};
  for (const Case& header : headers) {
    const Dump start = freshDump("startup");
    Words actions{"startup"};
    for (int id = 8283; id <= 8299; ++id) actions.push_back("press:" + std::to_string(id));
    actions.insert(actions.end(), {"set:8213=" + header.typed, "set:8214=5", "press:1"});
    const Outcome outcome = run(actions);
    ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
    const Dump fresh = freshDump("startup");
    for (int id = 8283; id <= 8299; ++id)
      EXPECT_NE(fresh.at(id).value, start.at(id).value) << "switch " << id;
    EXPECT_EQ(fresh.at(8213).value, header.stored);
    EXPECT_EQ(fresh.at(8214).value, "5");
  }
}

// The external programs: browse fills the focused row only (the chooser
// lists other.sh, tool.sh, then the folders), Cancel then
// leaves the store as it was, and OK writes the ten rows at once.
TEST_F(Qordialog, ExecuteBrowseAndOk) {
  std::filesystem::create_directories(folder_ / "bin");
  const std::string program = folder_ / "bin/tool.sh";
  std::ofstream(program) << "true";
  std::ofstream(folder_ / "bin/other.sh") << "true";
  ASSERT_EQ(run({"execute"}).status, kExitStillOpen);
  const std::string before = storeBytes();
  const Outcome browsed =
      run({"execute", "set:8216=" + folder_ / "bin/other.sh", "focus:8213", "press:1351", "dump",
           "press:2", "focus:8216", "press:1351", "open:8303=1", "dump", "press:2"});
  EXPECT_EQ(browsed.status, kExitCancel) << browsed.err;
  const std::vector<Dump> dumps = dumpsOf(browsed.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].count(8303), 1u) << "the file chooser";
  EXPECT_EQ(dumps[1].at(8216).value, program);
  for (int id = 8213; id <= 8222; ++id) {
    if (id == 8216) continue;
    EXPECT_EQ(dumps[1].at(id).value, "") << id;
  }
  EXPECT_EQ(storeBytes(), before);

  const Outcome ok = run({"execute", "set:8222=" + program, "check:8292", "press:1"});
  ASSERT_EQ(ok.status, kExitOk) << ok.err;
  const Dump fresh = freshDump("execute");
  EXPECT_EQ(fresh.at(8222).value, program);
  EXPECT_EQ(fresh.at(8292).value, "1");
  EXPECT_EQ(fresh.at(8283).value, "0");
}

// The sound dialog: switches, the four names shown (browse fills the
// focused one), and the wait for a sound's end; the names of the other
// events are not touched.
TEST_F(Qordialog, SoundOkStoresSwitchesNamesAndWait) {
  std::filesystem::create_directories(folder_ / "wav");
  std::ofstream(folder_ / "wav/a.wav") << "RIFF";
  std::ofstream(folder_ / "wav/b.wav") << "RIFF";
  ASSERT_EQ(run({"sound"}).status, kExitStillOpen);
  const std::string before = storeBytes();
  // Rows of the chooser in wav: a.wav, b.wav, then the folders.
  const Outcome ok =
      run({"sound", "check:8283", "uncheck:8284", "check:8285", "set:8214=" + folder_ / "wav/a.wav",
           "focus:8214", "press:1351", "open:8303=1", "set:8216=", "check:8194", "press:1"});
  ASSERT_EQ(ok.status, kExitOk) << ok.err;
  const Dump fresh = freshDump("sound");
  const std::pair<int, std::string> expected[] = {{8283, "1"},
                                                  {8284, "0"},
                                                  {8285, "1"},
                                                  {8213, "chimes.wav"},
                                                  {8214, folder_ / "wav/b.wav"},
                                                  {8215, "chimes.wav"},
                                                  {8216, ""},
                                                  {8193, "0"},
                                                  {8194, "1"}};
  for (const auto& [id, value] : expected) EXPECT_EQ(fresh.at(id).value, value) << id;
  // Events 4 to 8 keep their names in the store.
  const std::string after = storeBytes();
  for (int n = 5; n <= 9; ++n) {
    const std::string line = "\"WaveName" + std::to_string(n) + "\"=";
    const size_t at = before.find(line);
    ASSERT_NE(at, std::string::npos) << n;
    const std::string value = before.substr(at, before.find('\n', at) - at);
    EXPECT_NE(after.find(value), std::string::npos) << n;
  }
  const Outcome back = run({"sound", "check:8193", "press:1"});
  ASSERT_EQ(back.status, kExitOk);
  EXPECT_EQ(freshDump("sound").at(8193).value, "1");
}

// The mail password: typed freely while none is stored, else only after
// the stored one (compared case-sensitively) was typed; stored scrambled;
// an empty new password keeps the old one.
TEST_F(Qordialog, MailPasswordChangeIsLockedByTheOldOne) {
  const Dump open = freshDump("mail");
  EXPECT_FALSE(open.at(8215).enabled);
  EXPECT_FALSE(open.at(8323).enabled);
  EXPECT_TRUE(open.at(8216).enabled);
  const Outcome first = run({"mail", "set:8213=me@example.jp", "set:8214=Taro", "check:8283",
                             "set:8216=Secret", "press:1"});
  ASSERT_EQ(first.status, kExitOk) << first.err;
  EXPECT_EQ(storeBytes().find("536563726574"), std::string::npos) << "stored in plain form";
  struct Case {
    std::vector<std::string> typed;  // into the old-password row, in turn
    bool unlocked;
  } cases[] = {
      {{"secret"}, false}, {{"Secre"}, false}, {{"SECRET", "Secret"}, true}, {{"Secret"}, true}};
  for (const Case& c : cases) {
    Words actions{"mail"};
    for (const std::string& typed : c.typed) actions.push_back("set:8215=" + typed);
    actions.push_back("dump");
    const Outcome outcome = run(actions);
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].at(8216).enabled, c.unlocked) << c.typed.back();
    EXPECT_EQ(dumps[0].at(8324).enabled, c.unlocked) << c.typed.back();
    EXPECT_EQ(dumps[0].at(8215).enabled, !c.unlocked) << c.typed.back();
  }
  const Dump stored = freshDump("mail");
  EXPECT_EQ(stored.at(8213).value, "me@example.jp");
  EXPECT_EQ(stored.at(8214).value, "Taro");
  EXPECT_EQ(stored.at(8283).value, "1");
  // Unlocked with the new row left empty: the password stays.
  ASSERT_EQ(run({"mail", "set:8215=Secret", "press:1"}).status, kExitOk);
  EXPECT_TRUE(freshDump("mail", {"set:8215=Secret"}).at(8216).enabled);
  // Changed: the new one unlocks, the old one no longer.
  ASSERT_EQ(run({"mail", "set:8215=Secret", "set:8216=Neu", "press:1"}).status, kExitOk);
  EXPECT_FALSE(freshDump("mail", {"set:8215=Secret"}).at(8216).enabled);
  EXPECT_TRUE(freshDump("mail", {"set:8215=Neu"}).at(8216).enabled);
}

// The modem strings, cut to their widths, are written at once; the
// carrier answers, not shown, keep their values.
TEST_F(Qordialog, ModemOkStoresTheElevenStrings) {
  const std::pair<int, std::string> rows[] = {{8213, "ATDP"},
                                              {8214, "ATZ"},
                                              {8215, std::string(70, 'I')},
                                              {8216, "AT&F"},
                                              {8217, ""},
                                              {8218, "ATE0"},
                                              {8219, "OK"},
                                              {8220, "ERR"},
                                              {8221, "CONNECT 9600 MORE"},
                                              {8222, "BUSY|NO ANSWER"},
                                              {8223, std::string(300, 'b')}};
  const std::pair<int, std::string> stored[] = {
      {8215, std::string(59, 'I')}, {8221, "CONNECT 9600 MORE"}, {8223, std::string(254, 'b')}};
  Words actions{"modem"};
  for (const auto& [id, text] : rows) actions.push_back("set:" + std::to_string(id) + "=" + text);
  actions.push_back("press:1");
  const Outcome outcome = run(actions);
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  const Dump fresh = freshDump("modem");
  for (const auto& [id, text] : rows) {
    std::string expected = text;
    for (const auto& [cutId, cut] : stored)
      if (cutId == id) expected = cut;
    EXPECT_EQ(fresh.at(id).value, expected) << id;
  }
  EXPECT_NE(storeBytes().find("\"CARRIER1\"="), std::string::npos);
}

// The redial options; a time that is not a number is 0.
TEST_F(Qordialog, RedialOkStoresSwitchesAndTime) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"45", "45"}, {"0", "0"}};
  for (const Case& c : cases) {
    const Dump before = freshDump("redial");
    const Outcome outcome =
        run({"redial", "press:8283", "press:8284", std::string("set:8213=") + c.typed, "press:1"});
    ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
    const Dump fresh = freshDump("redial");
    EXPECT_NE(fresh.at(8283).value, before.at(8283).value) << c.typed;
    EXPECT_NE(fresh.at(8284).value, before.at(8284).value) << c.typed;
    EXPECT_EQ(fresh.at(8213).value, c.stored) << c.typed;
  }
}

// A port's string box goes to the registry at once (captions cut to 9
// bytes, texts to 128, whole characters only); an entry's into its section
// of the directory file, as another reader of INI files sees it.
TEST_F(Qordialog, StringBoxOkStoresCaptionsAndTexts) {
  const std::string text200(200, 't');
  const Outcome port =
      run({"stringbox", "--port", "4", "set:8213=ABCDEFGHIJKL", "set:8214=あいうえお",
           "set:8228=" + text200, "set:8242=last", "press:1"});
  ASSERT_EQ(port.status, kExitOk) << port.err;
  const Dump fresh = freshDump("stringbox", {"--port", "4"});
  EXPECT_EQ(fresh.at(8213).value, "ABCDEFGHI");
  EXPECT_EQ(fresh.at(8214).value, "あいうえ");
  EXPECT_EQ(fresh.at(8228).value, std::string(128, 't'));
  EXPECT_EQ(fresh.at(8242).value, "last");
  EXPECT_NE(freshDump("stringbox", {"--port", "5"}).at(8213).value, "ABCDEFGHI");

  const Outcome entry =
      run({"stringbox", "--section", "Host A", "set:8215=Log in", "set:8230=user\\r", "press:1"});
  ASSERT_EQ(entry.status, kExitOk) << entry.err;
  if (!qor::testing::haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script = folder_ / "read.py";
  std::ofstream(script) << "import configparser, sys\n"
                           "p = configparser.RawConfigParser(strict=False)\n"
                           "p.optionxform = str\n"
                           "p.read(sys.argv[1], encoding='cp932')\n"
                           "s = p['Host A']\n"
                           "print(len([k for k in s if k.startswith('String')]))\n"
                           "print(s['StringTitle3'] + '|' + s['String3'])\n";
  const std::string printed = folder_ / "printed";
  const std::string command =
      "python3 " + script + " " + folder_ / "QOR.NET" + " > " + printed + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << contentsOf(printed);
  EXPECT_EQ(contentsOf(printed), "30\nLog in|user\\r\n");
}

// OK on the string box is one save: one rewrite of the directory file for
// an entry's box (its other keys and sections kept), one of the registry
// for a port's.  (qordialog then saves the settings once, as at exit.)
TEST_F(Qordialog, StringBoxOkIsOneRewrite) {
  std::ofstream(folder_ / "QOR.NET", std::ios::binary)
      << "[Host A]\r\nName=host\r\nStringTitle1=Old\r\n[Other]\r\nName=other\r\n";
  qor::testing::RewriteCounter file(folder_.path(), "QOR.NET");
  qor::testing::RewriteCounter store(folder_.path(), "registry");
  const Outcome entry = run({"stringbox", "--section", "Host A", "set:8213=New", "press:1"});
  ASSERT_EQ(entry.status, kExitOk) << entry.err;
  EXPECT_EQ(file.take(), 1);
  EXPECT_EQ(store.take(), 1) << "the save at exit alone";
  const std::string saved = contentsOf(folder_ / "QOR.NET");
  EXPECT_NE(saved.find("[Host A]\r\nName=host\r\nStringTitle1=New\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Other]\r\nName=other\r\n"), std::string::npos);

  const Outcome port = run({"stringbox", "--port", "3", "set:8213=Cap", "press:1"});
  ASSERT_EQ(port.status, kExitOk) << port.err;
  EXPECT_EQ(store.take(), 2) << "the box's and the save at exit";
  EXPECT_EQ(file.take(), 0);
  EXPECT_EQ(freshDump("stringbox", {"--port", "3"}).at(8213).value, "Cap");
}

// Saves of the registry and of the directory file killed in the middle
// leave both as they were; the next start removes what the killed saves
// left beside them.
TEST_F(Qordialog, NextStartRemovesWhatKilledSavesLeft) {
  ASSERT_EQ(run({"stringbox", "--port", "2", "set:8213=Saved", "press:1"}).status, kExitOk);
  const std::string net = folder_ / "QOR.NET";
  std::ofstream(net, std::ios::binary) << "[Host]\r\nName=host\r\n";
  const std::string storeBefore = storeBytes();
  using qor::testing::SaveEnd;
  EXPECT_EQ(qor::testing::saveKilledAtWrite("registry", 1,
                                            [] {
                                              HKEY key = nullptr;
                                              RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Lost", 0,
                                                             nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                             &key, nullptr);
                                              RegCloseKey(key);
                                            }),
            SaveEnd::kKilled);
  EXPECT_EQ(
      qor::testing::saveKilledAtWrite(
          "QOR.NET", 1, [&] { WritePrivateProfileString("Host", "Name", "lost", net.c_str()); }),
      SaveEnd::kKilled);
  EXPECT_EQ(storeBytes(), storeBefore);
  EXPECT_EQ(contentsOf(net), "[Host]\r\nName=host\r\n");
  auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".registry.", 0) == 0 || name.rfind(".QOR.NET.", 0) == 0)
        names.push_back(name);
    }
    return names;
  };
  EXPECT_EQ(leftovers().size(), 2u);

  EXPECT_EQ(freshDump("stringbox", {"--section", "Host"}).count(8213), 1u);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(freshDump("stringbox", {"--port", "2"}).at(8213).value, "Saved");
}

// Browse acts on the row that has the focus; elsewhere it says so and the
// dialog stays as it was.  A click on it never takes the focus.
TEST_F(Qordialog, BrowseActsOnTheFocusedRowOnly) {
  std::filesystem::create_directories(folder_ / "icons/sub");
  const std::string start = folder_ / "icons/x.ico";
  std::ofstream(start) << "x";
  const Outcome refused = run({"directory", "--lang", "en", "focus:1", "press:1351", "dump"});
  EXPECT_EQ(refused.status, kExitStillOpen);
  EXPECT_NE(refused.err.find("box: Click want be correct item"), std::string::npos) << refused.err;
  // Rows of the folder chooser: "[..]", "[sub]", the drive.
  const Outcome chosen = run({"directory", "set:8220=" + start, "press:1351", "dump", "open:8303=1",
                              "dump", "press:1", "dump", "press:1"});
  ASSERT_EQ(chosen.status, kExitOk) << chosen.err;
  EXPECT_EQ(chosen.err.find("box:"), std::string::npos) << chosen.err;
  const std::vector<Dump> dumps = dumpsOf(chosen.out);
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0].at(8213).value, folder_ / "icons");
  EXPECT_EQ(dumps[1].at(8213).value, folder_ / "icons/sub");
  EXPECT_EQ(dumps[2].at(8220).value, folder_ / "icons/sub");
  EXPECT_EQ(dumps[2].at(8219).value, folder_.path() + "/");
  EXPECT_EQ(freshDump("directory").at(8220).value, folder_ / "icons/sub/");
}

// The choosers move through folders by double-click; the file chooser
// takes a double-clicked file as OK, refuses OK on a folder, and its test
// button plays the selected sound.
TEST_F(Qordialog, ChoosersMoveAndChoose) {
  std::filesystem::create_directories(folder_ / "top/sub");
  std::ofstream(folder_ / "top/a.wav") << "RIFF";
  std::ofstream(folder_ / "top/b.txt") << "b";
  std::ofstream(folder_ / "top/sub/c.txt") << "c";
  const std::string start = folder_ / "top/b.txt";
  // File rows in top: a.wav, b.txt, [..], [sub], the drive.
  struct Case {
    const char* name;
    Words actions;
    int status;
    std::string printed;
    std::string shown;  // the listed folder at the end
  } cases[] = {
      {"folder", {"dump"}, kExitStillOpen, "", folder_ / "top"},
      {"folder", {"open:8303=0", "dump"}, kExitStillOpen, "", folder_.path()},
      {"folder",
       {"open:8303=1", "dump", "press:1"},
       kExitOk,
       folder_ / "top/sub\n",
       folder_ / "top/sub"},
      {"file",
       {"open:8303=3", "dump", "open:8303=0"},
       kExitOk,
       folder_ / "top/sub/c.txt\n",
       folder_ / "top/sub"},
      {"file", {"select:8303=3", "press:1", "dump"}, kExitStillOpen, "", folder_ / "top"},
      {"file",
       {"select:8303=1", "dump", "press:1"},
       kExitOk,
       folder_ / "top/b.txt\n",
       folder_ / "top"},
  };
  for (const Case& c : cases) {
    Words words{c.name, "--path", start};
    words.insert(words.end(), c.actions.begin(), c.actions.end());
    const Outcome outcome = run(words);
    const std::string where = std::string(c.name) + " " + c.actions[0];
    EXPECT_EQ(outcome.status, c.status) << where << outcome.err;
    EXPECT_EQ(outcome.out.substr(outcome.out.rfind("\n\n") + 2), c.printed) << where;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_FALSE(dumps.empty()) << where;
    EXPECT_EQ(dumps.back().at(8213).value, c.shown) << where;
  }
  const Outcome played = run({"file", "--path", start, "select:8303=0", "press:8243",
                              "select:8303=3", "press:8243", "press:2"});
  EXPECT_EQ(played.status, kExitCancel);
  EXPECT_NE(played.err.find("sound: a.wav"), std::string::npos) << played.err;
  EXPECT_EQ(played.err.find("sound: sub"), std::string::npos) << played.err;
}

// Each dialog in each language: its own labels, and a picture.
TEST_F(Qordialog, EveryDialogInBothLanguages) {
  const char* pictures = std::getenv("QOR_TEST_PNG_DIR");
  const std::string pictureDir = pictures != nullptr ? pictures : folder_.path();
  struct Language {
    const char* name;
    const char* cancel;
  } languages[] = {{"jp", "キャンセル"}, {"en", "Cancel"}};
  for (const char* dialog : {"directory", "filenames", "view", "backlog", "startup", "execute",
                             "sound", "mail", "modem", "redial", "stringbox", "folder", "file"}) {
    for (const Language& language : languages) {
      const std::string png = pictureDir + "/qordialog_" + dialog + "_" + language.name + ".png";
      std::filesystem::remove(png);
      const Outcome outcome = run({dialog, "--lang", language.name, "--png", png, "dump"});
      const std::string where = std::string(dialog) + " " + language.name;
      EXPECT_EQ(outcome.status, kExitStillOpen) << where << outcome.err;
      const std::vector<Dump> dumps = dumpsOf(outcome.out);
      ASSERT_EQ(dumps.size(), 1u) << where;
      EXPECT_EQ(dumps[0].at(2).value, language.cancel) << where;
      struct stat info {};
      EXPECT_EQ(stat(png.c_str(), &info), 0) << where;
      EXPECT_GT(info.st_size, 1000) << where;
    }
  }
}

TEST_F(Qordialog, BadUsageIsRefused) {
  for (const Words& words : {Words{}, Words{"nosuch"}, Words{"directory", "press"},
                             Words{"directory", "select:8213"}, Words{"directory", "--lang", "fr"},
                             Words{"directory", "--png"}, Words{"directory", "jump:1"}}) {
    EXPECT_EQ(run(words).status, kExitUsage) << (words.empty() ? "" : words.back());
  }
}

}  // namespace
