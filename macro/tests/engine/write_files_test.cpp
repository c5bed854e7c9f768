// Appending, seeking in the write file and numbered backups, against real
// files: each row lays out files, runs a macro and reads the files back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_harness.h"
#include "win/testing.h"

namespace {

// Runs macros through the engine and judges them by what they leave behind. runTable takes the
// rows one by one: it starts a fresh harness, writes the starting files, replaces "@" by the test
// folder, runs the macro to END, then compares the sent texts, the files' bytes and the error
// boxes. The result and the write position are not read directly; rows append kResult or
// kPosition, which put them into $A and send them. The tests themselves hold just tables, so a
// change to runTable reaches all four.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// "@" in a macro stands for the test folder (with its separator).
std::string inFolder(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += folder;
    } else {
      out += c;
    }
  }
  return out;
}

// Compared by content, not by address, so a row can't expect a file whose bytes are this very
// text.
constexpr const char* kMissing = "<missing>";

struct FileCase {
  const char* name;
  // Written in binary mode, so line ends land on disk exactly as spelled; a name may lie in dir.d,
  // which is made first.
  std::vector<std::pair<std::string, std::string>> before;  // name, bytes
  // Rows leave END out, since runTable appends it.
  std::string macro;                                        // runs to END
  std::string sent;                                         // the SEND texts, joined by |
  // Files not named here go unchecked, so an empty list says nothing about the folder.
  std::vector<std::pair<std::string, std::string>> after;   // name, bytes or kMissing
  // Compared as a whole and in order: an empty list means that no box may appear.
  std::vector<std::string> boxes;                           // texts of the error boxes
};

// The ASSERT on the run returns from this function, so a macro that can't be run also skips the
// rows after it.
void runTable(const std::vector<FileCase>& table) {
  for (const FileCase& c : table) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    mkdir(h.path("dir.d").c_str(), 0700);
    for (const auto& [name, bytes] : c.before)
      std::ofstream(h.path(name), std::ios::binary) << bytes;
    ASSERT_TRUE(h.run(inFolder(c.macro, h.path("")) + "\nEND"));
    EXPECT_FALSE(h.engine->isRunning());
    EXPECT_EQ(sends(h), c.sent);
    for (const auto& [name, bytes] : c.after) {
      if (bytes == kMissing) {
        EXPECT_FALSE(exists(h.path(name))) << name;
      } else {
        // Checked apart from the bytes because a row may expect an empty file, such as kept.txt,
        // which a comparison with "" might not tell from an absent one.
        EXPECT_TRUE(exists(h.path(name))) << name;
        EXPECT_EQ(readAll(h.path(name)), bytes) << name;
      }
    }
    std::vector<std::string> boxes, expected;
    for (const MessageBoxRecord& box : TakeMessageBoxRecords()) boxes.push_back(box.text);
    // Expected boxes name files with "@" too, because the real folder is known only once the
    // harness exists.
    for (const std::string& box : c.boxes) expected.push_back(inFolder(box, h.path("")));
    EXPECT_EQ(boxes, expected);
  }
}

// RESULT_TEXT and WRITE_POS into $A, then sent.
const char* kResult = "\nRESULT_TEXT $A\nSEND_S $A";
// Overwrites $A, so rows that still need an operand afterwards keep it in $B. After kResult it
// adds a second sent text: "1|5" is result 1, then position 5.
const char* kPosition = "\nWRITE_POS $A\nSEND_S $A";

// Positions count bytes with their line ends: "abc\r\n" gives 5. In the row that reopens w.txt,
// position 3 is "a\r\n", which is reached only if the pending line was written out before the file
// was opened again. After a failed open neither the earlier result 7 nor a 1 is sent, and the file
// that was open before takes no more lines.
TEST(MacroWriteFiles, AppendOpensAtTheEnd) {
  const std::string r = kResult, p = kPosition;
  runTable({
      {"an existing file grows",
       {{"a.txt", "abc\r\n"}},
       "OPEN_APPEND_L \"@a.txt\"" + r + p + "\nWRITE_LINE_L \"d\"",
       "1|5",
       {{"a.txt", "abc\r\nd\r\n"}},
       {}},
      {"a missing file is made",
       {},
       "SET_SL $B, \"@new.txt\"\nOPEN_APPEND_S $B" + r + p + "\nSET_SL $B, \"n\"\nWRITE_LINE_S $B",
       "1|0",
       {{"new.txt", "n\r\n"}},
       {}},
      {"the write file is ended first",
       {},
       "CREATE_L \"@one.txt\"\nWRITE_LINE_L \"1\"\nOPEN_APPEND_L \"@two.txt\"\n"
       "WRITE_LINE_L \"2\"",
       "",
       {{"one.txt", "1\r\n"}, {"two.txt", "2\r\n"}},
       {}},
      {"the write file itself, pending bytes flushed first",
       {},
       "CREATE_L \"@w.txt\"\nWRITE_LINE_L \"a\"\nOPEN_APPEND_L \"@w.txt\"" + p +
           "\nWRITE_LINE_L \"b\"",
       "3",
       {{"w.txt", "a\r\nb\r\n"}},
       {}},
      {"a folder that does not exist",
       {},
       "SET_RESULT 7\nOPEN_APPEND_L \"@no/a.txt\"" + r + "\nWRITE_LINE_L \"lost\"",
       "",
       {{"no", kMissing}},
       {"Can not create file@no/a.txt"}},
      {"a folder is no file",
       {},
       "OPEN_APPEND_L \"@dir.d\"" + r,
       "",
       {},
       {"Can not create file@dir.d"}},
      {"after a failure no write file is open",
       {},
       "CREATE_L \"@kept.txt\"\nOPEN_APPEND_L \"@no/a.txt\"\nWRITE_LINE_L \"x\"",
       "",
       {{"kept.txt", ""}},
       {"Can not create file@no/a.txt"}},
  });
}

// A seek overwrites in place and does not cut the file. "abcdef\r\n" is 8 bytes; "XY\r\n" written
// at 2 fills bytes 2 to 5, so the position is 6 and the old "\r\n" stays behind it. The gap row
// gives its length, 9, because the expected bytes hold NULs. The position exists without a write
// file as well: 70000 comes back whole there, where 16 bits would give 4464. In the last row the
// pending "a" is lost with the renamed folder, and the later write adds no second box.
TEST(MacroWriteFiles, SeekMovesTheNextWrite) {
  const std::string p = kPosition;
  runTable({
      {"back over written bytes",
       {},
       "CREATE_L \"@s.txt\"\nWRITE_LINE_L \"abcdef\"\nSET_NUM $B, 2\nWRITE_SEEK $B\n"
       "WRITE_LINE_L \"XY\"" +
           p,
       "6",
       {{"s.txt", "abXY\r\n\r\n"}},
       {}},
      {"beyond the end leaves a gap of zeros",
       {},
       "CREATE_L \"@g.txt\"\nWRITE_LINE_L \"a\"\nSET_SL $B, \"6\"\nWRITE_SEEK $B\n"
       "WRITE_LINE_L \"z\"" +
           p,
       "9",
       {{"g.txt", std::string("a\r\n\0\0\0z\r\n", 9)}},
       {}},
      {"into an appended file",
       {{"t.txt", "0123456789"}},
       "OPEN_APPEND_L \"@t.txt\"\nSET_NUM $B, 4\nWRITE_SEEK $B\nWRITE_LINE_L \"-\"",
       "",
       {{"t.txt", "0123-\r\n789"}},
       {}},
      {"a text without digits seeks to 0",
       {},
       "CREATE_L \"@z.txt\"\nWRITE_LINE_L \"abc\"\nSET_SL $B, \"x9\"\nWRITE_SEEK $B\n"
       "WRITE_LINE_L \"Q\"",
       "",
       {{"z.txt", "Q\r\n\r\n"}},
       {}},
      {"32-bit offsets", {}, "SET_SL $B, \"70000\"\nWRITE_SEEK $B" + p, "70000", {}, {}},
      {"without a write file nothing is written",
       {},
       "SET_RESULT 3\nSET_NUM $B, 5\nWRITE_SEEK $B\nWRITE_LINE_L \"x\"" + p +
           "\nRESULT_TEXT $A\nSEND_S $A",
       "5|3",
       {},
       {}},
      {"a new write file starts at 0",
       {},
       "SET_NUM $B, 5\nWRITE_SEEK $B\nCREATE_L \"@n.txt\"" + p + "\nWRITE_LINE_L \"n\"",
       "0",
       {{"n.txt", "n\r\n"}},
       {}},
      {"the file gone meanwhile: the box, and the write file is closed",
       {},
       "CREATE_L \"@dir.d/gone.txt\"\nWRITE_LINE_L \"a\"\n"
       "SET_SL $B, \"@dir.d\"\nSET_SL $C, \"@moved.d\"\nRENAME $B, $C\n"
       "SET_NUM $B, 0\nWRITE_SEEK $B\nWRITE_LINE_L \"b\"",
       "",
       {{"dir.d", kMissing}, {"moved.d/gone.txt", ""}},
       {"Can not create file@dir.d/gone.txt"}},
  });
}

// Offsets from 2 GiB on are beyond what the file functions reach: a write
// there would land at the start of the file, a read there would read it
// from its start.
TEST(MacroWriteFiles, OffsetsBeyondTwoGibibytesTouchNothing) {
  // 2147483647 is the largest signed 32-bit value, so 3000000000 lies beyond it and the write
  // leaves all ten bytes alone. In the read row $A keeps "kept" and the result text is empty; the
  // seek back to 1 then reads "bc", which shows that the read file stayed open.
  runTable({
      {"a write is refused with the box",
       {{"t.txt", "0123456789"}},
       "OPEN_APPEND_L \"@t.txt\"\nSET_SL $B, \"3000000000\"\nWRITE_SEEK $B\nWRITE_LINE_L \"-\"",
       "",
       {{"t.txt", "0123456789"}},
       {"Can not write file"}},
      {"the last offset a seek reaches",
       {},
       "CREATE_L \"@e.txt\"\nSET_SL $B, \"2147483647\"\nWRITE_SEEK $B\nWRITE_POS $A\nSEND_S $A",
       "2147483647",
       {{"e.txt", ""}},
       {}},
      {"a read there is the end of the file",
       {{"r.txt", "abc\n"}},
       "OPEN_READ_L \"@r.txt\"\nSET_SL $B, \"4294967295\"\nREAD_SEEK $B\nSET_SL $A, \"kept\"\n"
       "READ_LINE $A\nSEND_S $A\nRESULT_TEXT $A\nSEND_S $A\nSET_NUM $B, 1\nREAD_SEEK $B\n"
       "READ_LINE $A\nSEND_S $A",
       "kept||bc",
       {},
       {}},
  });
}

TEST(MacroWriteFiles, BackupTakesTheFirstFreeNumber) {
  const std::string r = kResult;
  runTable({
      {"the first backup",
       {{"data.txt", "d"}},
       "BACKUP_L \"@data.txt\"",
       "",
       {{"data.txt", kMissing}, {"data.000", "d"}},
       {}},
      {"the next free number",
       {{"data.txt", "new"}, {"data.000", "old"}},
       "SET_SL $A, \"@data.txt\"\nBACKUP_S $A",
       "",
       {{"data.txt", kMissing}, {"data.000", "old"}, {"data.001", "new"}},
       {}},
      {"a name without extension",
       {{"README", "r"}},
       "BACKUP_L \"@README\"",
       "",
       {{"README", kMissing}, {"README.000", "r"}},
       {}},
      {"a dot in the folder's name only",
       {{"dir.d/README", "r"}},
       "BACKUP_L \"@dir.d/README\"",
       "",
       {{"dir.d/README.000", "r"}},
       {}},
      {"a missing file: nothing, the result kept",
       {},
       "SET_RESULT 4\nBACKUP_L \"@none.txt\"" + r,
       "4",
       {{"none.txt", kMissing}, {"none.000", kMissing}},
       {}},
      {"the write file is ended first",
       {},
       "CREATE_L \"@w.txt\"\nWRITE_LINE_L \"before\"\nBACKUP_L \"@w.txt\"\nWRITE_LINE_L \"after\"",
       "",
       {{"w.txt", kMissing}, {"w.000", "before\r\n"}},
       {}},
      {"another file leaves the write file open",
       {{"o.txt", "o"}},
       "CREATE_L \"@w.txt\"\nWRITE_LINE_L \"1\"\nBACKUP_L \"@o.txt\"\nWRITE_LINE_L \"2\"",
       "",
       {{"w.txt", "1\r\n2\r\n"}, {"o.000", "o"}},
       {}},
  });
}

}  // namespace
