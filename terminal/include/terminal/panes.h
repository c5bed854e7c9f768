// The panes and windows a terminal window holds besides its screen pane:
// each is seen through the few operations the window calls on it.  The
// window holds one pointer per pane, null while the pane is absent; every
// step that would use an absent pane is skipped and a request to it
// answers 0.  The panes come with their own work and fill these in; the
// makers below create the ones the window opens itself.
#pragma once

#include "win.h"

class TerminalWindow;
struct NetEntry;
struct DialRequest;  // count, count not yet connected, NetEntry records

// The dialler of a connect request (it owns the request).
struct DialerPane {
  // Stops the dial: sends the window CMD_SEND_BREAK and CMD_DIALER_CLOSED
  // (which forgets the dialler) and closes.
  virtual void abort() = 0;
  // The window the core's connect and TAPI notices go to.
  virtual HWND dialerWindow() = 0;
  // True when `entry` is one of the entries of the dialler's request.
  virtual bool holdsEntry(const NetEntry* entry) = 0;

 protected:
  ~DialerPane() = default;
};

struct BacklogPane {
  virtual bool isShown() = 0;
  virtual void showPane() = 0;
  virtual void hidePane() = 0;
  virtual bool searchRunning() = 0;
  // Whether received lines are stored.
  virtual void setRecording(bool on) = 0;

 protected:
  ~BacklogPane() = default;
};

// The macro interpreter of the session.
struct MacroEngine {
  virtual bool isRunning() = 0;
  virtual void stop() = 0;
  // Holds the interpreter (a CR delay is waited out) or lets it go on.
  virtual void setHold(bool hold) = 0;
  // A command passed on to it (the debugger's pause, resume and close).
  virtual LRESULT onCommand(UINT command, LPARAM lParam) = 0;

 protected:
  ~MacroEngine() = default;
};

// The status and command-icon bar.
struct CommandIconBar {
  // The activity letters "ABDLM" drawn again.
  virtual void drawActivity() = 0;
  virtual void startConnectionClock() = 0;
  virtual void stopConnectionClock() = 0;
  // CMD_ICON_DOWN or CMD_ICON_UP for the button that carries `command`.
  virtual void iconNotice(UINT notice, UINT command) = 0;
  virtual void destroyButtons() = 0;
  virtual void rebuildButtons() = 0;

 protected:
  ~CommandIconBar() = default;
};

struct LineEditor {
  // A typed character into the edited line.
  virtual void putChar(BYTE c) = 0;
  // Sends the editor WM_CLOSE.
  virtual void close() = 0;

 protected:
  ~LineEditor() = default;
};

struct CancelSelector {
  // Lays itself out again for the activities that run now.
  virtual void relayout() = 0;
  // Sends itself WM_CLOSE (it tells the window first).
  virtual void close() = 0;

 protected:
  ~CancelSelector() = default;
};

// The window that hosts one transfer's protocol plug-in.  It closes and
// frees itself when its transfer returns.
struct TransferWindow {
  // Runs the transfer with protocol index p (0-16 receiving, 0-12
  // sending); a null file name lets the protocol ask.  The transfer's
  // result.
  virtual int download(int protocol, LPCSTR fileName, int autoStart) = 0;
  virtual int upload(int protocol, LPCSTR fileName, int autoStart) = 0;
  virtual void cancelTransfer() = 0;

 protected:
  ~TransferWindow() = default;
};

// The string box's buttons at the bottom of the window.
struct StringBox {
  // Built again after its settings changed.
  virtual void rebuild() = 0;
  // Laid out again after its texts changed.
  virtual void relayout() = 0;

 protected:
  ~StringBox() = default;
};

// Creators of the panes the window opens itself, set by the work that
// brings each pane; null while it has not come (the window then opens
// nothing).  Each returns null when its pane could not be made, having
// freed what it made.
struct PaneMakers {
  // A dialler for the window's session working through `request`.
  DialerPane* (*dialer)(TerminalWindow* window, DialRequest* request) = nullptr;
  CancelSelector* (*cancelSelector)(TerminalWindow* window) = nullptr;
  // The transfer window for the session's port; `pumpNesting` is the
  // window's count of single-message pumps.
  TransferWindow* (*transferWindow)(TerminalWindow* window, int32_t* pumpNesting) = nullptr;
};
extern PaneMakers paneMakers;
