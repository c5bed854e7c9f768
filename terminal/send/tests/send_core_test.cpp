// The send path on the real core: a pseudo-terminal stands for the serial
// port (QOR_COMn names its device) and the test reads what reaches the
// far end, sent byte by byte and drained from the queue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "core.h"
#include "send_test_support.h"
#include "testsupport/pty_pair.h"

namespace send_test {
namespace {

constexpr int kCom = 3;
constexpr int kLimitMs = 30000;  // safety bound for the pty to pass bytes along

LRESULT quietProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Core {
  HMODULE module = nullptr;
  decltype(&::InitTimer) InitTimer = nullptr;
  decltype(&::EndTimer) EndTimer = nullptr;
  decltype(&::InitSerial) InitSerial = nullptr;
  decltype(&::CloseSerial) CloseSerial = nullptr;
  decltype(&::SendChr) SendChr = nullptr;
  decltype(&::SendBlock) SendBlock = nullptr;

  Core() {
    module = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORCORE32.so").c_str());
    if (module == nullptr) return;
#define SEND_BIND(name) name = reinterpret_cast<decltype(name)>(GetProcAddress(module, #name));
    SEND_BIND(InitTimer)
    SEND_BIND(EndTimer)
    SEND_BIND(InitSerial)
    SEND_BIND(CloseSerial)
    SEND_BIND(SendChr)
    SEND_BIND(SendBlock)
#undef SEND_BIND
  }
  ~Core() {
    if (module != nullptr) FreeLibrary(module);
  }
  bool bound() const {
    return InitTimer && EndTimer && InitSerial && CloseSerial && SendChr && SendBlock;
  }
};

TEST(SendCoreTest, ConvertedBytesReachTheFarEndDirectAndFromTheQueue) {
  qor::testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  setenv(("QOR_COM" + std::to_string(kCom)).c_str(), pty.name().c_str(), 1);
  Core core;
  ASSERT_TRUE(core.bound()) << "QORCORE32.so not found in " << QOR_BIN_DIR;
  ASSERT_TRUE(core.InitTimer());

  WNDCLASS wc{};
  wc.lpfnWndProc = quietProc;
  wc.lpszClassName = "SendCoreTestWindow";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PortRecord* port =
      core.InitSerial(kCom, window, 4096, 4096, 0, 0, 0, 9600, 8, NOPARITY, ONESTOPBIT);
  ASSERT_NE(port, nullptr);

  FakeSendHost host;
  host.setCode(kCodeNewJis);
  host.realSendChr = [&](BYTE b) { return core.SendChr(port, b); };
  host.realSendBlock = [&](const BYTE* bytes, int length) {
    return core.SendBlock(port, bytes, length);
  };
  SendPath path(host);
  ASSERT_TRUE(path.allocRing());
  path.localEcho = 1;

  // Byte by byte while the queue is empty ...
  path.sendString("login: 日本語!\r");
  const size_t direct = host.echo.size();
  // ... then through the queue while a transfer owns the port.
  host.transfer = true;
  path.sendString("漢字 abc\r");
  EXPECT_GT(path.queue.count, 0);
  host.transfer = false;
  path.queue.idleTicks = SEND_QUEUE_IDLE_TICKS;
  EXPECT_EQ(path.flushSendQueue(), 1);

  const std::string far = pty.receive(host.echo.size(), kLimitMs);
  EXPECT_EQ(hex(far), hex(host.echo));
  EXPECT_EQ(hex(far.substr(0, direct)), hex("login: \x1b$BF|K\\8l\x1b(J!\r"));

  core.CloseSerial(port);
  DestroyWindow(window);
  core.EndTimer();
}

}  // namespace
}  // namespace send_test
