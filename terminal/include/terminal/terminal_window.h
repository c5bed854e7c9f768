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
struct MacroEngine;
struct SessionPrograms;
struct StringBox;
struct TransferWindow;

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
  int32_t receivePaused = 0;
  int32_t clickTaken = 0;
  int32_t topReserve = 0, bottomReserve = 0;
  int32_t fitted = 0;
  int32_t savedRect[4] = {0, 0, 0, 0};
  HWND focusChild = nullptr;
  ScreenPaneWindow* screenPane = nullptr;  // deletes itself with its window
  DialerPane* dialerWindow = nullptr;
  BacklogPane* backlogPane = nullptr;
  MacroEngine* macroEngine = nullptr;
  TransferWindow* transferWindow = nullptr;
  CommandIconBar* smartIconBar = nullptr;
  LineEditor* lineEditorWindow = nullptr;
  void* lineHistory = nullptr;
  CancelSelector* cancelSelector = nullptr;
  StringBox* stringBox = nullptr;
  LoginScripts* loginScripts = nullptr;
  CaptureLog* captureLog = nullptr;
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

  bool counted_ = false;
  bool created_ = false;
  // The pump gave way to the user with bytes still waiting: the next tick
  // reads on, since the core's notice comes only for new bytes.
  bool receiveYielded_ = false;
  UINT lastTransfer_ = 0;
};

// The program's window count and the session a test may reach.
TerminalWindow* terminalWindowOf(HWND window);

// Whether a key or a command icon may carry the command: the commands of
// keys, icons and menus, none of whose lParam is a pointer, a buffer or a
// record.
bool keyMayCarry(UINT command);
