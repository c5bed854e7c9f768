// TextFile: lines with push-back, pieces of long lines, end-of-file marks,
// buffered writes and reported write failures.
#include <string>
#include <vector>

#include "shell/text_file.h"
#include "shell_test_support.h"

namespace {

// Exercises TextFile on files in a temporary folder. The reading tests lay down raw bytes and
// compare the text and count of each line, where a count of 0 means the end of the file. The
// writing tests read the file back from disk to see when buffered bytes arrive there.
class ShellTextFiles : public ::testing::Test {
 protected:
  // Reads every line of the file (buffer size given) as "text(count)".
  std::vector<std::string> readLines(const std::string& bytes, int size, int keepCR = 0) {
    writeAll(path_, bytes);
    TextFile file;
    EXPECT_EQ(file.openRead(path_.c_str()), 1);
    std::vector<std::string> lines;
    std::vector<char> buffer(size);
    // Bounded, so a reader that never returns 0 fails the comparison instead of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
      int count = file.readLine(buffer.data(), size, keepCR);
      lines.push_back(std::string(buffer.data()) + "(" + std::to_string(count) + ")");
      if (count == 0) break;
    }
    return lines;
  }
  // path_ is built from folder_, so folder_ has to be declared first.
  TempFolder folder_;
  std::string path_ = folder_ / "T.TXT";
};

TEST_F(ShellTextFiles, LinesWithoutFinalLineEnd) {
  // The count takes in the LF but not the dropped CR, so "a" gives 2 and the unterminated "c"
  // gives 1.
  EXPECT_EQ(readLines("a\r\nb\nc", 128), (std::vector<std::string>{"a(2)", "b(2)", "c(1)", "(0)"}));
}

TEST_F(ShellTextFiles, LongLineComesInPieces) {
  std::string line(200, 'x');
  auto lines = readLines(line + "\n", 128);
  ASSERT_EQ(lines.size(), 3u);
  // The 128-byte buffer holds 127 characters and the NUL; the other 73 characters and the LF make
  // the second piece, counted as 74.
  EXPECT_EQ(lines[0], std::string(127, 'x') + "(128)");
  EXPECT_EQ(lines[1], std::string(73, 'x') + "(74)");
  EXPECT_EQ(lines[2], "(0)");
}

TEST_F(ShellTextFiles, EndOfFileMarkAndCarriageReturns) {
  EXPECT_EQ(readLines("a\x1a"
                      "b\r\n",
                      128),
            (std::vector<std::string>{"ab(3)", "(0)"}));
  // With keepCR the CR is stored and counted, which raises 3 to 4; 0x1A is dropped both times.
  EXPECT_EQ(readLines("a\x1a"
                      "b\r\n",
                      128, 1),
            (std::vector<std::string>{"ab\r(4)", "(0)"}));
  // Nothing is left once both bytes are dropped, so the first read already reports the end.
  EXPECT_EQ(readLines("\r\x1a", 128), (std::vector<std::string>{"(0)"}));
}

TEST_F(ShellTextFiles, NulByteDoesNotEndTheFile) {
  // The length 6 is given because the string would otherwise stop at its NUL.
  auto lines = readLines(std::string("a\0b\nc\n", 6), 128);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a(4)");  // stored up to the NUL, the count says 3 bytes and LF
  EXPECT_EQ(lines[1], "c(2)");
}

TEST_F(ShellTextFiles, PushedBackLines) {
  writeAll(path_, "next\n");
  TextFile file;
  ASSERT_EQ(file.openRead(path_.c_str()), 1);
  char buffer[8];
  file.unreadLine("");
  // A pushed-back piece counts 1 whatever its length, so an empty one differs from the end of the
  // file.
  EXPECT_EQ(file.readLine(buffer, sizeof buffer, 0), 1);
  EXPECT_STREQ(buffer, "");
  // A pushed-back line longer than the buffer comes in pieces too.
  file.unreadLine("0123456789ABC");
  // Seven of the 13 characters fit beside the NUL, and six follow.
  EXPECT_EQ(file.readLine(buffer, sizeof buffer, 0), 1);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(file.readLine(buffer, sizeof buffer, 0), 1);
  EXPECT_STREQ(buffer, "789ABC");
  EXPECT_EQ(file.readLine(buffer, sizeof buffer, 0), 5);
  EXPECT_STREQ(buffer, "next");
  std::string longLine(300, 'y');
  file.unreadLine(longLine.c_str());  // kept to 255 characters
  char big[400];
  EXPECT_EQ(file.readLine(big, sizeof big, 0), 1);
  EXPECT_EQ(std::string(big), std::string(255, 'y'));
}

TEST_F(ShellTextFiles, WritesAreBufferedUntilClose) {
  TextFile file;
  ASSERT_EQ(file.openWrite(path_.c_str()), 1);
  EXPECT_EQ(file.writeLine("abc"), 1);
  EXPECT_EQ(readAll(path_), "");
  EXPECT_EQ(file.close(), 1);
  EXPECT_EQ(readAll(path_), "abc\r\n");
}

TEST_F(ShellTextFiles, FullBufferIsWrittenAndAppendKeepsTheStart) {
  TextFile file;
  ASSERT_EQ(file.openWrite(path_.c_str()), 1);
  std::string big(TextFile::kLargeBufferBytes + 10, 'z');
  file.write(big.c_str());
  // The full buffer has gone out; the last 10 bytes wait for close().
  EXPECT_EQ(readAll(path_).size(), static_cast<size_t>(TextFile::kLargeBufferBytes));
  file.close();
  ASSERT_EQ(file.openAppend(path_.c_str()), 1);
  EXPECT_EQ(file.size(), static_cast<int64_t>(big.size()));
  file.write("END");
  file.close();
  EXPECT_EQ(readAll(path_), big + "END");
}

TEST_F(ShellTextFiles, OpeningAnotherFileClosesAndFlushesTheFirst) {
  TextFile file;
  ASSERT_EQ(file.openWrite(path_.c_str()), 1);
  file.write("first");
  std::string other = folder_ / "O.TXT";
  writeAll(other, "x\n");
  ASSERT_EQ(file.openRead(other.c_str()), 1);
  EXPECT_EQ(readAll(path_), "first");
}

TEST_F(ShellTextFiles, FullDiskIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "SKIPPED: no /dev/full on this system";
  TextFile file;
  ASSERT_EQ(file.openWrite("/dev/full"), 1);
  file.write("data");
  // /dev/full opens normally and refuses writes, so the buffered data fails at the flush in
  // close().
  EXPECT_EQ(file.close(), 0);
  EXPECT_TRUE(file.writeFailed());
}

TEST_F(ShellTextFiles, OpenFailureLeavesItClosed) {
  TextFile file;
  EXPECT_EQ(file.openRead((folder_ / "absent").c_str()), 0);
  EXPECT_FALSE(file.isOpen());
  char buffer[8];
  EXPECT_EQ(file.readLine(buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(file.putChar('x'), 0);
}

}  // namespace
