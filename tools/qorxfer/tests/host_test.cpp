// The test host's requests where the line misbehaves: a line that has gone,
// a line that takes nothing, a peer that stops mid-block, a stream that
// never falls silent, and the file requests whose answers a plug-in acts on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "peer_run.h"

namespace qorxfer {
namespace {

namespace fs = std::filesystem;

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // The stream layer makes a descriptor non-blocking once per number; a
    // number used again by a later test is made so here.
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    line_ = std::make_unique<Line>(fds_[0], fds_[0]);
    host_ = std::make_unique<TransferHost>(*line_, true);
    host_->setCancelHook([this] { ++cancels_; });
    host_->setFolders(scratch_.path().string(), scratch_.path().string());
  }
  void TearDown() override {
    closePeer();
    close(fds_[0]);
  }
  void closePeer() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  LRESULT serve(UINT id, const void* parameter) {
    return host_->serve(id, reinterpret_cast<LPARAM>(parameter));
  }

  int fds_[2] = {-1, -1};
  test::ScratchFolder scratch_;
  std::unique_ptr<Line> line_;
  std::unique_ptr<TransferHost> host_;
  int cancels_ = 0;
  BYTE block_[1024] = {};
};

TEST_F(Host, SendingOnALineThatHasGoneFailsAndCancels) {
  closePeer();
  LRESULT sent = 1;
  for (int i = 0; i < 64 && sent == 1; ++i) sent = serve(XFER_SEND_1024, block_);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(cancels_, 1);
}

TEST_F(Host, ReceivingWithoutATimeLimitEndsWhenTheLineHasGone) {
  closePeer();
  EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 0), 0);
  EXPECT_EQ(cancels_, 1);
}

TEST_F(Host, SendingOnALineThatTakesNothingEndsAfterTheStallLimit) {
  // The peer never reads: the socket fills, then nothing more is taken.
  LRESULT sent = 1;
  for (int i = 0; i < 100000 && sent == 1; ++i) sent = serve(XFER_SEND_1024, block_);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(cancels_, 1);
}

TEST_F(Host, BlockReceiveEndsWhenThePeerStopsMidBlock) {
  ASSERT_EQ(write(fds_[1], "0123456789", 10), 10);
  EXPECT_EQ(serve(XFER_RECV_128, block_), 0);
}

TEST_F(Host, WaitingBytesAreCountedUpToTheLargestReply) {
  const std::vector<char> bytes(70000, 'x');
  ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  LRESULT count = 0;
  for (int i = 0; i < 100000 && count < 0xFFFF; ++i) count = host_->serve(XFER_RECV_COUNT, 0);
  EXPECT_EQ(count, 0xFFFF);
}

TEST_F(Host, BytesArrivingWhileHeldOnesAreTakenOneByOneAreCounted) {
  // A plug-in takes what is held a byte at a time, asking before each; more
  // that arrive meanwhile must show in the count without the held ones
  // running out first.
  const std::vector<char> first(100, 'a');
  ASSERT_EQ(write(fds_[1], first.data(), first.size()), 100);
  LRESULT count = 0;
  for (int i = 0; i < 1000000 && count < 100; ++i) count = host_->serve(XFER_RECV_COUNT, 0);
  ASSERT_EQ(count, 100);
  EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 1), 0x10000 | 'a');
  EXPECT_EQ(host_->serve(XFER_RECV_COUNT, 0), 99);
  const std::vector<char> more(300, 'b');
  ASSERT_EQ(write(fds_[1], more.data(), more.size()), 300);
  for (int i = 0; i < 10000000 && count != 399; ++i) count = host_->serve(XFER_RECV_COUNT, 0);
  EXPECT_EQ(count, 399);
}

TEST_F(Host, AStreamGoesOnInBlocksAfterAReceiveWaitedForIt) {
  // A receive that had to wait took the first bytes of a stream; the next
  // query looks at the line at once, so what followed is counted and can
  // be taken as blocks instead of a byte at a time.  Table: the bytes the
  // wait found, then the bytes that followed.
  const struct { size_t first, then; } rows[] = {{1, 2000}, {10, 1500}, {600, 1024}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    const std::vector<char> first(row.first, 'a');
    ASSERT_EQ(write(fds_[1], first.data(), first.size()), static_cast<ssize_t>(row.first));
    EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 5), 0x10000 | 'a');
    const std::vector<char> then(row.then, 'b');
    ASSERT_EQ(write(fds_[1], then.data(), then.size()), static_cast<ssize_t>(row.then));
    EXPECT_EQ(host_->serve(XFER_RECV_COUNT, 0), static_cast<LRESULT>(row.first - 1 + row.then));
    ASSERT_EQ(serve(XFER_RECV_1024, block_), 1);
    EXPECT_EQ(block_[row.first - 1], 'b');
    host_->serve(XFER_FLUSH_RECV, 0);
  }
}

TEST_F(Host, APlugInThatOnlyAsksForWaitingBytesStillPumpsMessages) {
  int pumps = 0;
  host_->setPump([&pumps] { ++pumps; });
  for (int i = 0; i < 1000; ++i) host_->serve(XFER_RECV_COUNT, 0);
  EXPECT_GE(pumps, 10);
}

TEST_F(Host, AnAnswerHeldForSendingGoesOutWhenBytesAlreadyHereAreRead) {
  // A receiver acknowledges a packet, then reads the next one that has
  // already arrived: the acknowledgement must not wait behind that read.
  struct Case {
    const char* what;
    UINT read;
  };
  const Case cases[] = {{"a byte", XFER_RECV_CHAR}, {"a block", XFER_RECV_128}};
  constexpr BYTE kAck = 0x06;
  for (const Case& c : cases) {
    const std::vector<char> bytes(300, 'x');
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), 300);
    ASSERT_EQ(serve(XFER_RECV_128, block_), 1) << c.what;  // the rest now waits in the host
    ASSERT_EQ(host_->serve(XFER_SEND_CHAR, kAck), 1) << c.what;
    BYTE peerGot = 0;
    EXPECT_EQ(recv(fds_[1], &peerGot, 1, MSG_DONTWAIT), -1) << c.what << ": held until a read";
    EXPECT_NE(serve(c.read, block_), 0) << c.what;
    ASSERT_EQ(recv(fds_[1], &peerGot, 1, MSG_DONTWAIT), 1) << c.what;
    EXPECT_EQ(peerGot, kAck) << c.what;
    host_->serve(XFER_FLUSH_RECV, 0);
  }
}

TEST_F(Host, HeldBytesGoOutInBatchesWhileBytesHereAreReadAndBeforeAnyWait) {
  // A sender with a window sends blocks and reads the answers already here
  // between them: its blocks go out a kilobyte at a time.  A receiver's
  // answers go out at once unless a kilobyte more is here to be read.
  // Whatever is held goes out once the plug-in has to wait for the line.
  constexpr size_t kBlock = 132;
  const struct {
    const char* what;
    size_t size;     // sent in pieces of at most kBlock, then a byte here is read
    size_t more;     // bytes here behind that byte
    size_t peerGot;  // at once, before any wait
  } cases[] = {
      {"an answer", 5, 0, 5},
      {"two answers, a kilobyte here", 10, 1100, 0},
      {"an answer, less than a kilobyte here", 5, 900, 5},
      {"one block", kBlock, 0, 0},
      {"seven blocks", 7 * kBlock, 0, 0},
      {"eight blocks", 8 * kBlock, 0, 8 * kBlock},
  };
  BYTE data[kBlock] = {};
  std::vector<BYTE> got(16 * kBlock);
  const auto peerTakes = [&] {
    const ssize_t n = recv(fds_[1], got.data(), got.size(), MSG_DONTWAIT);
    return n < 0 ? size_t{0} : static_cast<size_t>(n);
  };
  for (const auto& c : cases) {
    const std::string here = "AB" + std::string(c.more, 'x');
    ASSERT_EQ(write(fds_[1], here.data(), here.size()), static_cast<ssize_t>(here.size()));
    ASSERT_EQ(host_->serve(XFER_RECV_CHAR, 1), 0x10000 | 'A') << c.what;
    for (size_t sent = 0; sent < c.size; sent += kBlock) {
      const size_t piece = c.size - sent < kBlock ? c.size - sent : kBlock;
      ASSERT_EQ(serve(XFER_SEND_BLOCK + static_cast<UINT>(piece), data), 1) << c.what;
    }
    ASSERT_EQ(host_->serve(XFER_RECV_CHAR, 1), 0x10000 | 'B') << c.what;
    const size_t early = peerTakes();
    EXPECT_EQ(early, c.peerGot) << c.what;
    // Nothing more is here: the read goes to the line, what is held first.
    host_->serve(XFER_FLUSH_RECV, 0);
    ASSERT_EQ(write(fds_[1], "C", 1), 1);
    EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 0), 0x10000 | 'C') << c.what;
    EXPECT_EQ(early + peerTakes(), c.size) << c.what;
  }
}

TEST_F(Host, ASecondInterruptEndsTheDrainOfAStreamThatNeverStops) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const std::vector<char> bytes(4096, 'x');
    while (!stop && write(fds_[1], bytes.data(), bytes.size()) > 0) {
    }
  });
  // The user asks again while the drain runs (the first request cancelled).
  std::atomic<int> interrupts{1};
  host_->setInterruptCount([&] { return interrupts.load(); });
  host_->setPump([&] { interrupts = 2; });
  EXPECT_EQ(host_->serve(XFER_DRAIN, 0), 0);
  stop = true;
  shutdown(fds_[0], SHUT_RDWR);
  writer.join();
}

// The byte a single receive gave can be put back once, right after it,
// and is read again; after any other request there is nothing to put back.
TEST_F(Host, TheLastByteReadCanBePutBack) {
  EXPECT_EQ(serve(XFER_UNREAD_CHAR, nullptr), 0);
  ASSERT_EQ(write(fds_[1], "ab", 2), 2);
  EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 5), 0x10000 | 'a');
  EXPECT_EQ(serve(XFER_UNREAD_CHAR, nullptr), 1);
  EXPECT_EQ(serve(XFER_UNREAD_CHAR, nullptr), 0);
  EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 5), 0x10000 | 'a');
  EXPECT_EQ(host_->serve(XFER_RECV_CHAR, 5), 0x10000 | 'b');
  serve(XFER_IDLE, nullptr);
  EXPECT_EQ(serve(XFER_UNREAD_CHAR, nullptr), 0);
  EXPECT_EQ(serve(XFER_RECV_COUNT, nullptr), 0);
}

TEST_F(Host, BackupAnswersWhetherTheFileWasMovedAside) {
  const fs::path file = scratch_ / "data.bin";
  test::writeFile(file, "old");
  EXPECT_EQ(serve(XFER_BACKUP_FILE, file.c_str()), 1);
  EXPECT_EQ(test::readFile(scratch_ / "data.000"), "old");
  // Every numbered name taken: the file stays and the answer is 0.
  test::writeFile(file, "newer");
  for (int n = 1; n <= 997; ++n) {
    const std::string digits = std::to_string(n);
    test::writeFile(scratch_ / ("data." + std::string(3 - digits.size(), '0') + digits), "");
  }
  EXPECT_EQ(serve(XFER_BACKUP_FILE, file.c_str()), 0);
  EXPECT_EQ(test::readFile(file), "newer");
}

TEST_F(Host, FileTimeIsSetToTheSecond) {
  const fs::path file = scratch_ / "timed.bin";
  OFSTRUCT of{};
  const HFILE handle = OpenFile(file.c_str(), &of, OF_CREATE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(handle, HFILE_ERROR);
  TransferStatus status{};
  status.fileHandle = static_cast<uint32_t>(handle);
  for (int32_t time : {981173107, 981173106}) {  // an odd second and an even one
    status.fileTime = time;
    serve(XFER_SET_FILE_TIME, &status);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, time);
  }
  _lclose(handle);
}

TEST_F(Host, SaveQuestionIsAnsweredWithTheNameGiven) {
  TransferStatus status{};
  EXPECT_EQ(serve(XFER_CHOOSE_SAVE, &status), 0);
  host_->setSaveName("a<b.bin");
  EXPECT_EQ(serve(XFER_CHOOSE_SAVE, &status), 1);
  EXPECT_EQ(std::string(status.localPath), (scratch_ / "ab.bin").string());
  EXPECT_STREQ(status.displayName, "ab.bin");
}

// A receive that asks about the file whose path it was just given (to resume
// it or move it aside) and an upload of a file the other side named keep one
// report each, ending well.
TEST_F(Host, AFileAskedAboutAfterItsPathWasMadeKeepsOneReport) {
  for (bool receiving : {true, false}) {
    SCOPED_TRACE(receiving ? "receive" : "send");
    host_ = std::make_unique<TransferHost>(*line_, receiving);
    host_->setFolders(scratch_.path().string(), scratch_.path().string());
    test::writeFile(scratch_ / "r.bin", "held");
    char remote[] = "r.bin";
    TransferStatus status{};
    status.remoteName = remote;
    serve(XFER_MAKE_PATH, &status);
    serve(XFER_FILE_INFO, &status);
    const uint32_t size = status.fileSize;  // a packed field, read by value
    EXPECT_EQ(size, 4u);
    status.bytesDone = 4;
    serve(XFER_FILE_DONE, &status);
    const std::vector<FileReport> reports = host_->finish();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok) << reports[0].reason;
    EXPECT_EQ(reports[0].bytes, 4u);
  }
}

}  // namespace
}  // namespace qorxfer
