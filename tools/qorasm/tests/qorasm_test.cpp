// qorasm as a program: its files, its exit status and its messages; UTF-8
// and Shift-JIS sources stored as CP932, listings printed as UTF-8.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "testsupport/temp_folder.h"

namespace {

// Runs the built qorasm through a shell in temporary folders and checks its exit status, its
// messages and the files it writes. The expected macro bytes come from the assembler library,
// called in this process on the same source, so the tests judge the tool's reading, decoding and
// writing rather than the macro format. A test writes a source with writeFile, runs the tool with
// qorasm() and reads the result back with readFile. The log-in texts below exist in UTF-8 and in
// CP932, and both spellings have to give one and the same macro file.
struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// The arguments reach the shell unquoted, so one string can carry an option and two paths, but a
// path with a space would be split. A status of -1 means that the shell could not be started or
// did not exit normally.
ToolRun qorasm(const std::string& arguments) {
  ToolRun run;
  std::string command = std::string(QOR_BIN_DIR) + "/qorasm " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  // The pipe is read to its end first: closing it earlier could stop a tool that is still writing
  // and change its status.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// expected bytes.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Qorasm, AssemblesAndPrintsBack) {
  qor::testing::TempFolder folder("qorasm");
  ASSERT_TRUE(folder.ok());
  const std::string source = "start: SEND_L \"hi\\r\"\r\n  WAIT_L \"ok\"\r\n  GOTO start\r\n";
  writeFile(folder / "a.src", source);
  // The / binds tighter than +, so both paths are complete before the space joins them.
  ToolRun made = qorasm(folder / "a.src" + " " + folder / "a.mbc");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(made.output, "");
  MacroAssembly expected = assembleMacro(source);
  std::string bytes = readFile(folder / "a.mbc");
  EXPECT_EQ(bytes, std::string(expected.bytes.begin(), expected.bytes.end()));

  ToolRun listed = qorasm("-d " + folder / "a.mbc");
  EXPECT_EQ(listed.status, 0);
  // The source is plain ASCII, so the tool's conversion to UTF-8 leaves the listing equal to the
  // library's CP932 text.
  EXPECT_EQ(listed.output, disassembleMacro(expected.bytes));
  EXPECT_NE(listed.output.find("SEND_L \"hi\\r\""), std::string::npos) << listed.output;
}

TEST(Qorasm, FailuresSayWhereAndWriteNothing) {
  qor::testing::TempFolder folder("qorasm");
  ASSERT_TRUE(folder.ok());
  writeFile(folder / "bad.src", "END\nFLY\n");
  ToolRun bad = qorasm(folder / "bad.src" + " " + folder / "bad.mbc");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("bad.src: line 2: unknown instruction FLY"), std::string::npos)
      << bad.output;
  // The tool returns on source errors before it opens its output, so the file must not even exist.
  EXPECT_FALSE(std::ifstream(folder / "bad.mbc").good());

  EXPECT_EQ(qorasm(folder / "missing.src" + " " + folder / "x.mbc").status, 1);
  EXPECT_EQ(qorasm("-d " + folder / "missing.mbc").status, 1);
  EXPECT_EQ(qorasm("only-one").status, 2);
}

// A log-in source with Japanese prompts and answers in UTF-8, and the same
// source in Shift-JIS.
const std::string kPromptUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E> ";  // "nihongo> "
const std::string kPromptCp932 = "\x93\xFA\x96\x7B\x8C\xEA> ";
const std::string kAnswerUtf8 = "\xE8\xA1\xA8\xE7\xA4\xBA\xEF\xBD\xB1";  // ends in half-width kana
// The second byte of the first character is 0x5C, the backslash, which must not be taken for the
// start of an escape. The last byte, 0xB1, is a whole character by itself.
const std::string kAnswerCp932 = "\x95\x5C\x8E\xA6\xB1";

// Both texts start at column 9, after the eight characters of WAIT_L or SEND_L, a space and the
// quote; the error columns expected further down rest on this.
std::string loginSource(const std::string& prompt, const std::string& answer) {
  return "; a log-in\nWAIT_L \"" + prompt + "\"\nSEND_L \"" + answer + "\\r\"\nEND\n";
}

TEST(Qorasm, JapaneseSourcesAreStoredInTheProgramsCode) {
  qor::testing::TempFolder folder("qorasm");
  ASSERT_TRUE(folder.ok());
  MacroAssembly expected = assembleMacro(loginSource(kPromptCp932, kAnswerCp932));
  ASSERT_TRUE(expected.errors.empty());
  const std::string expectedBytes(expected.bytes.begin(), expected.bytes.end());
  // Makes sure that the reference itself holds the prompt's CP932 bytes unchanged before the
  // tool's files are measured against it.
  ASSERT_NE(expectedBytes.find(kPromptCp932), std::string::npos);
  struct Case {
    const char* what;
    std::string source;
    const char* option;
  };
  const Case cases[] = {
      {"UTF-8", loginSource(kPromptUtf8, kAnswerUtf8), ""},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + loginSource(kPromptUtf8, kAnswerUtf8),
       ""},
      {"Shift-JIS", loginSource(kPromptCp932, kAnswerCp932), "--sjis "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(folder / "login.src", c.source);
    // Every case writes the same name, so a file left by the case before could pass for the output
    // of a run that wrote nothing.
    std::remove((folder / "login.mbc").c_str());
    ToolRun made = qorasm(c.option + folder / "login.src" + " " + folder / "login.mbc");
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(made.output, "");
    EXPECT_EQ(readFile(folder / "login.mbc"), expectedBytes);
  }
  // The listing is UTF-8 and assembles back to the same file.
  ToolRun listed = qorasm("-d " + folder / "login.mbc");
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.output.find("WAIT_L \"" + kPromptUtf8 + "\""), std::string::npos)
      << listed.output;
  EXPECT_NE(listed.output.find("SEND_L \"" + kAnswerUtf8 + "\\r\""), std::string::npos)
      << listed.output;
  // The listing goes back in without --sjis, although the last case made login.mbc from a
  // Shift-JIS source.
  writeFile(folder / "again.src", listed.output);
  EXPECT_EQ(qorasm(folder / "again.src" + " " + folder / "again.mbc").status, 0);
  EXPECT_EQ(readFile(folder / "again.mbc"), expectedBytes);
}

TEST(Qorasm, EveryErrorIsReportedWithItsPlace) {
  qor::testing::TempFolder folder("qorasm");
  ASSERT_TRUE(folder.ok());
  // A character CP932 cannot hold, an error of a later line, and a
  // Shift-JIS source read as UTF-8.
  writeFile(folder / "bad.src", "END\nSHOW_L \"ok \xF0\x9F\x98\x80\"\nFLY\n");
  writeFile(folder / "sjis.src", loginSource(kPromptCp932, kAnswerCp932));
  struct Case {
    std::string arguments;
    std::string output;
  };
  // A run of bad bytes counts as one column. In the prompt 93 FA 96 is column 9, 7B is a valid
  // ASCII brace at column 10, and 8C EA is column 11. In the answer 5C splits the bytes the same
  // way. In bad.src the quote is column 8 and "ok " fills 9 to 11, which puts the emoji at 12.
  const Case cases[] = {
      {folder / "bad.src", folder / "bad.src" + ": line 2, column 12: U+1F600 has no CP932 code\n" +
                               folder / "bad.src" + ": line 3: unknown instruction FLY\n"},
      {folder / "sjis.src",
       folder / "sjis.src" + ": line 2, column 9: 0x93 0xFA 0x96 are not UTF-8\n" +
           folder / "sjis.src" + ": line 2, column 11: 0x8C 0xEA are not UTF-8\n" +
           folder / "sjis.src" + ": line 3, column 9: 0x95 is not UTF-8\n" + folder / "sjis.src" +
           ": line 3, column 11: 0x8E 0xA6 0xB1 are not UTF-8\n" + folder / "sjis.src" +
           ": the source is not UTF-8; a Shift-JIS source is read with --sjis\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun run = qorasm(c.arguments + " " + folder / "out.mbc");
    EXPECT_EQ(run.status, 1);
    // The whole output is compared, so the order of the messages counts and an extra one fails the
    // case.
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(std::ifstream(folder / "out.mbc").good());
  }
  // The usage says how a Shift-JIS source is read.
  ToolRun usage = qorasm("--sjis");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("--sjis reads a Shift-JIS"), std::string::npos) << usage.output;
}

}  // namespace
