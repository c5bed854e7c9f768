// A terminal's view of the core for the telnet tests: loads QORCORE32,
// binds the exports by name, opens the first network slot for a window
// that plays the dialler (it answers CORE_CONNECT_RESULT with DoneCallHost).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core.h"
#include "testsupport/message_pump.h"

namespace qor::telnettest {

struct CoreCalls {
  decltype(&::InitTimer) InitTimer;
  decltype(&::EndTimer) EndTimer;
  decltype(&::InitSerial) InitSerial;
  decltype(&::CloseSerial) CloseSerial;
  decltype(&::RecvChr) RecvChr;
  decltype(&::RecvBlock) RecvBlock;
  decltype(&::GetRecvSize) GetRecvSize;
  decltype(&::SendChr) SendChr;
  decltype(&::SendBlock) SendBlock;
  decltype(&::SendBreak) SendBreak;
  decltype(&::OffSerialLine) OffSerialLine;
  decltype(&::CDCheck) CDCheck;
  decltype(&::DRCheck) DRCheck;
  decltype(&::GetSerialSignal) GetSerialSignal;
  decltype(&::SetTerminalType) SetTerminalType;
  decltype(&::CallHost) CallHost;
  decltype(&::DoneCallHost) DoneCallHost;
  decltype(&::GetBinary) GetBinary;
  decltype(&::SetBinary) SetBinary;
  decltype(&::GetMaxSerialPort) GetMaxSerialPort;
  decltype(&::GetPortWindow) GetPortWindow;
};

// The bytes of the connection greeting: DO ECHO, DO SUPPRESS-GO-AHEAD,
// WILL NAWS.
extern const std::string kGreeting;

class TelnetHarness : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a connection and dispatches messages until its outcome arrived
  // (at most 5 s); true when the slot is connected.
  bool connectTo(const char* host, const char* service);
  // Connects the slot to a fresh loopback listener; the accepted server
  // descriptor, or -1 (the failure is also reported).
  int connectLoopback(int family = 4, const char* host = "127.0.0.1");
  // Dispatches messages for the given time.
  void pumpFor(int ms);
  // Dispatches messages until the test holds or 5 s pass.
  bool pumpUntil(const std::function<bool()>& pred) { return qor::testing::pumpUntil(pred, 30000); }
  void pumpOnce();
  // Every data byte the machine hands out until nothing more has arrived.
  std::string drain();
  // Waits until at least n bytes wait in the slot's socket (at most 5 s).
  bool waitArrived(size_t n);
  // Texts of the boxes shown since the last call.
  std::vector<std::string> boxes();

 public:  // read by the dialler window's procedure
  CoreCalls core{};
  HMODULE library = nullptr;
  HWND window = nullptr;
  PortRecord* port = nullptr;
  int portNo = 0;
  std::vector<LPARAM> results;  // CORE_CONNECT_RESULT lParams
  bool answerResults = true;    // call DoneCallHost on each result
};

std::string hex(const std::string& bytes);

}  // namespace qor::telnettest
