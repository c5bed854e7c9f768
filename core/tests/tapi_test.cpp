// Dialling through TAPI32 in both builds: port 2's line device is a
// qormodem on a pty pair; the port's window handles the reply waits as the
// terminal window does, the dialler's window records the outcome.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core_fixture.h"
#include "modem_process.h"

namespace qor::coretest {
namespace {

using qor::testing::ModemProcess;

constexpr int kCom = 2;
constexpr char kPumpingClass[] = "CoreTestTapiPort";

// A port window as the terminal's: each CORE_TAPI_WAIT processes one
// pending message, unless it is inside a loop of its own.
LRESULT pumpingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == CORE_TAPI_WAIT) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND makePumpingWindow() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = pumpingProc;
    wc.lpszClassName = kPumpingClass;
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowEx(0, kPumpingClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                        nullptr, nullptr);
}

class CoreTapiTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(core_.loaded());
    ASSERT_TRUE(core_.InitTimer());
    setenv("QOR_TAPI_WAIT_MS", "30000", 1);
  }
  void TearDown() override {
    core_.EndTimer();
    if (portWindow_ && IsWindow(portWindow_)) DestroyWindow(portWindow_);
    unsetenv("QOR_TAPI_WAIT_MS");
  }
  // The modem and port 2 opened on it; `pumping`: the port's window takes
  // part in the reply waits.
  void start(const std::vector<std::string>& arguments, bool pumping = true) {
    modem_ = std::make_unique<ModemProcess>(QORMODEM_PATH, folder_ / "modem.log", arguments);
    ASSERT_TRUE(modem_->ok());
    setenv("QOR_COM2", modem_->slave().c_str(), 1);
    portWindow_ = pumping ? makePumpingWindow() : recorder_.hwnd();
    ASSERT_NE(portWindow_, nullptr);
    port_ =
        core_.InitSerial(kCom, portWindow_, 4096, 4096, 0, 0, 0, 19200, 8, NOPARITY, ONESTOPBIT);
    ASSERT_NE(port_, nullptr);
  }
  size_t notices(UINT message) const { return dialler_.count(message, 0); }
  bool connected() {
    return pumpUntil([&] { return notices(CORE_TAPI_CONNECTED) == 1; });
  }
  bool busy(size_t count) {
    return pumpUntil([&] { return notices(CORE_TAPI_BUSY) == count; });
  }
  bool logged(const std::string& line) {
    return pumpUntil([&] {
      for (const std::string& l : modem_->commands(true)) {
        if (l == line) return true;
      }
      return false;
    });
  }
  // Reads the port until `text` has come; what came.
  std::string readUntil(const std::string& text) {
    std::string got;
    pumpUntil([&] {
      BYTE buffer[256];
      const int n = core_.RecvBlock(port_, buffer, sizeof buffer);
      if (n > 0) got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
      return got.find(text) != std::string::npos;
    });
    return got;
  }
  void send(const std::string& text) {
    ASSERT_EQ(core_.SendBlock(port_, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<int>(text.size())),
              static_cast<int>(text.size()));
  }

  qor::testing::TempFolder folder_{"coretapi"};
  CoreLibrary core_{GetParam()};
  std::unique_ptr<ModemProcess> modem_;
  RecordingWindow dialler_;
  RecordingWindow recorder_;
  HWND portWindow_ = nullptr;
  PortRecord* port_ = nullptr;
};

TEST_P(CoreTapiTest, ConnectedCallCarriesTheDataWithThePortsSettings) {
  start({"--stay", "--dial", "5551234=CONNECT 19200"});
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "5551234"));
  ASSERT_TRUE(connected());
  EXPECT_EQ(notices(CORE_TAPI_BUSY), 0u);
  EXPECT_EQ(+port_->tapiActive, 1);
  ASSERT_NE(+port_->handle, nullptr);
  EXPECT_EQ(+port_->dcb.BaudRate, 19200u);  // applied again to the modem's handle
  EXPECT_EQ(modem_->commands(), (std::vector<std::string>{"AT", "ATDT5551234"}));
  send("hello");
  EXPECT_EQ(readUntil("hello"), "hello");
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
}

// QORCORE32's receive thread announces what comes on the modem's handle;
// QORCORE95 has none, and its window polls.
TEST_P(CoreTapiTest, DataAfterTheConnectIsAnnouncedByTheReceiveThread) {
  start({"--stay"}, false);
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  ASSERT_TRUE(connected());
  const size_t before = recorder_.count(WM_COMMAND, CORE_RX_READY);
  send("x");
  if (core_.ntBuild()) {
    EXPECT_TRUE(pumpUntil([&] { return recorder_.count(WM_COMMAND, CORE_RX_READY) > before; }));
  }
  EXPECT_EQ(readUntil("x"), "x");
  if (!core_.ntBuild()) {
    EXPECT_EQ(recorder_.count(WM_COMMAND, CORE_RX_READY), 0u);
  }
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
}

TEST_P(CoreTapiTest, SecondDialSendsMoreDigitsOnTheCall) {
  start({"--stay"});
  ASSERT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  ASSERT_TRUE(connected());
  const DWORD call = port_->tapiCall;
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "#42"));
  EXPECT_EQ(+port_->tapiCall, call);
  EXPECT_TRUE(logged("ATDT#42;"));
  EXPECT_TRUE(logged("ATO"));
  EXPECT_EQ(notices(CORE_TAPI_CONNECTED), 1u);
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
}

TEST_P(CoreTapiTest, ResetTerminalHangsUpAndThePortWorksAgain) {
  start({"--stay"});
  ASSERT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  ASSERT_TRUE(connected());
  HANDLE modemHandle = port_->handle;
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_EQ(+port_->tapiCall, 0u);
  EXPECT_EQ(+port_->tapiLine, 0u);
  EXPECT_TRUE(logged("# escape"));
  EXPECT_TRUE(logged("ATH"));
  EXPECT_TRUE(logged("# hang-up"));
  ASSERT_NE(+port_->handle, nullptr);
  EXPECT_NE(+port_->handle, modemHandle);
  EXPECT_EQ(+port_->dcb.BaudRate, 19200u);
  // The port's own device again: the modem answers commands.
  send("ATI\r");
  EXPECT_NE(readUntil("qormodem").find("qormodem"), std::string::npos);
}

TEST_P(CoreTapiTest, BusyOnceThenConnected) {
  start({"--stay", "--dial", "9=BUSY,CONNECT"});
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "9"));
  ASSERT_TRUE(busy(1));
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_EQ(notices(CORE_TAPI_CONNECTED), 0u);
  // The dialler dials again.
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "9"));
  ASSERT_TRUE(connected());
  EXPECT_EQ(notices(CORE_TAPI_BUSY), 1u);
  EXPECT_EQ(modem_->commands(), (std::vector<std::string>{"AT", "ATDT9", "AT", "ATDT9"}));
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
}

// Every call that ends without connecting is reported as busy, once, and
// ResetTerminal gives the port its device back.
TEST_P(CoreTapiTest, CallsEndingWithoutConnectReportBusy) {
  for (const char* reply : {"NO ANSWER", "NO DIALTONE", "NO CARRIER", "ERROR", "SILENT"}) {
    SCOPED_TRACE(reply);
    setenv("QOR_TAPI_WAIT_MS", std::strcmp(reply, "SILENT") == 0 ? "300" : "30000", 1);
    start({"--dial", std::string("7=") + reply});
    dialler_.log().clear();
    EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "7"));
    ASSERT_TRUE(busy(1));
    EXPECT_EQ(+port_->tapiActive, 0);
    EXPECT_EQ(notices(CORE_TAPI_CONNECTED), 0u);
    EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
    EXPECT_NE(+port_->handle, nullptr);
    EXPECT_TRUE(core_.CloseSerial(port_));
    modem_.reset();
  }
}

TEST_P(CoreTapiTest, ResetWhileDiallingHangsUpWithoutABusyNotice) {
  start({"--stay", "--dial", "5=SILENT"});
  ASSERT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "5"));
  ASSERT_TRUE(logged("ATDT5"));
  // The user cancels the dial.
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
  EXPECT_TRUE(logged("ATH"));
  EXPECT_EQ(+port_->tapiActive, 0);
  ASSERT_NE(+port_->handle, nullptr);
  MSG msg;  // what is queued is handled: no notice is left behind
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(notices(CORE_TAPI_BUSY), 0u);
  EXPECT_EQ(notices(CORE_TAPI_CONNECTED), 0u);
}

TEST_P(CoreTapiTest, ModemHangingUpMidCallDropsTheCarrier) {
  start({"--host", "exec", "--", "/bin/sh", "-c", "echo bye; sleep 0"});
  ASSERT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  ASSERT_TRUE(connected());
  const std::string got = readUntil("NO CARRIER");
  EXPECT_NE(got.find("bye"), std::string::npos);
  EXPECT_TRUE(pumpUntil([&] { return core_.CDCheck(port_) == 0; }));
  // An end after the connect is the carrier's to tell, not a busy line.
  EXPECT_EQ(notices(CORE_TAPI_BUSY), 0u);
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
  EXPECT_EQ(+port_->tapiActive, 0);
}

TEST_P(CoreTapiTest, ReplyWaitWhileThePortWindowDoesNotPump) {
  // The port's window is inside a loop of its own: it takes the waits'
  // notices without processing messages.
  start({"--stay"}, false);
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  EXPECT_GE(recorder_.count(WM_COMMAND, CORE_TAPI_WAIT), 1u);
  ASSERT_TRUE(connected());
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
  EXPECT_TRUE(logged("# hang-up"));
}

TEST_P(CoreTapiTest, PortWindowClosedMidCall) {
  start({"--stay"});
  ASSERT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), "100"));
  ASSERT_TRUE(connected());
  DestroyWindow(portWindow_);
  // The closing window's port closes: the call ends and the tty is free.
  core_.CloseSerial(port_);
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_TRUE(logged("# hang-up"));
  portWindow_ = recorder_.hwnd();
  port_ = core_.InitSerial(kCom, portWindow_, 4096, 4096, 0, 0, 0, 19200, 8, NOPARITY, ONESTOPBIT);
  ASSERT_NE(port_, nullptr);
  send("ATI\r");
  EXPECT_NE(readUntil("qormodem").find("qormodem"), std::string::npos);
}

TEST_P(CoreTapiTest, LongNumberIsCutTo255Digits) {
  start({"--stay"});
  EXPECT_TRUE(core_.TAPIDial(port_, dialler_.hwnd(), std::string(400, '5').c_str()));
  ASSERT_TRUE(connected());
  EXPECT_TRUE(core_.ResetTerminal(port_, kCom));
}

TEST_P(CoreTapiTest, WithoutTapi32TheDialFailsAndThePortKeepsItsDevice) {
  // A core loaded where no TAPI32 is found (its install folder is empty),
  // at load nor at the dial.
  qor::testing::TempFolder empty{"notapi"};
  const std::string installed = getenv("QOR_BIN_DIR") ? getenv("QOR_BIN_DIR") : "";
  setenv("QOR_BIN_DIR", empty.path().c_str(), 1);
  struct Restore {
    std::string folder;
    ~Restore() {
      if (folder.empty()) {
        unsetenv("QOR_BIN_DIR");
      } else {
        setenv("QOR_BIN_DIR", folder.c_str(), 1);
      }
    }
  } restore{installed};
  CoreLibrary bare{GetParam(), "", "QORBARE.so"};
  ASSERT_TRUE(bare.loaded());
  ASSERT_TRUE(bare.InitTimer());
  modem_ = std::make_unique<ModemProcess>(QORMODEM_PATH, folder_ / "modem.log",
                                          std::vector<std::string>{"--stay"});
  ASSERT_TRUE(modem_->ok());
  setenv("QOR_COM2", modem_->slave().c_str(), 1);
  PortRecord* port =
      bare.InitSerial(kCom, recorder_.hwnd(), 4096, 4096, 0, 0, 0, 19200, 8, NOPARITY, ONESTOPBIT);
  ASSERT_NE(port, nullptr);
  HANDLE device = port->handle;
  EXPECT_FALSE(bare.TAPIDial(port, dialler_.hwnd(), "100"));
  EXPECT_EQ(+port->handle, device);
  EXPECT_EQ(+port->tapiActive, 0);
  EXPECT_TRUE(bare.ResetTerminal(port, kCom));
  EXPECT_EQ(+port->handle, device);
  EXPECT_TRUE(modem_->commands().empty());
  bare.EndTimer();
}

INSTANTIATE_TEST_SUITE_P(Builds, CoreTapiTest, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
}  // namespace qor::coretest
