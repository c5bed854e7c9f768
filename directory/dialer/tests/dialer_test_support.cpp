/*
 * Runs a dialler against a modem process under the test's own control. startModem() puts the modem
 * behind COM1 and opens the session's window, dial() sends that window a request and takes the new
 * dialler off the core's timer, and tick(), notice() or drive() then move it on one notice at a
 * time. The dialler is remembered by its window handle and looked up again through live(), because
 * it can close itself between two steps. While a test runs, a recorder collects state changes
 * missing from the transition table, and TearDown() turns each into a failure.
 */
#include "dialer_test_support.h"

#include <stdlib.h>

#include <cstring>

#include "core.h"
#include "shell/core_driver.h"
#include "shell/framework.h"
#include "shell/main_windows.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/commands.h"
#include "win/testing.h"

namespace dialtest {

void ChangeRecorder::changed(const DialerWindow&, int32_t from, int32_t to) {
  if (!dialTransitionAllowed(from, to)) {
    unlisted.push_back(std::string(dialStateName(from)) + " -> " + dialStateName(to));
  }
}

void DialerTest::SetUp() {
  TerminalTest::SetUp();
  // The recorder is in place before a test can open a dialler, so a run is watched from its first
  // change.
  dialStateWatcher = &changes_;
  // Windows open and close within one test: the last one must not end the
  // program's services.
  programEnd = nullptr;
  paneMakers.dialer = makeDialerPane;
  // As the program routes commands to a session's window.
  portWindowLookup = [](int session) -> HWND {
    return coreInstance != nullptr ? core.GetPortWindow(session) : nullptr;
  };
  Settings.Dial.RedialTime = 0;
}

void DialerTest::TearDown() {
  // The watcher goes first, so changes made while the windows close are not recorded. The port
  // lookup stays until the base class has finished, and the modem is dropped last, so it outlives
  // the session that talks to it.
  dialStateWatcher = nullptr;
  for (const std::string& change : changes_.unlisted) ADD_FAILURE() << "unlisted change " << change;
  paneMakers.dialer = nullptr;
  TerminalTest::TearDown();
  portWindowLookup = nullptr;
  modem_.reset();
}

// Can be called again within one test: the former session is ended first, and the counter gives
// each modem its own log, modem1.log and then modem2.log. QOR_COM1 must name the new slave before
// open(1) opens the port.
bool DialerTest::startModem(const std::vector<std::string>& arguments) {
  endSession();
  const std::string log = *folder_ / ("modem" + std::to_string(++logs_) + ".log");
  modem_ = std::make_unique<qor::testing::ModemProcess>(QORMODEM_PATH, log, arguments);
  if (!modem_->ok()) return false;
  setenv("QOR_COM1", modem_->slave().c_str(), 1);
  w_ = open(1);
  return w_ != nullptr;
}

// The dialler's window goes before the terminal window it works for, and the messages they leave
// are handled before the modem ends.
void DialerTest::endSession() {
  if (dialHwnd_ != nullptr && IsWindow(dialHwnd_)) DestroyWindow(dialHwnd_);
  dialHwnd_ = nullptr;
  if (coreInstance != nullptr) {
    if (HWND w = core.GetPortWindow(1)) DestroyWindow(w);
  }
  w_ = nullptr;
  pumpQueued();
  modem_.reset();
}

DialRequest* DialerTest::makeRequest(const std::vector<EntryRow>& entries) {
  DialRequest* request = allocDialRequest(static_cast<int>(entries.size()));
  for (size_t k = 0; request != nullptr && k < entries.size(); ++k) {
    NetEntry& e = request->entries()[k];
    const EntryRow& row = entries[k];
    e.Port = row.port;
    // Ids count from 1, so entries[0] gets id 1.
    e.id = static_cast<int32_t>(k + 1);
    copyBounded(e.Name, row.name.c_str(), sizeof e.Name);
    copyBounded(e.TelNo, row.telNo.c_str(), sizeof e.TelNo);
    e.DialPlus = row.dialPlus;
    e.StartHour = e.EndHour = -1;
    // A port outside 1 to kSessionCount, such as 0 for the default, takes the first session's
    // settings instead of indexing past the array.
    e.portSettings = Settings.Port[row.port >= 1 && row.port <= kSessionCount ? row.port - 1 : 0];
    e.portSettings.Initialize = row.initialize;
    e.TAPIUsed = row.tapi;
    copyBounded(e.AutoLogin, row.autoLogin.c_str(), sizeof e.AutoLogin);
    copyBounded(e.Log, row.log.c_str(), sizeof e.Log);
    if (!row.service.empty()) {
      copyBounded(e.portSettings.telnetPort, row.service.c_str(), sizeof e.portSettings.telnetPort);
    }
  }
  return request;
}

DialerWindow* DialerTest::dial(const std::vector<EntryRow>& entries, TerminalWindow* window) {
  if (window == nullptr) window = w_;
  if (window == nullptr) return nullptr;
  DialRequest* request = makeRequest(entries);
  // A result of 0 means the window did not take the request, so it still belongs to this function
  // and is freed here. After any other result it must not be touched.
  if (SendMessage(window->window(), WM_COMMAND, CMD_DIAL, reinterpret_cast<LPARAM>(request)) == 0) {
    freeDialRequest(request);
    return nullptr;
  }
  auto* dialer = static_cast<DialerWindow*>(window->dialerWindow);
  if (dialer == nullptr) return nullptr;
  dialHwnd_ = dialer->window();
  // The test gives the notices: none from the core's timer from here on.
  core.ResetTimerWnd(dialHwnd_);
  // A timer message queued before the reset would still arrive as an extra notice, so those are
  // removed undelivered.
  MSG msg;
  while (PeekMessage(&msg, dialHwnd_, WM_TIMER, WM_TIMER, PM_REMOVE)) {
  }
  return dialer;
}

DialerWindow* DialerTest::live() const {
  if (dialHwnd_ == nullptr || !IsWindow(dialHwnd_)) return nullptr;
  return dynamic_cast<DialerWindow*>(windowObject(dialHwnd_));
}

void DialerTest::pumpQueued() {
  MSG msg;
  // The bound keeps messages that post new ones from holding the test here for ever. WM_QUIT is
  // dropped, so closing a window does not stop the pumping.
  for (int k = 0; k < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++k) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void DialerTest::notice() {
  if (dialHwnd_ != nullptr && IsWindow(dialHwnd_)) SendMessage(dialHwnd_, WM_TIMER, 0, 0);
}

void DialerTest::tick() {
  if (dialHwnd_ != nullptr && IsWindow(dialHwnd_)) SendMessage(dialHwnd_, WM_TIMER, 0, 0);
  pumpQueued();
}

// done() is tested before each step, so a condition that already holds costs no notice. Waiting
// for the modem is not counted: with maxTicks 2 the dialler gets two notices, done() is tested
// once more, and only then is false returned. If the dialler's window has gone, done() alone
// decides.
bool DialerTest::drive(const std::function<bool()>& done, int maxTicks) {
  int ticks = 0;
  while (!done()) {
    DialerWindow* d = live();
    if (d == nullptr) return done();
    if (d->waitMode() != DIAL_WAIT_NONE) {
      const bool answered = pumpUntil(
          [&] {
            // Looked up afresh on each pass, since the messages being pumped may destroy the
            // dialler.
            DialerWindow* now = live();
            return done() || now == nullptr || now->waitMode() == DIAL_WAIT_NONE;
          },
          20000);
      if (!answered) return false;
      continue;
    }
    if (ticks++ >= maxTicks) return false;
    tick();
  }
  return true;
}

void DialerTest::saveImage(const std::string& name) {
  const char* dir = getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr || dialHwnd_ == nullptr || !IsWindow(dialHwnd_)) return;
  InvalidateRect(dialHwnd_, nullptr, TRUE);
  UpdateWindow(dialHwnd_);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." + name + ".png";
  EXPECT_TRUE(SaveWindowImage(dialHwnd_, path)) << path;
}

std::vector<std::string> DialerTest::modemCommands() const {
  return modem_ != nullptr ? modem_->commands() : std::vector<std::string>{};
}

}  // namespace dialtest
