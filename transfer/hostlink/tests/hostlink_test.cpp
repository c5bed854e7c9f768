// The host link's requests and buffered receive, against a recording host.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "hostlink.h"

namespace {

// A host that records each request and answers from a small model: a line
// with bytes waiting.
struct RecordingHost {
  // One entry per request: the id in four hex digits, a space, then a decimal argument.
  std::vector<std::string> log;
  std::vector<BYTE> waiting;
  LRESULT answer(UINT id, LPARAM lParam) {
    char line[48];
    // Only the seconds of XFER_RECV_CHAR are logged; other requests show 0, since many carry
    // pointers, whose values no test could expect.
    std::snprintf(line, sizeof line, "%04x %ld", id,
                  static_cast<long>(id == XFER_RECV_CHAR ? lParam : 0));
    log.push_back(line);
    // Copies n bytes to the caller's buffer and drops them from the front of the line. It does not
    // check the size, so each case below does that first.
    auto take = [&](size_t n) {
      auto* out = reinterpret_cast<BYTE*>(lParam);
      for (size_t i = 0; i < n; ++i) out[i] = waiting[i];
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(n));
      return 1;
    };
    switch (id) {
      case XFER_RECV_COUNT:
        // Not capped, so that a test can make a count that overflows 16 bits.
        return static_cast<LRESULT>(waiting.size());
      case XFER_RECV_128:
        return waiting.size() >= 128 ? take(128) : 0;
      case XFER_RECV_1024:
        return waiting.size() >= 1024 ? take(1024) : 0;
      case XFER_RECV_CHAR: {
        if (waiting.empty()) return 0;
        const BYTE byte = waiting.front();
        waiting.erase(waiting.begin());
        return 0x10000 | byte;
      }
      default:
        // Any send block is accepted with 1; other requests get 0x7777, a value that stands out
        // when a reply is passed through.
        return id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax ? 1 : 0x7777;
    }
  }
};

// The route is a plain function with no argument for the fixture, so it reaches the running test's
// host through this pointer.
RecordingHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

class HostLink : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &host;
    hostlink::setRequestRoute(route);
  }
  // Without this the route would outlast the fixture and lead later requests to a host already
  // destroyed.
  void TearDown() override { hostlink::setRequestRoute(nullptr); }
  RecordingHost host;
  // Just a non-null value: the route ignores the window, and no message is sent to it.
  HWND window = reinterpret_cast<HWND>(1);
};

// 200 waiting bytes are too few for a 1024 block but enough for one of 128. The 72 left over are
// too few for another, so the next byte comes by a single receive.
TEST_F(HostLink, BufferedReceiveFetchesBlocksAndThenSingleBytes) {
  for (int i = 0; i < 200; ++i) host.waiting.push_back(static_cast<BYTE>(i));
  HostRecvBuffer buffer{};
  BYTE byte = 0;
  for (int i = 0; i < 128; ++i) {
    ASSERT_EQ(hostlink::bufRecvCharTimed(window, &byte, &buffer, 3), 1);
    EXPECT_EQ(byte, i);
  }
  // 128 bytes cost two requests: one count and one block.
  EXPECT_EQ(host.log, (std::vector<std::string>{"2010 0", "2005 0"}));
  EXPECT_EQ(buffer.count, 0);  // emptied when the last byte went out
  host.log.clear();
  ASSERT_EQ(hostlink::bufRecvCharTimed(window, &byte, &buffer, 3), 1);
  EXPECT_EQ(byte, 128);
  // The empty buffer makes it count again, then pass the caller's 3 seconds on to the single
  // receive.
  EXPECT_EQ(host.log, (std::vector<std::string>{"2010 0", "2001 3"}));
}

// Of 1500 bytes, one block takes 1024 and leaves 476 in the host; one byte handed out leaves 1023
// in the buffer.
TEST_F(HostLink, BufferedReceiveTakesAThousandAtOnce) {
  host.waiting.assign(1500, 7);
  HostRecvBuffer buffer{};
  BYTE byte = 0;
  ASSERT_EQ(hostlink::bufRecvChar(window, &byte, &buffer), 1);
  EXPECT_EQ(buffer.count, 1024);
  EXPECT_EQ(buffer.pos, 1);
  EXPECT_EQ(host.log, (std::vector<std::string>{"2010 0", "2006 0"}));
  // Bytes still to come: those in the host and those not yet handed out.
  EXPECT_EQ(hostlink::bufRecvCount(window, &buffer), 476 + 1023);
}

// A count of 0 does not end the call: the single receive is still asked, as that is where the 9
// seconds are waited.
TEST_F(HostLink, ReceiveWithoutBytesIsATimeOut) {
  HostRecvBuffer buffer{};
  BYTE byte = 0;
  EXPECT_EQ(hostlink::bufRecvCharTimed(window, &byte, &buffer, 9), 0);
  EXPECT_EQ(host.log, (std::vector<std::string>{"2010 0", "2001 9"}));
}

TEST_F(HostLink, SendBlockChoosesTheRequestByLength) {
  // One byte longer than the largest block, so that the refused length at the end still has a real
  // buffer behind it.
  const BYTE data[2049] = {};
  const struct {
    int length;
    const char* request;
  } cases[] = {{0, "2014 0"}, {1, "2015 0"}, {128, "200d 0"}, {1024, "200e 0"}, {2048, "2814 0"}};
  for (const auto& c : cases) {
    host.log.clear();
    hostlink::sendBlock(window, data, c.length);
    EXPECT_EQ(host.log, (std::vector<std::string>{c.request})) << c.length;
  }
  // Cleared so that an empty log proves the refusal came before any request.
  host.log.clear();
  EXPECT_EQ(hostlink::sendBlock(window, data, 2049), 0);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(HostLink, RepliesAreCutToTheirLowWord) {
  EXPECT_EQ(hostlink::requestRecvCount(window), 0);
  // 0x10005 is 65541 bytes; its low word is 5.
  host.waiting.assign(0x10005, 1);
  EXPECT_EQ(hostlink::requestRecvCount(window), 5);
  // 0x7777 fits in the low word, so it comes back unchanged.
  EXPECT_EQ(hostlink::requestBackup(window, "x"), 0x7777);
}

TEST_F(HostLink, FileTimeIsSetOnlyWhenThereIsOne) {
  TransferStatus status{};
  hostlink::requestSetFileTime(window, &status);
  EXPECT_TRUE(host.log.empty());
  status.fileTime = 1;
  hostlink::requestSetFileTime(window, &status);
  EXPECT_EQ(host.log, (std::vector<std::string>{"2008 0"}));
}

TEST_F(HostLink, AbortRunSendsCansThenBackspaces) {
  hostlink::abortRun(window, 2, 1);
  EXPECT_EQ(host.log, (std::vector<std::string>{"2013 0", "2013 0", "2013 0"}));
}

TEST_F(HostLink, RecvCharTakesTheByteOnlyWithTheHighWord) {
  host.waiting = {0x41};
  BYTE byte = 0;
  EXPECT_EQ(hostlink::recvCharTimed(window, &byte, 1), 1);
  EXPECT_EQ(byte, 0x41);
  // The line is now empty and the reply is 0, without the high word that marks a byte.
  EXPECT_EQ(hostlink::recvCharTimed(window, &byte, 1), 0);
}

// The host and the plug-in read the same records, so a moved field would be misread on the other
// side. The offsets allow for pointer size: bytesDone lies at 530 with 4-byte pointers and at 534
// with 8-byte ones.
TEST(HostLinkRecords, LayoutsAreFixed) {
  EXPECT_EQ(sizeof(PluginInfo), 50u);
  EXPECT_EQ(offsetof(TransferStatus, localPath), 12 + sizeof(char*));
  EXPECT_EQ(offsetof(TransferStatus, bytesDone), 12 + sizeof(char*) + 514);
  EXPECT_EQ(offsetof(PluginInfo, protocolName), 34u);
}

}  // namespace
