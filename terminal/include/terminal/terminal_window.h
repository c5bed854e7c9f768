// The terminal window of one session: a top-level window that owns one
// port of the communication core (sessions 1..serialPortCount are serial
// ports, the rest network slots), the panes that show and feed it, and the
// session's state.  Received bytes pass the code converter, the receive
// translation, the escape decoder and the auto-start detectors on their way
// to the screen pane; typed characters go out through the send path.
//
// Panes that come with later work (dialler, backlog, macro engine,
// command-icon bar, line editor, cancel selector, transfer window, string
// box; terminal/panes.h) and the services of terminal/services.h stay null
// until that work fills them in; every step that would use them is skipped.
#pragma once

#include <cstdint>
#include <ctime>

#include "codeconv.h"
#include "core.h"
#include "escape.h"
#include "shell/framework.h"
#include "shell/port_settings.h"
#include "terminal/panes.h"
#include "terminal/services.h"
#include "win.h"

class ScreenPane;
class ScreenPaneWindow;
class ReceivePath;
class TerminalReceiver;
class TerminalSender;
struct BacklogPane;
struct CaptureLog;
struct CommandIconBar;
struct DialerPane;
struct LineEditor;
class LineHistory;
struct MacroEngine;
struct SessionPrograms;
struct StringBox;
struct TransferWindow;

// One login script: a small program that waits for patterns in the
// received text and sends replies.
struct LoginScript {
  int32_t active;
  int32_t oneShot;        // otherwise repeating
  int32_t position;       // index of the next character of text
  int32_t patternStart;   // index of the first character of the pattern
  int32_t matchedLength;  // length of the last matched pattern
  int32_t state;          // kScriptSending, kScriptWaiting
  char text[128];
};
inline constexpr int kScriptSlots = 5;
inline constexpr int32_t kScriptSending = 1;
inline constexpr int32_t kScriptWaiting = 2;
inline constexpr int kRecentNames = 10;
inline constexpr int kRecentNameBytes = 257;

// The abstract base: the login scripts and the received file-name catcher,
// both fed with every displayed byte, and what they need of the window.
class TerminalSession : public VQLWindow {
 public:
  TerminalSession();
  int onCreated() override;  // empties the recent file names; 0

  // Sends one character to the line (converter, local echo, send queue).
  virtual void sendChar(BYTE c) = 0;
  // A one-shot script has ended.
  virtual void onLoginDone() = 0;
  virtual void sendUserId() = 0;
  virtual void sendPassword() = 0;
  virtual int runMacro(LPCSTR path) = 0;
  // A $ letter in a script: how many further characters it used.
  virtual int scriptEscape(char letter, LPCSTR rest, int matchedLength) = 0;

  // Login scripts.  addScript: 0 when all slots are taken, else 1 (an
  // empty text adds nothing); texts are cut to 127 characters.
  int addScript(LPCSTR text, int oneShot);
  // One received byte for every waiting script.  Most bytes cannot move
  // any script: they are let through at a glance.
  void matchScripts(BYTE b) {
    if (matchAll_ || matchFilter_[b]) matchEachScript(b);
  }
  // Lets every sending script send.
  void runScripts();
  // A script is ready to send (runScripts has something to do).
  bool scriptsReady() const { return ready_; }
  // Flags for the bytes that may move a script (and so make it ready):
  // none while no script waits, every byte while one is part-way through
  // its pattern or ready.  Valid until the scripts next change.
  const BYTE* scriptWatch() const;
  void clearScripts();
  void suspendScripts();
  void resumeScripts();
  void cancelLoginScripts();
  int loginScriptActive() const;

  // The received file-name catcher: one received byte (most only join
  // the run of printable bytes).
  void feedRecentName(BYTE b) {
    if (b > 0x20 && accumulatorLength < kRecentNameBytes - 2) {
      accumulator[accumulatorLength++] = static_cast<char>(b);
      return;
    }
    endRecentNameRun(b);
  }
  int recentNameCount() const { return nameCount; }
  // Entry n counted from the oldest into a kRecentNameBytes buffer.
  void recentName(int n, LPSTR buffer) const;
  void newestRecentName(LPSTR buffer) const;
  void clearRecentNames() { nameCount = 0; }

  // The clock of the script pause, in seconds (time(); tests put another
  // in).
  static time_t (*scriptClock)();

  int32_t scriptsActive = 0;
  LoginScript scripts[kScriptSlots]{};
  int32_t scriptsSuspended = 0;

 protected:
  // The script pause: serves messages until the clock's second has
  // changed (at most a second).
  virtual void scriptPause();
  // The login scripts as the window's service.
  LoginScripts* scriptService() { return &service_; }

  char accumulator[kRecentNameBytes] = "";
  int32_t accumulatorLength = 0;
  char names[kRecentNames][kRecentNameBytes]{};
  int32_t nameCount = 0;
  int32_t writeIndex = 0;

 private:
  struct Service final : LoginScripts {
    explicit Service(TerminalSession* s) : session(s) {}
    void addScript(LPCSTR text, bool oneShot) override;
    void runScripts() override { session->runScripts(); }
    void clearScripts() override { session->clearScripts(); }
    void cancelLoginScripts() override { session->cancelLoginScripts(); }
    bool loginScriptActive() override { return session->loginScriptActive() != 0; }
    void resumeScripts() override { session->resumeScripts(); }
    void suspendScripts() override { session->suspendScripts(); }
    void newestFileName(LPSTR buffer, int size) override;
    void clearFileNames() override { session->clearRecentNames(); }
    TerminalSession* session;
  };

  void runScript(LoginScript& script, bool* loginDone);
  void matchEachScript(BYTE b);
  // The glance of matchScripts and scriptsReady, made again whenever a
  // script changes state.
  void refreshScriptState();
  bool skipped(const LoginScript& script) const {
    return script.oneShot == 0 && scriptsSuspended != 0;
  }
  void endRecentNameRun(BYTE b);
  void scanRecentName();

  Service service_{this};
  bool scriptsRunning_ = false;
  bool scriptsRunAgain_ = false;
  bool loginFinished_ = false;
  bool ready_ = false;
  bool matchAll_ = false;
  bool matchAny_ = false;  // some byte passes matchFilter_
  uint8_t matchFilter_[256]{};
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
  void onLoginDone() override;
  void sendUserId() override;
  void sendPassword() override;
  int scriptEscape(char letter, LPCSTR rest, int matchedLength) override;
  int runMacro(LPCSTR path) override { return runMacro(path, nullptr); }
  // Runs a macro file or a named macro with its arguments through the
  // macro engine (0 while there is none).
  int runMacro(LPCSTR fileName, LPCSTR nameAndArguments);
  // A file dropped on the window, by the extension table: 0 for an empty
  // path, else 1.
  int openDroppedFile(LPCSTR path);
  // The terminal's own popup menu: send a break, hang up, paste.
  static HMENU terminalPopupMenu();

  // Receive path.
  int applyPortSettings(const PortSettings* record, int restoreOnFailure);
  void pollReceive();
  int receiveAndDispatch();
  // The converter, decoder and detector states with the receive
  // translation; the converter state is the send path's as well.
  ReceivePath& receivePath() const;
  // The screen line count the session's connection entry fixes (0 when
  // it fixes none or there is no entry).
  int32_t fixedLines() const;
  // The session's connection record (null while there are none).
  NetEntry* sessionRecord() const;
  // Sizes the window so that its terminal area holds exactly the entry's
  // fixed line count plus one text line, remembering the rectangle to go
  // back to; non-zero when the entry fixes a line count.
  int fitWindowToEntry();
  void widenToColumns();

  // Session state, dialling, transfers and activities.
  void goOnline();
  void goOffline();
  // 1 when a dialler runs on the request (it then owns it), else 0.
  int dialEntry(DialRequest* request);
  // command is CMD_DOWNLOAD_FIRST + p (CMD_UPLOAD_FIRST + p); the
  // transfer's result, 0 when no transfer window could be had.
  int startDownload(UINT command, LPCSTR fileName, int autoStart);
  int startUpload(UINT command, LPCSTR fileName, int autoStart);
  // The ACTIVITY_ bits of what runs now; *count the number of them.
  uint16_t activityBits(int* count = nullptr);
  void refreshActivity();
  // 1 when it cancelled something, showed the popup or opened the cancel
  // selector; 0 when nothing runs or the selector is already open.
  int chooseCancel(int popupAllowed);
  void cancelActivity(uint16_t bit);
  // The cancel popup's menu: one item per running activity (bits), in
  // the table's order; the caller destroys it.
  static HMENU cancelMenu(uint16_t bits);

  // Typing: the line editor when one is open, else the line.
  void typeChar(BYTE c);

  // Keys: the command key k (0..KEY_COUNT-1) runs, with its lParam in
  // *lParam, or CMD_NONE when the key has been dealt with (typed, prefix).
  UINT translateKeyCommand(int k, LPARAM* lParam);
  // The commands of keys, command icons and menus: true when the id is one
  // of them, with its result in *result.
  bool runUserCommand(UINT command, LPARAM lParam, LRESULT* result);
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
  int32_t receiveGuard = 0, scrollGuard = 0, settingsGuard = 0;
  int32_t pumpNesting = 0;
  // While "edit and send" waits for the editor, a close is held until the
  // editor has ended (posting it again would turn the wait into a spin).
  bool waitingForEditor = false;
  bool closeAfterEditor = false;
  int32_t receivePaused = 0;
  int32_t clickTaken = 0;
  int32_t topReserve = 0, bottomReserve = 0;
  int32_t fitted = 0;
  bool widening_ = false;  // widenToColumns is sizing the new window
  int32_t savedRect[4] = {0, 0, 0, 0};
  HWND focusChild = nullptr;
  ScreenPaneWindow* screenPane = nullptr;  // deletes itself with its window
  DialerPane* dialerWindow = nullptr;
  BacklogPane* backlogPane = nullptr;
  MacroEngine* macroEngine = nullptr;
  TransferWindow* transferWindow = nullptr;
  CommandIconBar* smartIconBar = nullptr;
  LineEditor* lineEditorWindow = nullptr;
  LineHistory* lineHistory = nullptr;  // owned; deleted at WM_CLOSE
  CancelSelector* cancelSelector = nullptr;
  StringBox* stringBox = nullptr;
  LoginScripts* loginScripts = scriptService();
  CaptureLog* captureLog = nullptr;
  // Posted by the capture log's writer thread; handed to captureLog.
  static constexpr UINT kCaptureLogNotice = WM_APP + 0x4C;
  SessionPrograms* programs = nullptr;
  int32_t localEcho = 0, crDelay = 0, downloadProtocol = 0, uploadProtocol = 0;
  int32_t carrier = 0, online = 0, connectTime = 0;
  int32_t logFill = 0;
  HGLOBAL logBuffer = nullptr;
  char logName[260] = "";
  char searchText[41] = "";
  int32_t prefixPending = 0, applicationCursorKeys = 0;
  ActivityFlags activity{};
  TerminalSender* sender = nullptr;  // the SendQueue and the send path
  TerminalReceiver* receiver;        // the receive path, from construction on
  int32_t spareValue = 0;

 private:
  friend class TerminalReceiver;

  int openPort();
  void fillSessionMenu();
  void fillTitle(LPSTR title, int size) const;
  void layoutChildren();
  // A request of the vertical scroll bar (SB_*) to the backlog pane.
  void scrollBacklog(int request);
  void closeWindow();
  LRESULT answerEscape(UINT id, LPARAM lParam);
  // The requests of terminal_requests.cpp: true when `command` is one of
  // them, its result in *result.
  bool runSessionCommand(UINT command, LPARAM lParam, LRESULT* result);
  LRESULT answerCancel(UINT command);
  LRESULT answerTransfer(UINT command, LPARAM lParam);
  LRESULT answerEntryText(UINT command, LPARAM lParam);
  void cancelDial(bool resetPort);
  void showCancelPopup(uint16_t bits);
  void onRightButton(UINT message);
  void showTerminalPopup();
  int runTransfer(bool download, UINT command, LPCSTR fileName, int autoStart);
  LRESULT answerLayout(UINT id, LPARAM lParam);
  void answerDeviceStatus(LPARAM lParam);
  void onCarrierLoss();
  void stopCaptureLog();
  void startTransfer(UINT command);
  void freeBlocks();
  LRESULT runKey(UINT id);
  void typeKeyCharacters(LPARAM characters, bool second);
  bool runBacklogCommand(UINT command, LPARAM lParam);
  bool runSettingsDialog(UINT command);
  void searchBacklogWithInput(bool forward);
  void showRecentNameMenu();
  void repeatBacklogStep(bool down);
  bool runFontCommand(UINT command);
  bool runColourCommand(UINT command);
  void tellScreenPane(UINT command);
  void afterScreenFontChange(bool viewFont);
  void showAbout();
  void scriptPause() override;

  // The capture log the window made (and deletes); captureLog is it
  // unless another was put in.
  CaptureLog* ownCaptureLog_ = nullptr;
  bool counted_ = false;
  SessionPrograms* ownPrograms_ = nullptr;  // what paneMakers.programs made
  StringBox* ownStringBox_ = nullptr;       // what paneMakers.stringBox made
  bool created_ = false;
  // The pump gave way to the user with bytes still waiting: the next tick
  // reads on, since the core's notice comes only for new bytes.
  bool receiveYielded_ = false;
  UINT lastTransfer_ = 0;
  // A close came while a transfer ran: the transfer was cancelled and the
  // window closes when it has returned.
  bool closeAfterTransfer_ = false;
  // A close came during a script pause: it is posted again after it.
  bool pausing_ = false;
  bool closeAfterPause_ = false;
};

// The program's window count and the session a test may reach.
TerminalWindow* terminalWindowOf(HWND window);

// Whether a key or a command icon may carry the command: the commands of
// keys, icons and menus, none of whose lParam is a pointer, a buffer or a
// record.
bool keyMayCarry(UINT command);
