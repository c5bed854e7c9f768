// The file, program and system instructions against real files, real
// programs and the system's own tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_harness.h"
#include "testsupport/message_pump.h"
#include "testsupport/time_limit.h"
#include "win/testing.h"

namespace {

// The binary mode keeps CR, LF and 0x1A as given, and an existing file is replaced. The stream is
// a temporary, so it is closed at the end of the statement and the bytes are in the file before a
// macro opens it.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Adds the quotes and nothing else: a backslash in the path must already be escaped for the
// macro's text, as PathsOnTheOneDrive does.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Reads every line of the read file, each with its result: "text/1".
const char* kReadAll = "l: READ_LINE $B\nRESULT_TEXT $C\nSEND_S $B\nSEND_S $C\nBRANCH l, e\ne: END";

// One input file and what the loop of kReadAll sends for it. The loop also sends after the read
// that fails, so the expected text ends with the slot's old content and an empty result: "x\ny"
// gives x|1|y|1 and then y with nothing after the bar.
struct ReadCase {
  const char* name;
  std::string file;
  std::string sent;  // line|result|line|result ...
};

// A failed read leaves $B as it was and gives result 0, which RESULT_TEXT turns into an empty
// text. 0x1A ends the text, and a last line without LF still counts as a line. In the long case a
// slot holds 127 bytes: after 126 letters only the first half of the two-byte character would fit,
// so the whole character is left out, and the rest of that line is not returned by the next read.
TEST(MacroFiles, ReadLines) {
  const ReadCase cases[] = {
      {"CR LF and 0x1A", "a\r\nb\x1a", "a|1|b|1|b|"},
      {"single LF", "\n", "|1||"},
      {"empty file", "", "|"},
      {"only CR and 0x1A", "\r\x1a", "|"},
      {"last line without LF", "x\ny", "x|1|y|1|y|"},
      {"long line kept whole-character",
       std::string(126, 'a') + "\x82\xa0"
                               "b\n",
       std::string(126, 'a') + "|1|" + std::string(126, 'a') + "|"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    writeAll(h.path("in.txt"), c.file);
    // $B is emptied before the loop so that a file without lines sends two empty texts, "|", and
    // not something left in the slot.
    ASSERT_TRUE(
        h.run("OPEN_READ_L " + quoted(h.path("in.txt")) + "\nSET_SL $B, \"\"\n" + kReadAll));
    EXPECT_EQ(sends(h), c.sent);
  }
}

// Pushed lines come back last in, first out, before the file's own next line. Four are held: p5 is
// dropped, so the reads give p4, p3, p2, p1 and then "second". The position after "first" and CR
// LF is 7, and seeking to 0 makes "first" the next line again.
TEST(MacroFiles, PushedLinesSeekAndPosition) {
  EngineHarness h;
  writeAll(h.path("in.txt"), "first\r\nsecond\r\n");
  ASSERT_TRUE(
      h.run("OPEN_READ_L " + quoted(h.path("in.txt")) +
            "\nREAD_LINE $A\nREAD_POS $A\nSEND_S $A\n"
            "PUSH_LINE_L \"p1\"\nPUSH_LINE_L \"p2\"\nPUSH_LINE_L \"p3\"\nPUSH_LINE_L \"p4\"\n"
            "PUSH_LINE_L \"p5\"\nRESULT_TEXT $A\nSEND_S $A\n"
            "READ_LINE $A\nSEND_S $A\nREAD_LINE $A\nSEND_S $A\nREAD_LINE $A\nSEND_S $A\n"
            "READ_LINE $A\nSEND_S $A\nREAD_LINE $A\nSEND_S $A\n"
            "SET_NUM $A, 0\nREAD_SEEK $A\nREAD_LINE $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h), "7|1|p4|p3|p2|p1|second|first");
}

// Covers a write with no file open, which is ignored, and the flush at the macro's end: 20,000
// bytes are more than one chunk of 16,384, so the last 3,616 reach the file only through that
// flush.
TEST(MacroFiles, WritesReachTheFileInChunks) {
  EngineHarness h;
  const std::string out = h.path("out.txt");
  // 2,000 lines of 8 bytes and CR LF: 20,000 bytes.
  ASSERT_TRUE(h.run("WRITE_LINE_L \"dropped\"\nCREATE_L " + quoted(out) +
                    "\nWRITE_POS $A\nSEND_S $A\nSET_NUM $B, 0\n"
                    "l: WRITE_LINE_L \"12345678\"\nADD_SW $B, 1\nULT $B, 2000\nBRANCH l, d\n"
                    "d: END"));
  // On a loaded machine the loop may give way to the message loop.
  EXPECT_TRUE(qor::testing::pumpUntil([&] { return !h.engine->executing(); }, 60000));
  // executing() is also false while a macro waits, as the next test uses it, so this is the check
  // that the macro has really ended.
  EXPECT_FALSE(h.engine->isRunning());
  EXPECT_EQ(sends(h), "0");
  // The ending flushed the rest.
  EXPECT_EQ(readAll(out).size(), 20000u);
  // The file starts with the loop's first line, so the line written before CREATE_L was not kept
  // for later.
  EXPECT_EQ(readAll(out).substr(0, 10), "12345678\r\n");
}

// WRITE_POS counts the bytes still waiting in the chunk and writes them out first. The WAIT_L
// instructions hold the macro at known points, where the test compares the size on disk with the
// bytes written: 1,000 lines are 10,000 bytes, and the next 2,000 lines bring the total to 30,000.
TEST(MacroFiles, WritePositionFlushesAndCounts) {
  EngineHarness h;
  const std::string out = h.path("out.txt");
  ASSERT_TRUE(h.run("CREATE_L " + quoted(out) +
                    "\nSET_NUM $B, 0\n"
                    "l: WRITE_LINE_L \"12345678\"\nADD_SW $B, 1\nULT $B, 1000\nBRANCH l, d\n"
                    "d: WAIT_L \"go\"\nWRITE_POS $A\nSEND_S $A\n"
                    "l2: WRITE_LINE_L \"12345678\"\nADD_SW $B, 1\nULT $B, 3000\nBRANCH l2, d2\n"
                    "d2: WAIT_L \"go\"\nWRITE_POS $A\nSEND_S $A\nWAIT_L \"go\"\nEND"));
  // On a loaded machine the loops may give way to the message loop.
  const auto untilWaiting = [&] {
    // Both loops run into a WAIT_L, so the macro no longer executing means that the loop is done
    // and the macro wants "go".
    return qor::testing::pumpUntil([&] { return !h.engine->executing(); }, 60000);
  };
  EXPECT_TRUE(untilWaiting());
  EXPECT_EQ(readAll(out).size(), 0u);  // 10,000 bytes wait in the chunk
  h.feed("go");
  EXPECT_TRUE(untilWaiting());
  EXPECT_EQ(sends(h), "10000");
  EXPECT_EQ(readAll(out).size(), 10000u + 16384u);  // one full chunk went out
  h.feed("go");
  EXPECT_TRUE(untilWaiting());
  EXPECT_EQ(sends(h), "30000");
  // The macro is held by its last WAIT_L here, so the remaining 3,616 bytes got out through
  // WRITE_POS and not through the flush at the end.
  EXPECT_EQ(readAll(out).size(), 30000u);
  h.feed("go");
}

// The read file and the write file may be the same path. After the truncation the second READ_LINE
// finds nothing, so $A still holds "one" and the result is empty.
TEST(MacroFiles, CreateOfTheReadFileTruncatesIt) {
  EngineHarness h;
  const std::string f = h.path("f.txt");
  writeAll(f, "one\ntwo\n");
  ASSERT_TRUE(h.run("OPEN_READ_L " + quoted(f) + "\nREAD_LINE $A\nCREATE_L " + quoted(f) +
                    "\nREAD_LINE $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\nEND"));
  EXPECT_EQ(sends(h), "one|");
}

// The result is set to 1 beforehand, so the empty text sent shows that the failed CREATE_L itself
// cleared it. The macro goes on, and its WRITE_LINE_L has no file to go to.
TEST(MacroFiles, CreateFailureShowsTheBox) {
  EngineHarness h;
  ASSERT_TRUE(h.run("SET_RESULT 1\nCREATE_L " + quoted(h.path("no/such/f")) +
                    "\nRESULT_TEXT $A\nSEND_S $A\nWRITE_LINE_L \"x\"\nEND"));
  EXPECT_EQ(sends(h), "");
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("no/such/f"), std::string::npos);
}

// A file that is no plain file (a pipe, whose opening waits for its other
// end, or a folder) is refused as a file that cannot be opened: the
// macro goes on.  A pipe put in place of the read or the write file
// between two instructions is refused too.
TEST(MacroFiles, PipesAndFoldersAreRefusedWithoutWaiting) {
  // Opening a pipe that has no other end can block for good; the limit turns such a hang into a
  // failure.
  qor::testing::TimeLimit limit(60000);
  EngineHarness h;
  const std::string pipe = h.path("pipe"), in = h.path("in.txt"), out = h.path("out.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  writeAll(in, "one\ntwo\n");
  const std::string report = "\nRESULT_TEXT $A\nSEND_S $A\n";
  ASSERT_TRUE(h.run("OPEN_READ_L " + quoted(in) + "\nREAD_LINE $B\nSEND_S $B\n" + "OPEN_READ_L " +
                    quoted(pipe) + report + "OPEN_READ_L " + quoted(h.path("")) + report +
                    "READ_LINE $B\nSEND_S $B\n" +  // the read file stays
                    "CREATE_L " + quoted(pipe) + report + "OPEN_APPEND_L " + quoted(pipe) + report +
                    "SET_SL $C, " + quoted(pipe) + "\nCHAIN_S $C\n"));
  EXPECT_EQ(sends(h), "one|||two||");
  std::vector<MessageBoxRecord> boxes = TakeMessageBoxRecords();
  // The boxes belong to CREATE_L, OPEN_APPEND_L and CHAIN_S. The two refused OPEN_READ_L
  // instructions report through their result alone.
  ASSERT_EQ(boxes.size(), 3u);
  for (const MessageBoxRecord& box : boxes) EXPECT_NE(box.text.find(pipe), std::string::npos);

  // The files of the last macro exchanged for pipes.
  const std::string pipe2 = h.path("pipe2");
  // The first pipe is renamed to the read file's path below, so a second one is needed for the
  // write file's path.
  ASSERT_EQ(mkfifo(pipe2.c_str(), 0600), 0);
  ASSERT_TRUE(h.run("OPEN_READ_L " + quoted(in) + "\nCREATE_L " + quoted(out) +
                    "\nWRITE_LINE_L \"x\"\n"
                    "DELETE_L " +
                    quoted(in) + "\nDELETE_L " + quoted(out) + "\nSET_SL $B, " + quoted(pipe) +
                    "\nSET_SL $C, " + quoted(in) + "\nRENAME $B, $C\nSET_SL $B, " + quoted(pipe2) +
                    "\nSET_SL $C, " + quoted(out) + "\nRENAME $B, $C\nREAD_LINE $B" + report +
                    "WRITE_POS $B\nSEND_S $B\nSEND_L \"end\"\nEND"));
  // READ_LINE gives an empty result and WRITE_POS gives 0, so neither goes on with the file that
  // was opened earlier under that path. The one box is for the write file.
  EXPECT_EQ(sends(h), "|0|end");
  boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(out), std::string::npos);
}

TEST(MacroFiles, ManagementResults) {
  EngineHarness h;
  const std::string a = h.path("a.txt"), b = h.path("b.txt");
  writeAll(a, "x");
  ASSERT_TRUE(h.run("NO_FILE_L " + quoted(a) + "\nRESULT_TEXT $A\nSEND_S $A\n" + "SET_SL $B, " +
                    quoted(a) + "\nSET_SL $C, " + quoted(b) +
                    "\nRENAME $B, $C\nRESULT_TEXT $A\nSEND_S $A\n"
                    "NO_FILE_S $B\nRESULT_TEXT $A\nSEND_S $A\n"
                    "DELETE_S $C\nRESULT_TEXT $A\nSEND_S $A\n"
                    "DELETE_S $C\nRESULT_TEXT $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h), "||1|1|");
}

// The name of 142 bytes is longer than the 127 a slot holds, so it is passed over and not cut.
// When nothing is found the result is 0 and $A keeps the pattern, as the search for dir.* shows.
TEST(MacroFiles, FindSkipsFoldersAndLongNames) {
  EngineHarness h;
  mkdir(h.path("dir.d").c_str(), 0700);
  writeAll(h.path("f1.d"), "");
  writeAll(h.path(std::string(140, 'n') + ".d"), "");
  ASSERT_TRUE(h.run("SET_SL $A, " + quoted(h.path("*.d")) +
                    "\nFIND_FIRST $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\n"
                    "FIND_NEXT $A\nRESULT_TEXT $B\nSEND_S $B\n"
                    "SET_SL $A, " +
                    quoted(h.path("dir.*")) +
                    "\nFIND_FIRST $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\nEND"));
  EXPECT_EQ(sends(h), "f1.d|1||" + h.path("dir.*") + "|");
}

// A name that differs in case is not found, and a value of 200 bytes, too long for a slot, is
// treated like a missing one: empty slot and result 0. The last lines use $A both as the name and
// as the destination.
TEST(MacroFiles, EnvironmentNamesAreExact) {
  setenv("QORMACRO_PATH", "value", 1);
  setenv("QORMACRO_LONG", std::string(200, 'v').c_str(), 1);
  EngineHarness h;
  ASSERT_TRUE(
      h.run("GETENV_SL $A, \"QORMACRO_PATH\"\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\n"
            "GETENV_SL $A, \"QORMACRO_Path\"\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\n"
            "GETENV_SL $A, \"QORMACRO_LONG\"\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B\n"
            "SET_SL $A, \"QORMACRO_PATH\"\nGETENV_SS $A, $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h),
            "value|1||||"
            "|value");
  unsetenv("QORMACRO_PATH");
  unsetenv("QORMACRO_LONG");
}

// CHDIR gives 0 on success and 1 on failure. DIR ends a folder with a slash but does not double
// the one of the root. CHDIR moves the whole test process, so the starting folder is kept in here
// and restored at the end.
TEST(MacroFiles, FoldersAndChdir) {
  EngineHarness h;
  char here[1024];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_TRUE(h.run("SET_SL $A, " + quoted(h.path("")) +
                    "\nCHDIR $A\nRESULT_TEXT $B\nSEND_S $B\nDIR $C, 8\nSEND_S $C\n"
                    "SET_SL $A, \"D:/x\"\nCHDIR $A\nRESULT_TEXT $B\nSEND_S $B\n"
                    "SET_SL $A, \"/\"\nCHDIR $A\nDIR $C, 8\nSEND_S $C\n"
                    "LEVEL $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h), "|" + h.path("") + "|1|/|3");
  ASSERT_EQ(chdir(here), 0);
}

// The platform's one drive is C:: a path on it is the path without its
// drive, in every file instruction and in the macro's own name; another
// drive has no files.
TEST(MacroFiles, PathsOnTheOneDrive) {
  EngineHarness h;
  char here[1024];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The test folder as the platform's program text writes it, with its
  // backslashes escaped in the macro's texts.
  std::string folder = "C:";
  for (char c : h.path("")) folder += c == '/' ? std::string("\\\\") : std::string(1, c);
  const auto on = [&folder](const std::string& name) { return quoted(folder + name); };
  const std::string report = "\nRESULT_TEXT $A\nSEND_S $A\n";
  writeAll(h.path("in.txt"), "line\n");
  // Leaves second.mbc in the folder for the CHAIN_L at the end, which names it without its
  // extension. Its own log is dropped so that "chained" can come only from the chaining.
  ASSERT_TRUE(h.run("SEND_L \"chained\"\nEND", "second"));
  h.takeLog();
  ASSERT_TRUE(h.run(
      "CREATE_L " + on("x.txt") + report + "WRITE_LINE_L \"w\"\n" + "OPEN_APPEND_L " + on("y.txt") +
      report + "OPEN_READ_L " + on("in.txt") + report + "READ_LINE $B\nSEND_S $B\n" + "NO_FILE_L " +
      on("in.txt") + report + "NO_FILE_L \"d:\\\\in.txt\"" + report + "SET_SL $B, " + on("in.txt") +
      "\nSET_SL $C, " + on("moved.txt") + "\nRENAME $B, $C" + report + "BACKUP_L " +
      on("moved.txt") + "\nSET_SL $B, " + on("*.txt") + "\nFIND_FIRST $B" + report + "DELETE_L " +
      on("y.txt") + report + "DELETE_L " + on("y.txt") + report + "SET_SL $B, " + on("") +
      "\nCHDIR $B" + report + "DIR $B, 8\nSEND_S $B\nSET_SL $B, \"c:\"\nCHDIR $B" + report +
      "SET_SL $B, \"D:\\\\\"\nCHDIR $B" + report + "CREATE_L \"D:\\\\x.txt\"" + report +
      "CHAIN_L " + on("second") + "\n"));
  ASSERT_EQ(chdir(here), 0);
  // In order: three opens, the line read, in.txt present, the D: file absent, the renaming, the
  // search, y.txt deleted and then not found, CHDIR and DIR, CHDIR to "c:" accepted, to D:
  // refused, CREATE_L on D: failed, and the chained macro.
  EXPECT_EQ(sends(h), "1|1|1|line||1||1|1|||" + h.path("") + "||1||chained");
  EXPECT_EQ(readAll(h.path("x.txt")), "w\r\n");
  EXPECT_EQ(access(h.path("moved.000").c_str(), F_OK), 0);
  EXPECT_NE(access(h.path("y.txt").c_str(), F_OK), 0);
  std::vector<MessageBoxRecord> boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("D:\\x.txt"), std::string::npos);
}

// The quoted argument stays one word with its blank and ";". The result is 0 for a program that
// was started and 255 for one that could not be. EXEC_L does not wait for the program, hence the
// polling for the files.
TEST(MacroFiles, ExecStartsTheProgramWithoutAShell) {
  EngineHarness h;
  const std::string one = h.path("a b;c"), two = h.path("d");
  ASSERT_TRUE(h.run("EXEC_L \"/usr/bin/touch \\\"" + one + "\\\" " + two +
                    "\"\nRESULT_TEXT $A\nSEND_S $A\n"
                    "EXEC_L \"/no/such/program x\"\nRESULT_TEXT $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h), "|255");
  EXPECT_TRUE(qor::testing::pumpUntil(
      [&] { return access(one.c_str(), F_OK) == 0 && access(two.c_str(), F_OK) == 0; }, 30000));
  // The ";" was never a shell's: no file named "c" appeared.
  EXPECT_NE(access(h.path("c").c_str(), F_OK), 0);
}

// The ";" and the redirections work only if a shell reads the line. The two commands run in order,
// so the file is complete once it holds both lines.
TEST(MacroFiles, ShellRunsTheSystemShell) {
  EngineHarness h;
  const std::string made = h.path("made");
  ASSERT_TRUE(h.run("SHELL_L \"echo hi > '" + made + "'; echo 2 >> '" + made +
                    "'\"\nRESULT_TEXT $A\nSEND_S $A\nEND"));
  EXPECT_EQ(sends(h), "");
  EXPECT_TRUE(qor::testing::pumpUntil([&] { return readAll(made) == "hi\n2\n"; }, 30000));
}

// The output of a shell command without its trailing newlines; empty when the command cannot be
// started.
std::string command(const char* line) {
  std::string out;
  FILE* pipe = popen(line, "r");
  if (pipe == nullptr) return out;
  char buffer[128];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The zone is fixed for this process and for the date tool alike, so both give the same local
// time. The clock is read before and after the macro, and only a run with equal readings is
// compared, since otherwise the macro's second is unknown.
TEST(MacroFiles, DateAndTimeAgreeWithDate) {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string before = command("TZ=Asia/Tokyo date +%y/%m/%d/%H:%M:%S");
    EngineHarness h;
    ASSERT_TRUE(h.run("DATE $A\nTIME $B\nSEND_S $A\nSEND_S $B\nEND"));
    const std::string after = command("TZ=Asia/Tokyo date +%y/%m/%d/%H:%M:%S");
    if (before != after) continue;  // a second turned over: again
    const std::string got = sends(h);
    // With 26/12/18/12:34:56 from the tool, the macro's texts must begin with "26/12/18(" and end
    // with ")|12:34:56". What stands between the parentheses is not compared.
    EXPECT_EQ(got.substr(0, 9), before.substr(0, 8) + "(");
    EXPECT_EQ(got.substr(got.size() - 9), "|" + before.substr(9));
    EXPECT_EQ(got[got.size() - 10], ')');
    break;
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
