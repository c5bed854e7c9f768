// The dialler: a small popup window of a terminal window that connects the
// entries of a connect request on the window's session, over a modem with
// AT commands, through TAPI, or to a network host.  A state machine driven
// by the core's one-second timer notice, the modem's result lines and the
// core's connect and TAPI notices; it never touches the port itself, every
// line action is a WM_COMMAND to its terminal window.
#pragma once

#include <cstdint>

#include "directory/dial_request.h"
#include "shell/framework.h"
#include "terminal/panes.h"
#include "win.h"

class TerminalWindow;

// States of the machine (the state line shows text IDS_DIAL_STATE + state).
enum DialState : int32_t {
  DIAL_START = 0,           // start of an attempt
  DIAL_INIT_SENT = 1,       // initialisation sent, the modem answered
  DIAL_PAUSE = 2,           // a pause counted down by the timer
  DIAL_DIAL = 3,            // dial now
  DIAL_WAIT_RESULT = 4,     // waiting for the dial's result
  DIAL_REDIAL = 5,          // redial after the redial time
  DIAL_CONNECTED_MORE = 6,  // connected, more entries follow (minimised)
  DIAL_WAIT_HOST = 7,       // waiting for the network connection
  DIAL_HOST_CONNECTED = 8,
  DIAL_HOST_FAILED = 9,
  DIAL_TAPI_CONNECTED = 10,
  DIAL_TAPI_BUSY = 11,
  DIAL_TAPI_DONE = 12,       // connected through TAPI
  DIAL_TAPI_REFUSED = 13,    // TAPI would not dial: the dial ends here
  DIAL_TAPI_DONE_MORE = 14,  // connected through TAPI, more entries follow
};
inline constexpr int kDialStateCount = 15;

// The machine's transitions: whether it goes from one state to another.
// Any state may stay, start again (the next entry) or take a TAPI notice;
// every other change is one row of the table (dialer_states.cpp).
bool dialTransitionAllowed(int32_t from, int32_t to);
// A state's name, for traces and tests ("?" for none).
const char* dialStateName(int32_t state);

class DialerWindow;
// Told of every change of a dialler's state, the same state and a change
// the table does not hold included (null: none is told).
class DialStateWatcher {
 public:
  virtual ~DialStateWatcher() = default;
  virtual void changed(const DialerWindow& dialer, int32_t from, int32_t to) = 0;
};
extern DialStateWatcher* dialStateWatcher;

// What a wait is for.
enum DialWait : int32_t {
  DIAL_WAIT_NONE = 0,
  DIAL_WAIT_INIT = 1,     // the modem's answer to the initialisation
  DIAL_WAIT_ANSWER = 2,   // the answer to the dial command
  DIAL_WAIT_NETWORK = 3,  // the network connection
};

class DialerWindow final : public VQLWindow, public DialerPane {
 public:
  DialerWindow() = default;

  // Builds the window for `session` of `terminal`: true when it was made,
  // and then the dialler owns `request`; false (the object gone) when not,
  // and the caller keeps the request.
  static DialerWindow* create(HWND terminal, int session, DialRequest* request);

  // DialerPane
  void abort() override;
  HWND dialerWindow() override { return window(); }
  // True only for the entry of a network call the dialler is starting now
  // (once: a repeated or stale request to call is not honoured).
  bool holdsEntry(const NetEntry* entry) override;
  void applyFont() override;
  void putChar(BYTE c) override;
  void nextEntry() override;

  // The state as it stands (for the window's owners and their checks).
  int32_t state() const { return state_; }
  int32_t waitMode() const { return waitMode_; }
  int32_t countdown() const { return countdown_; }
  int32_t current() const { return current_; }
  const DialRequest* request() const { return request_; }
  // The colour of a state's text.
  static COLORREF stateColour(int state);

  // VQLWindow
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  int onWindowPosChanged() override;
  void onGetMinMaxInfo(LPMINMAXINFO info) override;
  int onEraseBackground(HDC dc) override;

 private:
  // Every change of state_ (debug builds trace it while the environment
  // variable QOR_DIAL_TRACE is set, a change the table does not hold
  // marked).
  void setState(DialState next);
  void onTimer();
  void step();
  // One pass of the state machine: true when another pass follows at once.
  bool stepOnce();
  void onModemLine();
  bool busyMatch(const char* line) const;
  void sendDialCommand(NetEntry& entry);
  void onConnected();
  void closeSelf();
  void dialerClosed();
  LRESULT command(UINT id, LPARAM lParam = 0);
  NetEntry& entry() { return request_->entries()[current_]; }
  bool networkSession() const;
  bool tapiEntry(const NetEntry& e) const;
  void measure(LONG* w, LONG* h) const;
  void invalidateLine(int line);
  void settle();
  // Keeps the object while one of its calls runs; the last to return
  // carries out a close or destruction that came meanwhile.
  struct Hold {
    explicit Hold(DialerWindow* d) : dialer(d) { ++dialer->depth_; }
    ~Hold() {
      if (--dialer->depth_ == 0) dialer->settle();
    }
    DialerWindow* dialer;
  };

  int32_t session_ = 0;
  DialRequest* request_ = nullptr;
  int32_t waitMode_ = DIAL_WAIT_NONE;
  int32_t countdown_ = 0;
  int32_t state_ = DIAL_START;
  int32_t current_ = 0;
  int32_t lineLength_ = 0;
  int32_t nextAlternative_ = 0;
  int32_t plusCounter_ = -1;
  int32_t timerOn_ = 0;
  int32_t stepBusy_ = 0;
  int32_t depth_ = 0;
  HWND terminal_ = nullptr;
  int64_t attemptStart_ = 0;
  char line_[128] = {};
  // A close or a destruction that came while step ran: done when it ends.
  bool closePending_ = false;
  bool destroyed_ = false;
  // CMD_DIALER_CLOSED goes to the terminal window once.
  bool closedSent_ = false;
  // A network call posted and not yet started by the terminal window.
  bool callPending_ = false;
  HFONT font_ = nullptr;
};

// The maker the program installs in paneMakers.dialer.
DialerPane* makeDialerPane(TerminalWindow* window, DialRequest* request);
