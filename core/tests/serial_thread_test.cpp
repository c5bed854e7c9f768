// QORCORE32's receive thread: announcements to the port's window, close
// while it waits, and the end of the line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core_fixture.h"

namespace qor::coretest {
namespace {

constexpr int kCom = 5;

class ReceiveThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok());
    ASSERT_TRUE(core_.InitTimer());
    port_ = core_.InitSerial(kCom, window_.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override { core_.EndTimer(); }
  size_t notices() const { return window_.count(WM_COMMAND, CORE_RX_READY); }

  PtyHost host_{kCom};
  CoreLibrary core_{"QORCORE32"};
  RecordingWindow window_;
  PortRecord* port_ = nullptr;
};

TEST_F(ReceiveThreadTest, ArrivalsAreAnnouncedAndReadOnTheGuiThread) {
  EXPECT_TRUE(core_.IsThread(port_));
  EXPECT_NE(+port_->threadHandle, nullptr);
  pumpFor(50);
  EXPECT_EQ(notices(), 0u);
  host_.send("hello");
  ASSERT_TRUE(pumpUntil([&] { return notices() >= 1; }));
  ASSERT_TRUE(pumpUntil([&] { return core_.GetRecvSize(port_) == 5; }));
  BYTE buf[8];
  EXPECT_EQ(core_.RecvBlock(port_, buf, 8), 5);
  // Unread bytes are not announced over and over.
  const size_t before = notices();
  host_.send("x");
  ASSERT_TRUE(pumpUntil([&] { return notices() > before; }));
  pumpFor(100);
  EXPECT_LE(notices(), before + 2);
}

TEST_F(ReceiveThreadTest, CloseWhileTheThreadWaitsEndsItFirst) {
  pumpFor(20);
  EXPECT_TRUE(core_.CloseSerial(port_));
  EXPECT_EQ(+port_->threadHandle, nullptr);
  EXPECT_EQ(+port_->handle, nullptr);
  EXPECT_FALSE(core_.IsThread(port_));
  // The port opens again with a new thread.
  port_ = core_.InitSerial(kCom, window_.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port_, nullptr);
  EXPECT_TRUE(core_.IsThread(port_));
  host_.send("again");
  EXPECT_TRUE(pumpUntil([&] { return notices() >= 1; }));
}

TEST_F(ReceiveThreadTest, ALineThatGoesAwayEndsTheThreadAndTellsTheWindow) {
  host_.hangUp();
  ASSERT_TRUE(pumpUntil([&] { return notices() >= 1; }));
  ASSERT_TRUE(pumpUntil([&] { return !core_.IsThread(port_); }));
  BYTE b = 0;
  EXPECT_FALSE(core_.RecvChr(port_, &b));
  EXPECT_FALSE(core_.SendChr(port_, 'x'));
  EXPECT_TRUE(core_.CloseSerial(port_));
}

// A close whose wake never reaches the waiting thread (a test build of the
// core): the device is not closed while the thread still waits on it; the
// thread closes it when an event ends its wait, and tells no one.
TEST(ReceiveThreadStuckWakeTest, TheDeviceStaysOpenUntilTheThreadEnds) {
  PtyHost host(kCom);
  ASSERT_TRUE(host.ok());
  CoreLibrary core("QORCORE32", "", "", std::string(QOR_CORE_VARIANTS_DIR) + "/stuckwake");
  ASSERT_TRUE(core.loaded());
  using InWaitProc = BOOL (*)(PortRecord*);
  auto inWait = reinterpret_cast<InWaitProc>(GetProcAddress(core.module(), "ReceiveThreadInWait"));
  ASSERT_NE(inWait, nullptr);
  ASSERT_TRUE(core.InitTimer());
  RecordingWindow window;
  PortRecord* port = core.InitSerial(kCom, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port, nullptr);
  HANDLE device = port->handle;
  ASSERT_TRUE(pumpUntil([&] { return inWait(port) != FALSE; }));
  EXPECT_TRUE(core.CloseSerial(port));
  EXPECT_EQ(+port->handle, nullptr);
  EXPECT_EQ(+port->threadHandle, nullptr);
  EXPECT_FALSE(core.IsThread(port));
  DWORD mask = 0;
  EXPECT_TRUE(GetCommMask(device, &mask)) << "the device was closed under its waiting thread";

  host.send("x");
  EXPECT_TRUE(pumpUntil([&] { return !GetCommMask(device, &mask); }));
  pumpFor(0);
  EXPECT_EQ(window.count(WM_COMMAND, CORE_RX_READY), 0u);
  core.EndTimer();
}

// The same thread left running while the program unloads the core, as
// closing the last window does: the thread still runs the core's code
// when data ends its wait, so the core keeps itself loaded.  In a child
// process, where an unmapped library ends in a crash.
TEST(ReceiveThreadStuckWakeTest, AThreadLeftRunningOutlivesTheUnload) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PtyHost host(kCom);
        if (!host.ok()) std::_Exit(2);
        HANDLE device = nullptr;
        HMODULE module = nullptr;
        {
          CoreLibrary core("QORCORE32", "", "", std::string(QOR_CORE_VARIANTS_DIR) + "/stuckwake");
          using InWaitProc = BOOL (*)(PortRecord*);
          auto inWait = core.loaded() ? reinterpret_cast<InWaitProc>(
                                            GetProcAddress(core.module(), "ReceiveThreadInWait"))
                                      : nullptr;
          if (inWait == nullptr || !core.InitTimer()) std::_Exit(3);
          RecordingWindow window;
          PortRecord* port =
              core.InitSerial(kCom, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
          if (port == nullptr) std::_Exit(4);
          device = port->handle;
          if (!pumpUntil([&] { return inWait(port) != FALSE; })) std::_Exit(5);
          core.CloseSerial(port);
          core.EndTimer();
          module = core.module();
        }  // the program's last reference to the core goes here
        char path[MAX_PATH];
        if (GetModuleFileName(module, path, sizeof path) == 0) std::_Exit(6);  // unmapped
        host.send("x");
        DWORD mask = 0;
        // The thread ran to its end: it closed the device it was left.
        if (!pumpUntil([&] { return !GetCommMask(device, &mask); })) std::_Exit(7);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReceiveThreadOptionTest, OverlappedOffMeansNoThreadAndPolling) {
  PtyHost host(kCom);
  struct Case {
    const char* build;
    const char* ini;
  } cases[] = {{"QORCORE32", "Overlapped=0\n"}, {"QORCORE95", ""}, {"QORCORE95", "Overlapped=1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + c.ini);
    CoreLibrary core(c.build, c.ini);
    ASSERT_TRUE(core.InitTimer());
    RecordingWindow window;
    PortRecord* port = core.InitSerial(kCom, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(core.IsThread(port));
    EXPECT_EQ(+port->threadHandle, nullptr);
    host.send("p");
    EXPECT_TRUE(pumpUntil([&] { return core.GetRecvSize(port) >= 1; }));
    pumpFor(30);
    EXPECT_EQ(window.count(WM_COMMAND, CORE_RX_READY), 0u);
    EXPECT_TRUE(core.ResetRecv(port));
    EXPECT_TRUE(core.CloseSerial(port));
    core.EndTimer();
  }
}

}  // namespace
}  // namespace qor::coretest
