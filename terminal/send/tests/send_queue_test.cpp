// The send queue: bytes the core refuses or that come during a transfer
// wait in the 2048-byte ring and go out with SendBlock on the timer tick.
#include <gtest/gtest.h>

#include <string>

#include "send_test_support.h"

namespace send_test {
namespace {

class SendQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(path_.allocRing()); }
  // n distinct printable bytes starting at offset.
  static std::string pattern(int n, int offset = 0) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('!' + (offset + i) % 90);
    return s;
  }
  void type(const std::string& text) {
    for (char c : text) path_.sendChar(static_cast<BYTE>(c));
  }
  // Queues n bytes: the core refuses the first, the rest follow it.
  void queue(int n) {
    host_.chrAccepts = false;
    type(pattern(n));
    host_.chrAccepts = true;
    ASSERT_EQ(path_.queue.count, n);
    ASSERT_EQ(host_.line, "");
  }
  // Timer ticks until the queue went out; the number of ticks.
  int ticksUntilWritten() {
    for (int tick = 1; tick <= 1000; ++tick) {
      path_.flushSendQueue();
      if (!host_.line.empty()) return tick;
    }
    return -1;
  }

  FakeSendHost host_;
  SendPath path_{host_};
};

TEST_F(SendQueueTest, BytesGoStraightToTheCoreWhileTheQueueIsEmpty) {
  EXPECT_EQ(path_.sendChar('a'), 1);
  EXPECT_EQ(path_.sendChar('b'), 1);
  EXPECT_EQ(host_.line, "ab");
  EXPECT_EQ(host_.sendChrCalls, 2);
  EXPECT_EQ(path_.queue.count, 0);
}

TEST_F(SendQueueTest, ARefusedByteIsQueuedAndTheNextOnesFollowIt) {
  host_.chrAccepts = false;
  EXPECT_EQ(path_.sendChar('a'), 1);
  host_.chrAccepts = true;
  EXPECT_EQ(path_.sendChar('b'), 1);  // not to the core: the queue holds a byte
  EXPECT_EQ(host_.sendChrCalls, 1);
  EXPECT_EQ(path_.queue.count, 2);
  EXPECT_EQ(host_.line, "");
}

struct TickCase {
  int queued;
  int tick;  // the tick that writes the queue
};

class SendQueueTickTest : public SendQueueTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(SendQueueTickTest, SmallQueuesWaitAHundredTicksLargeOnesGoAtOnce) {
  const TickCase c = GetParam();
  queue(c.queued);
  EXPECT_EQ(ticksUntilWritten(), c.tick);
  EXPECT_EQ(host_.line, pattern(c.queued));
  EXPECT_EQ(path_.queue.count, 0);
  EXPECT_EQ(path_.queue.readIndex, 0);
  EXPECT_EQ(path_.queue.writeIndex, 0);
  EXPECT_EQ(path_.queue.idleTicks, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendQueueTickTest,
                         ::testing::Values(TickCase{1, 101}, TickCase{10, 101}, TickCase{1023, 101},
                                           TickCase{1024, 1}, TickCase{2048, 1}));

TEST_F(SendQueueTest, TransferQueuesEverythingDropsPastTheCapAndDrainsAfter) {
  host_.transfer = true;
  const std::string typed = pattern(SEND_QUEUE_BYTES + 5);
  int handled = 0;
  for (char c : typed) handled += path_.sendChar(static_cast<BYTE>(c));
  EXPECT_EQ(handled, SEND_QUEUE_BYTES);  // the last five were dropped
  EXPECT_EQ(path_.queue.count, SEND_QUEUE_BYTES);
  EXPECT_EQ(host_.sendChrCalls, 0);
  EXPECT_EQ(path_.queueByte('x'), 0);
  for (int tick = 0; tick < 200; ++tick) EXPECT_EQ(path_.flushSendQueue(), 0);
  EXPECT_EQ(host_.sendBlockCalls, 0);
  EXPECT_EQ(host_.line, "");

  host_.transfer = false;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  EXPECT_EQ(host_.line, typed.substr(0, SEND_QUEUE_BYTES));
  EXPECT_EQ(path_.queue.count, 0);
}

TEST_F(SendQueueTest, AFullQueueIsDrainedBeforeAByteIsAdded) {
  queue(SEND_QUEUE_BYTES);
  EXPECT_EQ(path_.sendChar('#'), 1);
  EXPECT_EQ(host_.line, pattern(SEND_QUEUE_BYTES));
  EXPECT_EQ(path_.queue.count, 1);
  EXPECT_EQ(path_.queueByte('$'), 1);
  EXPECT_EQ(path_.queue.count, 2);
}

TEST_F(SendQueueTest, BlocksEndAtTheEndOfTheRing) {
  queue(1500);
  host_.blockLimit = 1200;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  // readIndex and writeIndex returned to 0; queue 1500 again, drain 1200,
  // queue 1000 more: they wrap, and the next drain writes up to the end of
  // the ring first.
  host_.line.clear();
  queue(1500);
  // One block only: let the second call take nothing.
  int allowed = 1;
  host_.realSendBlock = [&](const BYTE*, int length) {
    if (allowed-- <= 0) return 0;
    return length < 1200 ? length : 1200;
  };
  EXPECT_EQ(path_.flushSendQueue(), 0);
  EXPECT_EQ(path_.queue.count, 300);
  EXPECT_EQ(path_.queue.readIndex, 1200);
  host_.realSendBlock = nullptr;
  host_.chrAccepts = false;
  type(pattern(1000, 3));
  EXPECT_EQ(path_.queue.count, 1300);
  EXPECT_EQ(path_.queue.writeIndex, (1500 + 1000) % SEND_QUEUE_BYTES);
  std::vector<int> lengths;
  host_.realSendBlock = [&](const BYTE*, int length) {
    lengths.push_back(length);
    return length;
  };
  EXPECT_EQ(path_.flushSendQueue(), 1);
  EXPECT_EQ(lengths, (std::vector<int>{SEND_QUEUE_BYTES - 1200, 1300 - (SEND_QUEUE_BYTES - 1200)}));
  EXPECT_EQ(host_.line, pattern(1500) + pattern(1000, 3));
}

TEST_F(SendQueueTest, ASendBlockThatTakesNothingStopsAndKeepsTheQueue) {
  queue(1500);
  host_.blockLimit = 0;
  EXPECT_EQ(path_.flushSendQueue(), 0);
  EXPECT_EQ(host_.sendBlockCalls, 1);  // no retries on the GUI thread
  EXPECT_EQ(path_.queue.count, 1500);
  EXPECT_EQ(path_.queue.readIndex, 0);
  EXPECT_EQ(path_.queue.writeIndex, 1500);
  EXPECT_EQ(path_.sendGuard, 0);
  // Partly taken, then nothing: the rest stays in order.
  host_.blockLimit = 400;
  int calls = 0;
  host_.realSendBlock = [&](const BYTE*, int length) {
    return calls++ == 0 ? (length < 400 ? length : 400) : 0;
  };
  EXPECT_EQ(path_.flushSendQueue(), 0);
  EXPECT_EQ(path_.queue.count, 1100);
  host_.realSendBlock = nullptr;
  host_.blockLimit = -1;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  EXPECT_EQ(host_.line, pattern(1500));
}

TEST_F(SendQueueTest, AFullQueueThatCannotDrainDropsTheByte) {
  queue(SEND_QUEUE_BYTES);
  host_.blockLimit = 0;
  EXPECT_EQ(path_.sendChar('#'), 0);
  EXPECT_EQ(path_.queueByte('#'), 0);
  EXPECT_EQ(path_.queue.count, SEND_QUEUE_BYTES);
  EXPECT_EQ(path_.sendGuard, 0);
  // A drain that takes part and then nothing still makes room.
  int calls = 0;
  host_.realSendBlock = [&](const BYTE*, int) { return calls++ == 0 ? 100 : 0; };
  EXPECT_EQ(path_.sendChar('#'), 1);
  EXPECT_EQ(path_.queue.count, SEND_QUEUE_BYTES - 100 + 1);
  host_.realSendBlock = nullptr;
  host_.blockLimit = -1;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  EXPECT_TRUE(host_.line == pattern(SEND_QUEUE_BYTES) + "#");
}

TEST_F(SendQueueTest, ADroppedPairLeavesTheConverterClean) {
  host_.setCode(kCodeEuc);
  host_.transfer = true;
  type(pattern(SEND_QUEUE_BYTES - 1));
  EXPECT_EQ(path_.sendChar(0x93), 1);  // a Shift-JIS lead: the converter holds it
  EXPECT_EQ(path_.sendChar(0xFA), 0);  // two EUC bytes, room for one
  EXPECT_EQ(path_.queue.count, SEND_QUEUE_BYTES);
  host_.transfer = false;
  EXPECT_EQ(path_.flushSendQueue(), 1);
  host_.line.clear();
  EXPECT_EQ(path_.sendChar('A'), 1);
  EXPECT_EQ(host_.line, "A");
}

TEST_F(SendQueueTest, DrainStopsWhenThePortClosesOrATransferStarts) {
  queue(SEND_QUEUE_BLOCK);
  host_.portOpen = false;
  EXPECT_EQ(path_.flushSendQueue(), 0);
  host_.portOpen = true;
  host_.hasPort = false;
  EXPECT_EQ(path_.flushSendQueue(), 0);
  host_.hasPort = true;
  EXPECT_EQ(host_.sendBlockCalls, 0);
  EXPECT_EQ(path_.queue.count, SEND_QUEUE_BLOCK);
  EXPECT_EQ(path_.flushSendQueue(), 1);
}

TEST_F(SendQueueTest, NoRingRefusesEverything) {
  path_.freeRing();
  EXPECT_EQ(path_.sendChar('a'), 0);
  EXPECT_EQ(path_.queueByte('a'), 0);
  EXPECT_EQ(path_.flushSendQueue(), 0);
  EXPECT_EQ(host_.line, "");
}

}  // namespace
}  // namespace send_test
