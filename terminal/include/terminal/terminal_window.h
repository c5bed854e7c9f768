// The terminal window of one session: a top-level window that owns one
// port of the communication core (sessions 1..serialPortCount are serial
// ports, the rest network slots), the panes that show and feed it, and the
// session's state.  Received bytes pass the code converter, the receive
// translation, the escape decoder and the auto-start detectors on their way
// to the screen pane; typed characters go out through the send path.
//
// Panes that come with later work (dialler, backlog, macro engine,
// command-icon bar, line editor, cancel selector, transfer window, string
// box) stay null; every step that would use them is skipped.
#pragma once

#include <cstdint>

#include "codeconv.h"
#include "core.h"
#include "escape.h"
#include "shell/framework.h"
#include "shell/port_settings.h"
#include "win.h"

class ScreenPane;
class ScreenPaneWindow;
class TerminalSender;

// The abstract base: what the login scripts and the received file-name
// catcher need of the window (their machinery comes with later work).
class TerminalSession : public VQLWindow {
 public:
  int onCreated() override;  // empties the recent file names; 0

  // Sends one character to the line (converter, local echo, send queue).
  virtual void sendChar(BYTE c) = 0;
  virtual void onLoginDone() = 0;
  virtual void sendUserId() = 0;
  virtual void sendPassword() = 0;
  virtual int runMacro(LPCSTR path) = 0;
  // A $ letter in a script: how many further characters it used.
  virtual int scriptEscape(char letter, LPCSTR rest, int matchedLength) = 0;

  int recentNameCount() const { return nameCount; }

 protected:
  int32_t nameCount = 0;
  int32_t writeIndex = 0;
};

// The five activity flags, in this order; the command-icon bar reads them.
struct ActivityFlags {
  int32_t autoLogin;  // A
  int32_t transfer;   // B
  int32_t dialling;   // D
  int32_t logging;    // L
  int32_t macro;      // M
};

class TerminalWindow : public TerminalSession {
 public:
  TerminalWindow();
  ~TerminalWindow() override;

  // Opens the window of the session: 1 created; 0 when the session already
  // has a window (it is brought to the top) or creation failed.  A window
  // whose creation failed after it existed has deleted its object on the
  // way out: *deleted then says so, and the caller must not delete it again.
  int create(int sessionIndex, int show, bool* deleted = nullptr);
  // new + create; the window, or 0 (the object is gone in either case).
  static HWND open(int sessionIndex, int show);
  int sessionIndex() const { return session; }

  // The framework's operations.
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onDropFile(LPCSTR path) override;
  int onCreated() override;
  int onWindowPosChanged() override;
  void onGetMinMaxInfo(LPMINMAXINFO info) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // The six operations of the session.
  void sendChar(BYTE c) override;
  void onLoginDone() override {}
  void sendUserId() override {}
  void sendPassword() override {}
  int runMacro(LPCSTR) override { return 0; }
  int scriptEscape(char, LPCSTR, int) override { return 0; }

  // Receive path.
  int applyPortSettings(const PortSettings* record, int restoreOnFailure);
  void pollReceive();
  int receiveAndDispatch();
  int zmodemAutoStart(BYTE d);
  // The B Plus detector for one displayed byte: 1 when it started a download.
  int bplusAutoStart(BYTE d);
  void goOffline();
  // The screen line count the session's connection entry fixes (0 when
  // it fixes none or there is no entry).
  int32_t fixedLines() const;
  // Sizes the window so that its terminal area holds exactly the entry's
  // fixed line count plus one text line, remembering the rectangle to go
  // back to; non-zero when the entry fixes a line count.
  int fitWindowToEntry();

  // Typing: the line editor when one is open, else the line.
  void typeChar(BYTE c);
  void flushSendQueue();

  // The clock of the receive pump's once-a-second look for user input
  // (GetTickCount; tests put another in).
  static DWORD (*receiveClock)();

  // The screen model of the screen pane (null while none); for the
  // session's own code and tests.
  const ScreenPane* screenModel() const;
  HWND screenWindow() const;
  // The bytes the auto-start detectors asked to start with, for tests:
  // the last transfer command (0 while none).
  UINT lastTransferRequest() const { return lastTransfer_; }

  // ---- Fields ----------------------------------------------------------------
  int32_t session = 0;
  PortRecord* port = nullptr;
  int32_t portOpen = 0;
  int32_t lineBaud = 0;
  uint8_t lineParity = 0, lineByteSize = 0, lineStopBits = 0;
  int32_t lineFlow = 0;
  EscapeState escapeState{};
  CodeConvState* codeConvState = nullptr;
  int32_t receiveGuard = 0, settingsGuard = 0;
  int32_t pumpNesting = 0;
  int32_t receivePaused = 0;
  int32_t clickTaken = 0;
  int32_t topReserve = 0, bottomReserve = 0;
  int32_t fitted = 0;
  int32_t savedRect[4] = {0, 0, 0, 0};
  HWND focusChild = nullptr;
  ScreenPaneWindow* screenPane = nullptr;  // deletes itself with its window
  void* dialerWindow = nullptr;
  void* backlogPane = nullptr;
  void* macroEngine = nullptr;
  void* transferWindow = nullptr;
  void* smartIconBar = nullptr;
  void* lineEditorWindow = nullptr;
  void* lineHistory = nullptr;
  void* cancelSelector = nullptr;
  void* stringBoxButtons[kStringBoxButtons] = {};
  int32_t localEcho = 0, crDelay = 0, downloadProtocol = 0, uploadProtocol = 0;
  int32_t bplusAuto = 0, zmodemAuto = 0;
  int32_t bplusAfterLf = 0, zmodemState = 0;
  int32_t carrier = 0, online = 0, connectTime = 0;
  int32_t logFill = 0;
  HGLOBAL logBuffer = nullptr;
  char logName[260] = "";
  char searchText[41] = "";
  int32_t prefixPending = 0, applicationCursorKeys = 0;
  ActivityFlags activity{};
  TerminalSender* sender = nullptr;  // the SendQueue and the send path
  int32_t spareValue = 0;

 private:
  int openPort();
  void fillSessionMenu();
  void fillTitle(LPSTR title, int size) const;
  void layoutChildren();
  void closeWindow();
  LRESULT answerEscape(UINT id, LPARAM lParam);
  LRESULT answerLayout(UINT id, LPARAM lParam);
  void answerDeviceStatus(LPARAM lParam);
  void onCarrierLoss();
  void stopCaptureLog();
  void startTransfer(UINT command);
  void freeBlocks();
  void dispatchReleased(BYTE d, bool* stop);

  bool counted_ = false;
  bool created_ = false;
  // The pump gave way to the user with bytes still waiting: the next tick
  // reads on, since the core's notice comes only for new bytes.
  bool receiveYielded_ = false;
  UINT lastTransfer_ = 0;
};

// The program's window count and the session a test may reach.
TerminalWindow* terminalWindowOf(HWND window);
