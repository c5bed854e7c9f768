// Serial ports through the core on pty pairs, in both builds: the pty's
// slave is the COM port, the test plays the host on the master.
#include <termios.h>

#include <gtest/gtest.h>

#include "core_fixture.h"

namespace qor::coretest {
namespace {

constexpr int kCom = 2;

class CoreSerialTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok());
    ASSERT_TRUE(core_.loaded());
    ASSERT_TRUE(core_.InitTimer());
  }
  void TearDown() override { core_.EndTimer(); }
  PortRecord* open(int flow = 0, DWORD baud = 9600, DWORD inQueue = 4096, DWORD xonLimit = 0,
                   DWORD xoffLimit = 0) {
    return core_.InitSerial(kCom, window_.hwnd(), inQueue, 4096, xonLimit, xoffLimit, flow, baud, 8,
                            NOPARITY, ONESTOPBIT);
  }
  // Waits until the port has `count` bytes waiting.
  bool queued(PortRecord* port, int count) {
    return pumpUntil([&] { return core_.GetRecvSize(port) >= count; });
  }

  PtyHost host_{kCom};
  CoreLibrary core_{GetParam()};
  RecordingWindow window_;
};

TEST_P(CoreSerialTest, BytesBothWays) {
  PortRecord* port = open();
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(core_.SendChr(port, 'A'));
  EXPECT_EQ(core_.SendBlock(port, reinterpret_cast<const BYTE*>("BCD\xff"), 4), 4);
  EXPECT_EQ(host_.receive(5), "ABCD\xff");
  EXPECT_EQ(+port->txCount, 5u);

  host_.send(std::string("xy\0z", 4));
  ASSERT_TRUE(queued(port, 4));
  std::string got;
  BYTE b = 0;
  while (core_.RecvChr(port, &b)) got += static_cast<char>(b);
  EXPECT_EQ(got, std::string("xy\0z", 4));
  EXPECT_EQ(+port->rxCount, 4u);
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, OneDeviceReadServesTenRecvChrCalls) {
  PortRecord* port = open();
  ASSERT_NE(port, nullptr);
  host_.send("0123456789");
  ASSERT_TRUE(queued(port, 10));
  BYTE b = 0;
  ASSERT_TRUE(core_.RecvChr(port, &b));
  EXPECT_EQ(b, '0');
  EXPECT_EQ(+port->recvCount, 9u);  // the other nine came with the same read
  EXPECT_EQ(+port->rxCount, 1u);
  // A block read is served from the buffer without the device.
  BYTE block[4];
  EXPECT_EQ(core_.RecvBlock(port, block, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "1234");
  EXPECT_EQ(+port->rxCount, 5u);
  EXPECT_EQ(+port->recvCount, 5u);
  for (char expected : std::string("56789")) {
    ASSERT_TRUE(core_.RecvChr(port, &b));
    EXPECT_EQ(b, expected);
  }
  EXPECT_FALSE(core_.RecvChr(port, &b));
  EXPECT_EQ(+port->rxCount, 10u);
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, RecvBlockReadsStraightFromTheDevice) {
  PortRecord* port = open();
  ASSERT_NE(port, nullptr);
  host_.send("abcdefgh");
  ASSERT_TRUE(queued(port, 8));
  BYTE block[16];
  EXPECT_EQ(core_.RecvBlock(port, block, 3), 3);
  EXPECT_EQ(core_.RecvBlock(port, block, 16), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "defgh");
  EXPECT_EQ(core_.RecvBlock(port, block, 16), 0);
  EXPECT_EQ(core_.RecvBlock(port, block, -1), 0);
  EXPECT_EQ(+port->rxCount, 8u);
  host_.send("zz");
  ASSERT_TRUE(queued(port, 2));
  EXPECT_TRUE(core_.ResetRecv(port));
  EXPECT_EQ(core_.GetRecvSize(port), 0);
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, LineSettingsShowOnTheOtherEnd) {
  PortRecord* port = open(CORE_FLOW_XONXOFF, 2400);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(host_.speed(), (unsigned)B2400);
  EXPECT_TRUE(host_.inputFlags() & IXON);
  EXPECT_TRUE(host_.inputFlags() & IXOFF);
  EXPECT_FALSE(host_.controlFlags() & CRTSCTS);

  EXPECT_TRUE(core_.SetBaudrate(port, 19200));
  EXPECT_EQ(host_.speed(), (unsigned)B19200);
  EXPECT_EQ(+port->dcb.BaudRate, 19200u);
  EXPECT_FALSE(core_.SetBaudrate(port, 0));
  EXPECT_EQ(+port->dcb.BaudRate, 19200u);  // the old rate is put back

  EXPECT_EQ(core_.SetFlow(port, CORE_FLOW_CTS | CORE_FLOW_RTS), CORE_FLOW_XONXOFF);
  EXPECT_FALSE(host_.inputFlags() & IXON);
  EXPECT_TRUE(host_.controlFlags() & CRTSCTS);
  EXPECT_EQ(core_.GetFlow(port), CORE_FLOW_CTS | CORE_FLOW_RTS);
  EXPECT_EQ(core_.SetFlow(port, 0), CORE_FLOW_CTS | CORE_FLOW_RTS);
  EXPECT_FALSE(host_.controlFlags() & CRTSCTS);

  EXPECT_TRUE(core_.SetSerialStatus(port, 7, EVENPARITY, TWOSTOPBITS));
  EXPECT_TRUE(host_.controlFlags() & CSTOPB);
  EXPECT_EQ(+port->dcb.ByteSize, 7);
  EXPECT_FALSE(core_.SetSerialStatus(port, 9, NOPARITY, ONESTOPBIT));
  EXPECT_EQ(+port->dcb.ByteSize, 7);  // the old format is put back
  EXPECT_EQ(+port->dcb.StopBits, TWOSTOPBITS);
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, ModemLinesBreakAndHangUpOnAThreeWireLine) {
  PortRecord* port = open();
  ASSERT_NE(port, nullptr);
  // A pty has no modem-control lines: it reads as a line that is ready.
  EXPECT_EQ(core_.CDCheck(port), CORE_LINE_CARRIER);
  EXPECT_EQ(core_.DRCheck(port), CORE_LINE_DSR);
  EXPECT_EQ(+port->lineFlags, CORE_LINE_CARRIER | CORE_LINE_DSR | CORE_LINE_CTS);
  for (auto call : {core_.EROn, core_.EROff, core_.RSOn, core_.RSOff, core_.BreakOn, core_.BreakOff,
                    core_.ResetSerial}) {
    EXPECT_TRUE(call(port));
  }
  EXPECT_TRUE(core_.ResetTerminal(port, kCom));
  EXPECT_TRUE(core_.SendBreak(port));
  EXPECT_TRUE(core_.OffSerialLine(port));
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, SecondOpenOfTheSamePortIsRefused) {
  PortRecord* port = open();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(open(), nullptr);
  EXPECT_TRUE(core_.SendChr(port, 'k'));  // the first stays open
  EXPECT_EQ(host_.receive(1), "k");
  // The other build, as a second program would, cannot share the line.
  CoreLibrary other(core_.ntBuild() ? "QORCORE95" : "QORCORE32");
  ASSERT_TRUE(other.InitTimer());
  EXPECT_EQ(other.InitSerial(kCom, nullptr, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0), nullptr);
  other.EndTimer();
  EXPECT_TRUE(core_.CloseSerial(port));
  EXPECT_TRUE(core_.CloseSerial(port));  // not open: 1
  port = open();
  EXPECT_NE(port, nullptr);
}

TEST_P(CoreSerialTest, SendsAreRefusedWhileXoffHoldsTheLine) {
  PortRecord* port = open(CORE_FLOW_XONXOFF);
  ASSERT_NE(port, nullptr);
  // The line discipline takes bytes in order: once the byte after the stop
  // character waits at the port, the stop character has held the line.
  host_.send("\x13!");
  ASSERT_TRUE(queued(port, 1));
  EXPECT_TRUE(core_.ResetRecv(port));
  EXPECT_FALSE(core_.SendChr(port, 'x'));
  EXPECT_EQ(core_.SendBlock(port, reinterpret_cast<const BYTE*>("held"), 4), 0);
  EXPECT_EQ(+port->txCount, 0u);
  host_.send("\x11!");
  ASSERT_TRUE(queued(port, 1));
  EXPECT_TRUE(core_.ResetRecv(port));
  EXPECT_TRUE(core_.SendChr(port, 'y'));
  EXPECT_EQ(host_.receive(1), "y");
  EXPECT_EQ(+port->txCount, 1u);
  EXPECT_TRUE(core_.CloseSerial(port));
}

TEST_P(CoreSerialTest, QueueSizesAndFlowLimitsFollowTheBuild) {
  PortRecord* port = open(CORE_FLOW_XONXOFF, 9600, 2048, 4096, 4096);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(+port->inQueueSize, 2048u);
  EXPECT_EQ(+port->outQueueSize, 4096u);
  if (core_.ntBuild()) {
    EXPECT_EQ(+port->dcb.XonLim, 512);
    EXPECT_EQ(+port->dcb.XoffLim, 1536);
  } else {
    EXPECT_EQ(+port->dcb.XonLim, 1024);  // the driver's, limits unused
  }
  EXPECT_TRUE(core_.CloseSerial(port));
}

INSTANTIATE_TEST_SUITE_P(Builds, CoreSerialTest, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
}  // namespace qor::coretest
