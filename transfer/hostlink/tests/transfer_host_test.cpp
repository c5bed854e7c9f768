// The plug-ins' host over a line that counts what it holds (the transfer
// window's port): how far each request reads, the abort run's bytes, and a
// line that drops.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "transfer_host.h"

namespace hostlink {
namespace {

// Holds the other side's bytes and takes every byte written; a wait moves
// the host's clock on at once.
class CountingLine : public HostLine {
 public:
  std::deque<uint8_t> incoming;
  std::string written;
  bool isDropped = false;
  DWORD clock = 0;

  int read(uint8_t* into, size_t most, DWORD waitMs) override {
    if (incoming.empty()) clock += waitMs;
    size_t n = 0;
    for (; n < most && !incoming.empty(); ++n) {
      into[n] = incoming.front();
      incoming.pop_front();
    }
    return static_cast<int>(n);
  }
  int write(const uint8_t* data, size_t length, DWORD) override {
    written.append(reinterpret_cast<const char*>(data), length);
    return static_cast<int>(length);
  }
  int waiting() override { return static_cast<int>(incoming.size()); }
  void discardInput() override { incoming.clear(); }
  bool dropped() override { return isDropped; }
  void feed(const std::string& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
};

class Host : public TransferHost {
 public:
  explicit Host(CountingLine& line) : TransferHost(line, true), line_(line) {}
  int cancels = 0;

 protected:
  DWORD now() override { return line_.clock; }
  void idle(DWORD ms) override { line_.clock += ms; }
  void cancelPlugin() override { ++cancels; }
  std::string transferFolder(bool) override { return "."; }

 private:
  CountingLine& line_;
};

class TransferHostTest : public ::testing::Test {
 protected:
  LRESULT serve(UINT id, LPARAM lParam = 0) { return host_.serve(id, lParam); }
  LRESULT serve(UINT id, const void* p) { return host_.serve(id, reinterpret_cast<LPARAM>(p)); }

  CountingLine line_;
  Host host_{line_};
  BYTE block_[1024] = {};
};

// A single byte takes only that byte from the line, so what follows a
// transfer stays there; a block receive reads everything ahead, and the
// count adds what the line holds to what was read.
TEST_F(TransferHostTest, OnlyBlockReceivesReadAheadOfALineThatCounts) {
  line_.feed("x" + std::string(128, 'b') + "rest");
  EXPECT_EQ(serve(XFER_RECV_COUNT), 133);
  EXPECT_EQ(serve(XFER_RECV_CHAR, 5), 0x10000 | 'x');
  EXPECT_EQ(line_.incoming.size(), 132u);
  EXPECT_EQ(serve(XFER_RECV_128, block_), 1);
  EXPECT_TRUE(line_.incoming.empty());
  EXPECT_EQ(serve(XFER_RECV_COUNT), 4);
  line_.feed("more");
  EXPECT_EQ(serve(XFER_RECV_COUNT), 8);
  const std::vector<uint8_t> unread = host_.takeUnread();
  EXPECT_EQ(std::string(unread.begin(), unread.end()), "rest");
  EXPECT_EQ(serve(XFER_RECV_COUNT), 4);
}

// Sends are held until the plug-in reads; the abort run's bytes go out at
// once, behind what is held.
TEST_F(TransferHostTest, TheAbortRunGoesOutAtOnceBehindWhatIsHeld) {
  EXPECT_EQ(serve(XFER_SEND_BLOCK + 5, "hello"), 1);
  EXPECT_EQ(line_.written, "");
  serve(XFER_PUT_CHAR, 0x18);
  EXPECT_EQ(line_.written, "hello\x18");
  EXPECT_EQ(serve(XFER_SEND_CHAR, 'A'), 1);
  line_.feed("z");
  EXPECT_EQ(serve(XFER_RECV_CHAR, 5), 0x10000 | 'z');
  EXPECT_EQ(line_.written,
            "hello\x18"
            "A");
}

// A line that drops cancels the plug-in once; every read, send and wait
// fails at once from then on, also after the plug-in clears its cancel.
TEST_F(TransferHostTest, ADroppedLineCancelsOnceAndEveryRequestFailsAfter) {
  line_.isDropped = true;
  EXPECT_EQ(serve(XFER_RECV_CHAR, LPARAM{0}), 0);
  EXPECT_EQ(host_.cancels, 1);
  EXPECT_TRUE(host_.lineGone());
  serve(XFER_CLEAR_CANCEL);
  line_.feed("late");
  const struct {
    UINT id;
    LPARAM parameter;
  } requests[] = {
      {XFER_RECV_CHAR, 5},   {XFER_RECV_128, reinterpret_cast<LPARAM>(block_)},
      {XFER_SEND_CHAR, 'A'}, {XFER_SEND_1024, reinterpret_cast<LPARAM>(block_)},
      {XFER_WAIT, 1},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(serve(r.id, r.parameter), 0);
  }
  EXPECT_EQ(host_.cancels, 1);
  EXPECT_EQ(line_.written, "");
}

}  // namespace
}  // namespace hostlink
