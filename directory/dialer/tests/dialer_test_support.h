// Dialler tests: a terminal window on COM1 (the real core) whose line is
// the slave of a qormodem, a dialler made through the window's CMD_DIAL,
// and its one-second notices given by the test (the dialler is taken off
// the core's timer), so every step happens when the test says.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "directory/dialer.h"
#include "modem_process.h"
#include "terminal_test_support.h"

namespace dialtest {

// One entry of a request.
struct EntryRow {
  EntryRow(std::string entryName, std::string number, int plus = 0, int entryPort = 1, int init = 0,
           int useTapi = 0)
      : name(std::move(entryName)),
        telNo(std::move(number)),
        dialPlus(plus),
        port(entryPort),
        initialize(init),
        tapi(useTapi) {}
  std::string name;
  std::string telNo;
  int dialPlus;
  int port;
  int initialize;
  int tapi;
  std::string service;    // the telnet port of a network entry
  std::string autoLogin;  // the login script
  std::string log;        // the capture log's name
};

// Every change of a dialler's state during a test, and those the
// transition table does not hold ("from -> to").
class ChangeRecorder : public DialStateWatcher {
 public:
  void changed(const DialerWindow& dialer, int32_t from, int32_t to) override;
  std::vector<std::string> unlisted;
};

class DialerTest : public termtest::TerminalTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A modem with these arguments on COM1 and the session's window over it.
  bool startModem(const std::vector<std::string>& arguments);
  // Ends the window and the modem of the last start.
  void endSession();
  // A request of these entries (each with the session's line settings).
  static DialRequest* makeRequest(const std::vector<EntryRow>& entries);
  // CMD_DIAL to `window` (the modem's session when none): the dialler, or
  // null when the window did not take the request (it is freed then).
  DialerWindow* dial(const std::vector<EntryRow>& entries, TerminalWindow* window = nullptr);
  // The dialler while its window stands (also after the terminal window
  // forgot it), else null.
  DialerWindow* live() const;
  // One one-second notice, then the messages it left queued.
  void tick();
  // One notice alone: nothing else is handled (the modem's answer waits).
  void notice();
  // Gives notices, and waits for the modem's answers whenever the dialler
  // waits for one, until done() holds: false when it did not come within
  // maxTicks notices or an answer did not come.
  bool drive(const std::function<bool()>& done, int maxTicks = 100);
  // Handles what is queued now, without waiting.
  static void pumpQueued();
  // Saves the dialler's image as <QOR_TEST_PNG_DIR>/<test>.<name>.png when
  // that folder is set.
  void saveImage(const std::string& name);
  // The modem's command lines.
  std::vector<std::string> modemCommands() const;

  std::unique_ptr<qor::testing::ModemProcess> modem_;
  // Checked when the test ends: every change the dialler made is in its
  // transition table.
  ChangeRecorder changes_;
  TerminalWindow* w_ = nullptr;
  HWND dialHwnd_ = nullptr;
  int logs_ = 0;
};

}  // namespace dialtest
