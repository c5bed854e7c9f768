// The Zmodem session against a scripted host: what it sends and how it ends
// when the other side is silent, cancels, or refuses.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zm_context.h"

namespace zmodem {
namespace {

// A host whose line delivers the scripted bytes and records what is sent.
struct ScriptedHost {
  std::deque<BYTE> incoming;
  std::string sent;           // bytes of the send requests
  std::vector<UINT> requests;
  int32_t lastStatus = -1;
  TransferStatus* status = nullptr;

  LRESULT answer(UINT id, LPARAM lParam) {
    requests.push_back(id);
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
      sent.append(reinterpret_cast<const char*>(lParam), id - XFER_SEND_BLOCK);
      return 1;
    }
    switch (id) {
      case XFER_SEND_128:
        sent.append(reinterpret_cast<const char*>(lParam), 128);
        return 1;
      case XFER_SEND_1024:
        sent.append(reinterpret_cast<const char*>(lParam), 1024);
        return 1;
      case XFER_PUT_CHAR:
        sent.push_back(static_cast<char>(lParam));
        return 0;
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_RECV_CHAR: {
        if (incoming.empty()) return 0;  // a time-out at once: no clock in this host
        const BYTE byte = incoming.front();
        incoming.pop_front();
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        return 1;
      }
      case XFER_SHOW_STATUS:
        if (status) lastStatus = status->statusCode;
        return 0;
      default:
        return 0;
    }
  }
};

ScriptedHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

class ZmodemSession : public ::testing::Test {
 protected:
  void SetUp() override {
    current = &host;
    hostlink::setRequestRoute(route);
    context = std::make_unique<ZmodemContext>();
    context->head.hostWindow = reinterpret_cast<HWND>(1);
    host.status = &context->status;
  }
  void TearDown() override { hostlink::setRequestRoute(nullptr); }
  void feed(const std::string& bytes) { host.incoming.insert(host.incoming.end(), bytes.begin(), bytes.end()); }
  std::string hex(uint8_t type, uint32_t position) {
    uint8_t data[4];
    putPosition(data, position);
    uint8_t out[kHexHeaderMax];
    return std::string(reinterpret_cast<char*>(out), encodeHexHeader(out, type, data));
  }
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = host.sent.find(what); at != std::string::npos; at = host.sent.find(what, at + 1)) ++n;
    return n;
  }
  ScriptedHost host;
  std::unique_ptr<ZmodemContext> context;
};

TEST_F(ZmodemSession, SilentLineEndsTheReceiveAfterItsRetries) {
  context->receiving = 1;
  EXPECT_EQ(Session(*context).download(), 0);
  EXPECT_EQ(count(hex(ZRINIT, 0x03000000)), 1u);
  EXPECT_EQ(count(hex(ZNAK, 0)), 10u);  // one per failure before the limit
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
  EXPECT_NE(host.sent.find(std::string(8, '\x18') + std::string(10, '\x08')), std::string::npos);
  EXPECT_EQ(host.requests.back(), XFER_DRAIN);
}

TEST_F(ZmodemSession, SilentLineEndsTheSendAfterItsRetries) {
  EXPECT_EQ(Session(*context).upload(false), 0);
  EXPECT_EQ(count(hex(ZRQINIT, 0)), 10u);
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
}

TEST_F(ZmodemSession, CancelSequenceEndsTheReceiveAtOnce) {
  context->receiving = 1;
  feed("\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08");
  EXPECT_EQ(Session(*context).download(), 0);
  EXPECT_EQ(host.lastStatus, XST_REMOTE_CANCEL);
  EXPECT_EQ(count(hex(ZNAK, 0)), 0u);
}

TEST_F(ZmodemSession, ReceiverAnswersZrqinitAndEndsOnZfin) {
  context->receiving = 1;
  feed(hex(ZRQINIT, 0) + hex(ZFIN, 0) + "OO");
  EXPECT_EQ(Session(*context).download(), 1);
  EXPECT_EQ(count(hex(ZRINIT, 0x03000000)), 2u);
  EXPECT_EQ(count(hex(ZFIN, 0)), 1u);
}

TEST_F(ZmodemSession, CrcThirtyTwoIsOfferedWhenTheSenderShowsIt) {
  context->receiving = 1;
  feed(hex(ZRQINIT, 0x20000000) + hex(ZFIN, 0) + "OO");
  EXPECT_EQ(Session(*context).download(), 1);
  EXPECT_EQ(count(hex(ZRINIT, 0x23000000)), 1u);
}

TEST_F(ZmodemSession, CancelFlagAbortsTheSender) {
  context->head.cancelFlag = 1;
  EXPECT_EQ(Session(*context).upload(false), 0);
  EXPECT_EQ(host.lastStatus, XST_ABORTED);
  EXPECT_EQ(count(hex(ZRQINIT, 0)), 1u);
}

}  // namespace
}  // namespace zmodem
