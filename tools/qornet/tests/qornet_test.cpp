// The qornet tool: the directory's list and a call's charge with the
// program's settings and files; exit 2 on bad arguments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/temp_folder.h"

namespace {

// Runs the built program through the shell and compares its exit status and standard output with
// exact text. The fixture first points the program's environment at a temporary folder; a test
// then writes the data files it needs there and calls run(), which hands back a Result. A file
// must be written before the run meant to read it, since every run is a new process.
struct Result {
  int status;
  std::string out;
};

class Qornet : public ::testing::Test {
 protected:
  // popen's child inherits these variables, so they must be set before run().
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    setenv("TZ", "Asia/Tokyo", 1);
  }
  // The shell splits the arguments at spaces. Status is -1 if the pipe cannot be opened or the
  // program does not exit normally.
  Result run(const std::string& arguments) {
    const std::string command = std::string(QORNET_PROGRAM) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    Result result{-1, {}};
    if (pipe == nullptr) return result;
    char buffer[4096];
    // Reads to end of file before pclose, so that the program can finish writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
  void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  qor::testing::TempFolder folder_{"qornet"};
};

TEST_F(Qornet, BadArgumentsExitTwo) {
  // Table 16 is out of range and exits 2; table 5, used further down, is accepted though not
  // loaded.
  for (const char* arguments :
       {"", "lists", "list --hour", "list --hour 24", "list --hour x", "list extra", "charge",
        "charge 1", "charge 1 2 3", "charge --table 16 1 2", "charge --table -1 1 2", "charge x 2",
        "charge 1 99999999999", "dial", "dial --session 0 host", "dial --session",
        "dial --frob host", "dial nobody"}) {
    EXPECT_EQ(run(arguments).status, 2) << arguments;
  }
}

TEST_F(Qornet, ListsTheFileAsTheDirectoryWindowDoes) {
  // "ホスト" and "接続" in CP932.
  writeFile(folder_ / "QOR.NET",
            "[3]\r\nName=\x83z\x83X\x83g\r\nTelNo=03-1234|03-9999\r\nPort=7\r\n"
            "LastAccess=850000000\r\n[4]\r\nName=night\r\nStartHour=22\r\nEndHour=5\r\n"
            "[10]\r\nName=\x90\xda\x91\xb1\r\n");
  const std::string file = folder_ / "QOR.NET";
  // Entry 4 runs from 22 to 5, across midnight: hidden at 12, listed at 23. Entries without hours
  // appear at both.
  Result day = run("list --file " + file + " --hour 12");
  EXPECT_EQ(day.status, 0);
  EXPECT_EQ(day.out, "3\t7\t850000000\tホスト\t03-1234|03-9999\n10\t0\t0\t接続\t\n");
  Result night = run("list --file " + file + " --hour 23");
  EXPECT_EQ(night.out,
            "3\t7\t850000000\tホスト\t03-1234|03-9999\n4\t0\t0\tnight\t\n10\t0\t0\t接続\t\n");
  // Without --file: the program's file in its data folder (the home folder).
  Result program = run("list --hour 12");
  EXPECT_EQ(program.out, day.out);
  EXPECT_EQ(run("list --file " + (folder_ / "absent.net")).out, "");
}

TEST_F(Qornet, ChargesByTheLoadedTables) {
  // 2026-12-17 09:00:00 and 17:30:00 in Tokyo.
  const std::string day = "1797465600 1797496200";
  EXPECT_EQ(run("charge " + day).out, "1700\n");  // no file: the default table
  writeFile(folder_ / "QOR.TEL",
            "[Index]\r\nMaxTable=2\r\n[Table2]\r\nNormalSec=60\r\nNormalFee=20\r\n");
  // --table counts from 0, so 1 picks [Table2]: 30600 seconds / 60 = 510 units, times 20 = 10200.
  Result second = run("charge --table 1 " + day);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "10200\n");
  EXPECT_EQ(run("charge --table 5 " + day).out, "0\n");  // a table not loaded
  EXPECT_EQ(run("charge 1797465600 1797465600").out, "0\n");
}

}  // namespace
