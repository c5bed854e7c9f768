// The shared test helpers themselves: folders that clean up, loopback
// reads that stop at their marker, count or time limit, pty pairs that
// pass bytes both ways, whole-file reads and program probes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/loopback.h"
#include "testsupport/programs.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"

namespace {

using namespace qor::testing;

TEST(TempFolderTest, FreshFoldersAreRemovedWithTheirContents) {
  std::string kept;
  {
    TempFolder a("tstest");
    TempFolder b("tstest");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(std::filesystem::path(a.path()).filename().string().rfind("tstest.", 0), 0u);
    std::filesystem::create_directory(a / "sub");
    std::ofstream(a / "sub/file") << "x";
    // The path is copied out so that, once both destructors have run, the check below can still
    // name the directory.
    kept = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(FilesTest, ContentsKeepEveryByteAndAMissingFileIsEmpty) {
  TempFolder folder;
  // The explicit length of 5 keeps the zero byte, which would end a string built from the literal
  // alone. The CR LF pair would show any newline translation.
  const std::string bytes("a\0\r\n\xff", 5);
  std::ofstream(folder / "f", std::ios::binary) << bytes;
  EXPECT_EQ(contentsOf(folder / "f"), bytes);
  EXPECT_EQ(contentsOf(folder / "missing"), "");
}

TEST(ProgramsTest, FindsOnlyProgramsOnThePath) {
  EXPECT_TRUE(haveProgram("sh"));
  EXPECT_FALSE(haveProgram("qor-no-such-program"));
}

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    listener_ = listenLoopback(4, &port);
    ASSERT_GE(listener_, 0);
    client_ = connectLoopback(port);
    ASSERT_GE(client_, 0);
    server_ = acceptWithin(listener_, 30000);
    ASSERT_GE(server_, 0);
  }
  void TearDown() override {
    closeFd(client_);
    closeFd(server_);
    closeFd(listener_);
  }
  // A value of -1 marks a descriptor that is not open. TearDown also runs when an assertion ends
  // SetUp early, so closeFd can be handed -1.
  int listener_ = -1, client_ = -1, server_ = -1;
};

TEST_F(LoopbackTest, ReadsStopAtTheMarkerOrTheCount) {
  ASSERT_TRUE(writeAll(client_, "login: "));
  // The marker ends the wait but does not cut the result: the blank sent after it comes back too,
  // and is not left for the next read.
  EXPECT_EQ(readUntil(server_, "login:", 5000), "login: ");
  ASSERT_TRUE(writeAll(client_, "abcdef"));
  std::string got = readWithin(server_, 6, 30000);
  EXPECT_EQ(got, "abcdef");
}

TEST_F(LoopbackTest, ReadsEndWhenThePeerCloses) {
  ASSERT_TRUE(writeAll(client_, "last"));
  closeFd(client_);
  // Keeps TearDown from closing the same number a second time, when it could already belong to
  // another descriptor.
  client_ = -1;
  EXPECT_EQ(readUntil(server_, "never", 5000), "last");
  EXPECT_TRUE(closedWithin(server_, 30000));
}

// SetUp has already accepted the only connection, so nothing is queued and a wait of zero gives up
// with -1.
TEST_F(LoopbackTest, AcceptGivesUpWithoutACaller) { EXPECT_EQ(acceptWithin(listener_, 0), -1); }

TEST(PtyPairTest, BytesPassBothWaysAndTheMasterHangsUp) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // In canonical mode a read on the slave would wait for a line end, and "to port" has none.
  pty.makeSlaveRaw();
  EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u);
  ASSERT_EQ(write(pty.slave(), "from port", 9), 9);
  EXPECT_EQ(pty.receive(9, 30000), "from port");
  EXPECT_EQ(pty.send("to port", 5000), 7u);
  // Zeroed and longer than the seven bytes expected, so the text is terminated when it becomes a
  // std::string.
  char buffer[16] = {};
  ASSERT_EQ(read(pty.slave(), buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer), "to port");
  pty.closeMaster();
  EXPECT_FALSE(pty.ok());
}

}  // namespace
