// The dialler's window: creation, the timer, the state machine, the modem's
// result lines, the core's notices and the end of the dial.
#include "directory/dialer.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core.h"
#include "shell/core_driver.h"
#include "shell/dialog_support.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/text_functions.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/terminal_window.h"
#include "win/winsock.h"

namespace {

// Runs the dial for one session: a small window takes the request's entries through set-up, modem
// initialisation, dialling and redial until a connection is made or the dial is given up. The
// one-second timer drives step, which repeats stepOnce while that answers true; waitMode_ holds
// the ticks back while an answer is due, countdown_ while a pause runs. Modem text comes in
// through putChar, network and TAPI results through onMessage. A close or destruction arriving
// inside one of these calls is only marked, and settle carries it out once the last call has
// returned.
int registeredDialer = 0;
constexpr int kClassNameBytes = 128;
constexpr int kTitleBytes = 80;
constexpr int kHostBytes = 192;
constexpr int kBusyBytes = 256;
constexpr UINT kTimerTicks = 10;  // one second of the core's base ticks
constexpr int kRedialPump = 32;
constexpr int kInitTimeoutSeconds = 8;

int64_t now() { return static_cast<int64_t>(time(nullptr)); }

// Length of a fixed text field up to its terminator.
size_t fieldLength(const char* text, size_t size) {
  // A field filled to its last byte has no terminator, so the search stops at the field's size and
  // that size is the length.
  const void* end = memchr(text, '\0', size);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
}

// A line begins with the whole of `setting` (an empty setting matches).
bool beginsWith(const char* line, const char* setting, size_t settingSize) {
  const size_t n = fieldLength(setting, settingSize);
  return strncmp(line, setting, n) == 0 && strlen(line) >= n;
}

}  // namespace

DialerPane* makeDialerPane(TerminalWindow* window, DialRequest* request) {
  if (window == nullptr) return nullptr;
  return DialerWindow::create(window->window(), window->sessionIndex(), request);
}

// Builds the dialler and its window, and answers null for a missing or empty request or a session
// outside 1 to kSessionCount. On each null return the request is still the caller's to free.
// Nothing is dialled here: the timer registered at the end leads to the first step.
DialerWindow* DialerWindow::create(HWND terminal, int session, DialRequest* request) {
  if (request == nullptr || request->count <= 0 || session < 1 || session > kSessionCount) {
    return nullptr;
  }
  auto* dialer = new DialerWindow;
  dialer->terminal_ = terminal;
  dialer->session_ = session;
  dialer->attemptStart_ = now();
  if (!dialer->placeFrom(Settings.WindowPosition.RectDial[session - 1])) {
    dialer->x = 0;
    dialer->y = 0;
  }
  dialer->measure(&dialer->width, &dialer->height);
  dialer->font_ = CreateFontIndirect(&Settings.Fonts.DialFont);
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  dialer->handles.icon = LoadIcon(library, MAKEINTRESOURCE(IDI_DIALER));
  if (dialer->handles.icon == nullptr && library != ownInstance()) {
    dialer->handles.icon = LoadIcon(ownInstance(), MAKEINTRESOURCE(IDI_DIALER));
  }
  char title[kTitleBytes] = "";
  char className[kClassNameBytes] = "";
  loadText(IDS_DIALER_TITLE, title, sizeof title);
  loadText(IDS_DIALER_CLASS, className, sizeof className);
  if (className[0] == '\0') copyBounded(className, "QORDialerWindow", sizeof className);
  // The request is not the dialler's until the window stands.
  const CreationWatch watch(dialer);
  const bool made =
      dialer->VQLWindow::create(&registeredDialer, className, IDC_ARROW, nullptr, title,
                                WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, nullptr, 0) != nullptr;
  if (!made) {
    // A window that fails during creation may already have gone through onNcDestroy, which deletes
    // the dialler; only one still alive is deleted here.
    if (!watch.gone()) {
      if (dialer->font_ != nullptr) DeleteObject(dialer->font_);
      delete dialer;
    }
    return nullptr;
  }
  dialer->request_ = request;
  HWND hwnd = dialer->window();
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  if (terminal != nullptr) SetFocus(terminal);
  SetWindowPos(hwnd, Settings.Startup.WindowTopLevel ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // timerOn_ records that a timer slot is held, so that onConnected or WM_DESTROY, whichever comes
  // first, gives it back once.
  if (coreInstance != nullptr && core.SetTimerWnd(hwnd, kTimerTicks)) dialer->timerOn_ = 1;
  return dialer;
}

// Room for thirty average characters and three text lines with margins. With the fallback font of
// 8 by 16 this gives 30 * 8 + 26 = 266 by 3 * 16 + 28 = 76.
void DialerWindow::measure(LONG* w, LONG* h) const {
  TEXTMETRIC tm{};
  if (measureFont(Settings.Fonts.DialFont, &tm) == 0 || tm.tmHeight <= 0) {
    tm.tmAveCharWidth = 8;
    tm.tmHeight = 16;
  }
  *w = 30 * tm.tmAveCharWidth + 26;
  *h = 3 * tm.tmHeight + 28;
}

LRESULT DialerWindow::command(UINT id, LPARAM lParam) {
  return sendToPortWindow(session_, id, lParam, 0);
}

// Sessions count from 1, the serial ports first. With four serial ports session 4 is serial (3 >=
// 4 fails) and session 5 is the first network one.
bool DialerWindow::networkSession() const { return session_ - 1 >= serialPortCount; }

bool DialerWindow::tapiEntry(const NetEntry& e) const { return shellLevel != 0 && e.TAPIUsed; }

void DialerWindow::invalidateLine(int line) {
  HWND hwnd = window();
  if (hwnd == nullptr) return;
  TEXTMETRIC tm{};
  if (measureFont(Settings.Fonts.DialFont, &tm) == 0 || tm.tmHeight <= 0) tm.tmHeight = 16;
  RECT client{};
  GetClientRect(hwnd, &client);
  RECT r{12, 12 + line * (tm.tmHeight + 2), client.right - 12, 0};
  r.bottom = r.top + tm.tmHeight + 2;
  InvalidateRect(hwnd, &r, TRUE);
}

void DialerWindow::dialerClosed() {
  if (closedSent_) return;
  // Set before the command is sent, so that a close reached from within it, or the later
  // WM_DESTROY, does not report the end a second time.
  closedSent_ = true;
  command(CMD_DIALER_CLOSED);
}

// The window goes (WM_CLOSE, sent); while step runs, when it ends.
void DialerWindow::closeSelf() {
  if (HWND hwnd = window()) SendMessage(hwnd, WM_CLOSE, 0, 0);
}

void DialerWindow::abort() {
  // Keeps the object alive to the end of the method: closeSelf only marks the close, and the
  // window goes when this hold is released.
  Hold hold(this);
  command(CMD_SEND_BREAK);
  dialerClosed();
  closeSelf();
}

void DialerWindow::applyFont() {
  HWND hwnd = window();
  if (hwnd == nullptr) return;
  if (font_ != nullptr) DeleteObject(font_);
  font_ = CreateFontIndirect(&Settings.Fonts.DialFont);
  LONG w = 0, h = 0;
  measure(&w, &h);
  width = w;
  height = h;
  SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Claims the posted network call for its entry, once. The pointer is compared but not read, so a
// call posted for an entry that nextEntry has since left is turned down, as is a second claim.
bool DialerWindow::holdsEntry(const NetEntry* e) {
  if (request_ == nullptr || e == nullptr || !callPending_ || e != &entry()) return false;
  callPending_ = false;
  return true;
}

// ---- Messages --------------------------------------------------------------------

LRESULT DialerWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Hold hold(this);
  switch (message) {
    case CORE_TIMER_TICK:
      onTimer();
      return 0;
    case CORE_CONNECT_RESULT:
      // Only the answer to the call this dialler waits for.
      if (waitMode_ != DIAL_WAIT_NETWORK || request_ == nullptr) return 0;
      waitMode_ = DIAL_WAIT_NONE;
      // The low word is the socket event and the high word its error code, so only a connect event
      // with error 0 counts as a connection.
      if (LOWORD(lParam) == FD_CONNECT && HIWORD(lParam) == 0) {
        command(CMD_DONE_CALL_HOST, 1);
        setState(DIAL_HOST_CONNECTED);
      } else {
        command(CMD_DONE_CALL_HOST, 0);
        setState(DIAL_HOST_FAILED);
      }
      step();
      return 0;
    case CORE_TAPI_CONNECTED:
    case CORE_TAPI_BUSY:
      if (request_ == nullptr) return 0;
      waitMode_ = DIAL_WAIT_NONE;
      // The notice also ends a pause under way: its count would otherwise
      // carry the state past the machine's last one.
      countdown_ = 0;
      setState(message == CORE_TAPI_CONNECTED ? DIAL_TAPI_CONNECTED : DIAL_TAPI_BUSY);
      step();
      return 0;
    case WM_NCHITTEST:
      // A press anywhere drags the window.
      return HTCAPTION;
    case WM_CLOSE:
      // Done once the calls under way have returned.
      closePending_ = true;
      return 0;
    case WM_DESTROY:
      // The slot is released here, while the window handle that identifies it is still valid.
      if (timerOn_) {
        timerOn_ = 0;
        if (coreInstance != nullptr) core.ResetTimerWnd(window());
      }
      dialerClosed();
      return 0;
    default:
      return defaultProc(message, wParam, lParam);
  }
}

void DialerWindow::onNcDestroy() {
  // The font goes at once, but the object and its request have to outlive any call still running
  // on them.
  if (font_ != nullptr) {
    DeleteObject(font_);
    font_ = nullptr;
  }
  if (depth_ > 0) {
    // Destroyed under a call of its own (a pump or a prompt): freed when
    // that call returns.
    destroyed_ = true;
    return;
  }
  freeDialRequest(request_);
  request_ = nullptr;
  delete this;
}

int DialerWindow::onWindowPosChanged() {
  if (placedNormally()) rememberRect(Settings.WindowPosition.RectDial[session_ - 1]);
  return 1;
}

void DialerWindow::onGetMinMaxInfo(LPMINMAXINFO info) {
  LONG w = 0, h = 0;
  measure(&w, &h);
  // Equal minimum and maximum tracking sizes keep the window at its measured size.
  info->ptMinTrackSize = {w, h};
  info->ptMaxTrackSize = {w, h};
}

// ---- Timer and steps --------------------------------------------------------------

void DialerWindow::onTimer() {
  invalidateLine(1);
  // A modem that stays silent has its entry started afresh. Times are whole seconds, so the first
  // difference to pass the limit of 8 is 9. The cleared wait and count let this same tick run the
  // new start below.
  if (waitMode_ == DIAL_WAIT_INIT && now() - attemptStart_ > kInitTimeoutSeconds) {
    countdown_ = 0;
    waitMode_ = DIAL_WAIT_NONE;
    setState(DIAL_START);
  }
  if (waitMode_ != DIAL_WAIT_NONE) return;
  if (countdown_ == 0) {
    // With no wait and no pause each tick takes a step. A pause of 3 uses three ticks to reach
    // DIAL_DIAL, and the fourth tick dials.
    step();
  } else if (--countdown_ == 0) {
    setState(DIAL_DIAL);  // the pause is over
  }
}

// Runs states until one has to wait for a tick or an answer. stepBusy_ turns away nested calls:
// the host prompt and the redial pump handle messages, and a timer tick among them would otherwise
// start a second step inside the first.
void DialerWindow::step() {
  if (stepBusy_ || request_ == nullptr) return;
  stepBusy_ = 1;
  while (stepOnce() && !closePending_ && !destroyed_) {
  }
  stepBusy_ = 0;
}

// The last of the dialler's calls has returned: a close or destruction
// that came meanwhile is done now (the object may be gone after it).
void DialerWindow::settle() {
  if (destroyed_) {
    freeDialRequest(request_);
    request_ = nullptr;
    delete this;
    return;
  }
  if (closePending_) {
    // Cleared before the window is destroyed: WM_DESTROY passes through onMessage, whose own hold
    // ends inside DestroyWindow and would find the mark still set.
    closePending_ = false;
    DestroyWindow(window());
  }
}

// Performs the current state's work and sets the next state. True means that the next state runs
// at once, false that it waits for a tick, a modem line or a notice.
bool DialerWindow::stepOnce() {
  NetEntry& e = entry();
  switch (state_) {
    case DIAL_START: {
      command(CMD_OFFLINE);
      command(CMD_RESET_PORT);
      command(CMD_SET_ENTRY_CONVERSION, reinterpret_cast<LPARAM>(&e.portSettings));
      if (sessionRecords != nullptr) sessionRecords[session_ - 1] = e;
      if (command(CMD_APPLY_ENTRY_SETTINGS, reinterpret_cast<LPARAM>(&e.portSettings)) == 0) {
        command(CMD_SEND_BREAK);
        dialerClosed();
        closeSelf();
        return false;
      }
      command(CMD_SET_CR_DELAY, 0);
      attemptStart_ = now();
      nextAlternative_ = 0;
      invalidateLine(0);
      if (networkSession()) {
        if (e.TelNo[0] == '\0') {
          char title[kTitleBytes] = "";
          loadText(IDS_DIALER_HOST_PROMPT, title, sizeof title);
          char host[kHostBytes] = "";
          const int ok = runTextInput(window(), kHostBytes - 1, host, title);
          // The prompt runs its own message loop, in which the dialler may have been closed or
          // destroyed; its window and entry are then left alone.
          if (destroyed_ || closePending_) return false;
          if (!ok || host[0] == '\0') {
            dialerClosed();
            closeSelf();
            return false;
          }
          // Stored in the request's entry, so a later start of the same entry finds the host and
          // does not ask again.
          copyBounded(e.TelNo, host, sizeof e.TelNo);
        }
        setState(DIAL_DIAL);
        invalidateLine(2);
        return false;
      }
      // A serial entry without a number has nothing to dial and counts as connected straight away.
      if (e.TelNo[0] == '\0') {
        setState(DIAL_WAIT_RESULT);
        invalidateLine(2);
        onConnected();
        return false;
      }
      if (tapiEntry(e)) {
        setState(DIAL_DIAL);
        invalidateLine(2);
        return false;
      }
      int which = e.portSettings.Initialize;
      // An initialisation choice outside the table falls back to the first string.
      if (which < 0 || which >= kModemInitCount) which = 0;
      const char* init = Settings.Modems.Init[which];
      const size_t length = fieldLength(init, sizeof Settings.Modems.Init[which]);
      if (length == 0) {
        setState(DIAL_DIAL);
        invalidateLine(2);
        return true;
      }
      for (size_t k = 0; k < length; ++k) {
        command(CMD_SEND_CHAR, static_cast<BYTE>(init[k]));
      }
      command(CMD_SEND_CR);
      // Ticks no longer step from here on. The modem's OK clears the wait and lets the next tick
      // go on from DIAL_INIT_SENT, while an error line or the timeout goes back to DIAL_START.
      waitMode_ = DIAL_WAIT_INIT;
      setState(DIAL_INIT_SENT);
      invalidateLine(2);
      return false;
    }
    case DIAL_INIT_SENT:
      setState(DIAL_PAUSE);
      countdown_ = 1;
      invalidateLine(2);
      return false;
    case DIAL_DIAL:
      if (networkSession()) {
        // Set before the message is posted, since holdsEntry honours the call only while this is
        // set.
        callPending_ = true;
        postToPortWindow(session_, CMD_CALL_HOST, reinterpret_cast<LPARAM>(&e), 0);
        setState(DIAL_WAIT_HOST);
        waitMode_ = DIAL_WAIT_NETWORK;
      } else {
        // State and wait come before the command, because sendDialCommand replaces both when TAPI
        // refuses the call.
        setState(DIAL_WAIT_RESULT);
        waitMode_ = DIAL_WAIT_ANSWER;
        sendDialCommand(e);
      }
      invalidateLine(2);
      return false;
    case DIAL_REDIAL:
      // The pause leads to DIAL_DIAL and not to DIAL_START, so the modem is not initialised again
      // and nextAlternative_ keeps its place: each redial takes the number's next alternative.
      countdown_ = Settings.Dial.RedialTime;
      setState(DIAL_PAUSE);
      invalidateLine(2);
      if (countdown_ == 0) {
        // Messages waiting now are handled (a handled message may answer
        // 0: only an empty queue ends the round early).
        MSG waiting;
        for (int k = 0; k < kRedialPump && !destroyed_ && !closePending_; ++k) {
          if (!PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE)) break;
          pumpMessage();
        }
        setState(DIAL_DIAL);
        return true;
      }
      return false;
    case DIAL_CONNECTED_MORE:
      if (!IsIconic(window())) ShowWindow(window(), SW_SHOWMINNOACTIVE);
      invalidateLine(2);
      return false;
    case DIAL_HOST_CONNECTED:
      if (session_ > serialPortCount && session_ <= kSessionCount) {
        // Network slots count from 0 after the serial ports: with four of those, session 5 uses
        // slot 0.
        networkSlots[session_ - serialPortCount - 1].busy = 1;
      }
      setState(DIAL_WAIT_RESULT);
      onConnected();
      return false;
    case DIAL_HOST_FAILED:
      setState(DIAL_REDIAL);
      return false;
    case DIAL_TAPI_CONNECTED:
      setState(DIAL_TAPI_DONE);
      onConnected();
      return false;
    case DIAL_TAPI_BUSY:
      setState(DIAL_REDIAL);
      return true;
    default:
      return false;
  }
}

// Composes and sends one dial: the modem's dial prefix (none for TAPI), one alternative of the
// number and, for DialPlus, a changing last digit. With "111|222" successive calls dial 111, 222
// and then 111 again.
void DialerWindow::sendDialCommand(NetEntry& e) {
  const bool tapi = tapiEntry(e);
  std::string text =
      tapi ? ""
           : std::string(Settings.Modems.Dial,
                         fieldLength(Settings.Modems.Dial, sizeof Settings.Modems.Dial));
  const std::string number(e.TelNo, fieldLength(e.TelNo, sizeof e.TelNo));
  // Pass over the first nextAlternative alternatives, each ending at a "|".
  size_t at = 0;
  bool reached = !number.empty();
  for (int k = 0; k < nextAlternative_ && reached; ++k) {
    const size_t bar = number.find('|', at);
    if (bar == std::string::npos) {
      reached = false;
    } else {
      at = bar + 1;
    }
  }
  // A bar at the very end leaves an empty alternative, which is passed over by starting again from
  // the first: "111|" dials 111 every time.
  if (reached && at >= number.size()) reached = false;
  if (reached) {
    ++nextAlternative_;
  } else {
    at = 0;
    nextAlternative_ = 1;
  }
  const size_t end = number.find('|', at);
  text += number.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (e.DialPlus) {
    // The counter turns through ten values. At 0 to 8 it appends 1 to 9; after the 9 it becomes
    // -1, which sends the number once without a digit and returns to 0.
    if (plusCounter_ >= 0) text += std::to_string(plusCounter_ + 1);
    if (++plusCounter_ == 9) plusCounter_ = -1;
  }
  if (tapi) {
    if (command(CMD_TAPI_DIAL, reinterpret_cast<LPARAM>(text.c_str())) == 0) {
      // TAPI would not take the call: the dial ends, its text stays shown.
      waitMode_ = DIAL_WAIT_NONE;
      setState(DIAL_TAPI_REFUSED);
    }
    return;
  }
  for (char c : text) command(CMD_SEND_CHAR, static_cast<BYTE>(c));
  command(CMD_SEND_CR);
}

// Common end of a successful attempt, whether by modem, network, TAPI or an entry without a
// number. It puts the session online and counts the entry off; the window then stays for the next
// entry if ConnectNext is set and entries remain, and otherwise closes.
void DialerWindow::onConnected() {
  NetEntry& e = entry();
  if (request_->remaining <= 1) dialerClosed();
  command(CMD_SET_CR_DELAY, e.portSettings.SendDelay);
  // Makes nextEntry pass over this entry from now on.
  e.connected = 1;
  command(CMD_LOG_START, reinterpret_cast<LPARAM>(e.Log));
  if (sessionRecords != nullptr) {
    NetEntry& record = sessionRecords[session_ - 1];
    record.prevAccess = record.LastAccess;
    record.LastAccess = static_cast<int32_t>(now());
  }
  command(CMD_ONLINE);
  --request_->remaining;
  if (request_->remaining > 0 && Settings.Dial.ConnectNext) {
    setState(state_ == DIAL_TAPI_DONE ? DIAL_TAPI_DONE_MORE : DIAL_CONNECTED_MORE);
    invalidateLine(2);
    return;
  }
  // Stopped before the close is posted, so that no further tick steps the dialler while that
  // message waits in the queue.
  if (timerOn_) {
    timerOn_ = 0;
    if (coreInstance != nullptr) core.ResetTimerWnd(window());
  }
  PostMessage(window(), WM_CLOSE, 0, 0);
}

// ---- Modem lines ------------------------------------------------------------------

void DialerWindow::putChar(BYTE c) {
  Hold hold(this);
  // Text is gathered only while an answer is due; characters at other times are dropped.
  if (waitMode_ == DIAL_WAIT_NONE || request_ == nullptr) return;
  if (c == '\r') {
    line_[lineLength_] = '\0';
    lineLength_ = 0;
    onModemLine();
    return;
  }
  if (c == '\n') return;
  line_[lineLength_++] = static_cast<char>(c);
  // One byte stays free for the terminator. A line that fills the buffer is discarded, and what
  // follows is gathered as if it began a new line.
  if (lineLength_ >= static_cast<int32_t>(sizeof line_) - 1) lineLength_ = 0;
}

bool DialerWindow::busyMatch(const char* line) const {
  for (const char* setting : {Settings.Modems.BUSY1, Settings.Modems.BUSY2}) {
    char pieces[kBusyBytes] = "";
    copyBounded(pieces, setting, sizeof pieces);
    for (char* piece = pieces;;) {
      char* bar = strchr(piece, '|');
      if (bar != nullptr) *bar = '\0';
      // Empty pieces are skipped, since a comparison of length 0 would match every line. With
      // "BUSY|VOICE" either word at the start of the line is a match.
      if (*piece != '\0' && strncmp(line, piece, strlen(piece)) == 0) return true;
      if (bar == nullptr) break;
      piece = bar + 1;
    }
  }
  return false;
}

void DialerWindow::onModemLine() {
  const char* line = line_;
  switch (waitMode_) {
    case DIAL_WAIT_INIT:
      if (beginsWith(line, Settings.Modems.OK, sizeof Settings.Modems.OK)) {
        // The state stays DIAL_INIT_SENT; the next tick takes it through a one-tick pause to
        // dialling.
        waitMode_ = DIAL_WAIT_NONE;
        countdown_ = 0;
      } else if (beginsWith(line, Settings.Modems.Error, sizeof Settings.Modems.Error)) {
        countdown_ = 0;
        waitMode_ = DIAL_WAIT_NONE;
        setState(DIAL_START);
      }
      return;
    case DIAL_WAIT_ANSWER: {
      if (beginsWith(line, Settings.Modems.CONNECT, sizeof Settings.Modems.CONNECT)) {
        waitMode_ = DIAL_WAIT_NONE;
        onConnected();
        return;
      }
      // A busy line, and the failures a modem reports instead of a
      // connection (no dial tone, no answer, an error), end the attempt.
      const bool failed = busyMatch(line) || strncmp(line, "NO DIALTONE", 11) == 0 ||
                          strncmp(line, "NO DIAL TONE", 12) == 0 ||
                          strncmp(line, "NO ANSWER", 9) == 0 ||
                          (Settings.Modems.Error[0] != '\0' &&
                           beginsWith(line, Settings.Modems.Error, sizeof Settings.Modems.Error));
      if (!failed) return;
      // The last entry outstanding is dialled again after the redial pause; with more of them left
      // the turn passes to the next one.
      if (request_->remaining == 1) {
        setState(DIAL_REDIAL);
      } else {
        nextEntry();
        if (closePending_ || destroyed_) return;
      }
      waitMode_ = DIAL_WAIT_NONE;
      countdown_ = 0;
      return;
    }
    default:
      return;
  }
}

void DialerWindow::nextEntry() {
  Hold hold(this);
  if (request_ == nullptr) return;
  const int count = request_->count;
  // Looks at the others first and comes back to the current entry last: from index 1 of 3 the
  // order is 2, 0, 1. An entry that is the only candidate is therefore started again.
  for (int k = 1; k <= count; ++k) {
    const int index = (current_ + k) % count;
    NetEntry& candidate = request_->entries()[index];
    if (candidate.connected) continue;
    const bool serialChoice = candidate.Port - 1 < serialPortCount;
    // A network entry goes on only on a network session; a serial session
    // passes over it.
    if (!serialChoice && !networkSession()) continue;
    current_ = index;
    setState(DIAL_START);
    waitMode_ = DIAL_WAIT_NONE;
    countdown_ = 0;
    callPending_ = false;
    if (HWND hwnd = window()) {
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    }
    invalidateLine(0);
    invalidateLine(2);
    return;
  }
  // No entry can be dialled on this session, so the dial ends as abort ends it.
  command(CMD_SEND_BREAK);
  dialerClosed();
  closeSelf();
}
