// qorasm as a program: its files, its exit status and its messages.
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

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

ToolRun qorasm(const std::string& arguments) {
  ToolRun run;
  std::string command = std::string(QOR_BIN_DIR) + "/qorasm " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
  ToolRun made = qorasm(folder / "a.src" + " " + folder / "a.mbc");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(made.output, "");
  MacroAssembly expected = assembleMacro(source);
  std::string bytes = readFile(folder / "a.mbc");
  EXPECT_EQ(bytes, std::string(expected.bytes.begin(), expected.bytes.end()));

  ToolRun listed = qorasm("-d " + folder / "a.mbc");
  EXPECT_EQ(listed.status, 0);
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
  EXPECT_FALSE(std::ifstream(folder / "bad.mbc").good());

  EXPECT_EQ(qorasm(folder / "missing.src" + " " + folder / "x.mbc").status, 1);
  EXPECT_EQ(qorasm("-d " + folder / "missing.mbc").status, 1);
  EXPECT_EQ(qorasm("only-one").status, 2);
}

}  // namespace
