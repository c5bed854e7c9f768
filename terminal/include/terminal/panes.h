// The panes and windows a terminal window holds besides its screen pane:
// each is seen through the few operations the window calls on it; an
// operation a pane does not take does nothing (and answers 0).  The
// window holds one pointer per pane, null while the pane is absent; every
// step that would use an absent pane is skipped and a request to it
// answers 0.  The panes come with their own work and fill these in; the
// makers below create the ones the window opens itself.
#pragma once

#include <cstdint>

#include "win.h"

class TerminalWindow;
struct NetEntry;
struct SessionPrograms;
struct StringBox;
struct DialRequest;  // count, count not yet connected, NetEntry records

// The dialler of a connect request (it owns the request).
struct DialerPane {
  virtual ~DialerPane() = default;
  // Stops the dial: sends the window CMD_SEND_BREAK and CMD_DIALER_CLOSED
  // (which forgets the dialler) and closes.
  virtual void abort() {}
  // The window the core's connect and TAPI notices go to.
  virtual HWND dialerWindow() { return nullptr; }
  // True when `entry` is the entry of the network call the dialler is
  // starting now (asked once per call).
  virtual bool holdsEntry(const NetEntry* /*entry*/) { return false; }
  virtual void applyFont() {}
  // A received character after code conversion (the modem's answers).
  virtual void putChar(BYTE /*c*/) {}
  // The session's carrier was lost: the next unconnected entry is dialled.
  virtual void nextEntry() {}
};

// The scroll-back of the session, lying over the top of the screen.
struct BacklogPane {
  virtual ~BacklogPane() = default;
  virtual bool isShown() { return false; }
  virtual void showPane() {}
  virtual void hidePane() {}
  virtual bool searchRunning() { return false; }
  // Whether received lines are stored.
  virtual void setRecording(bool /*on*/) {}
  virtual int hasSelection() { return 0; }
  // A command for the pane's own window (KEY_ESCAPE, CMD_BACKLOG_COPY ...).
  virtual LRESULT paneCommand(UINT /*id*/, LPARAM /*lParam*/) { return 0; }
  virtual int scrollLineUp() { return 0; }
  virtual int scrollLineDown() { return 0; }
  virtual void scrollPageUp() {}
  virtual void scrollPageDown() {}
  virtual int scrollToTop() { return 0; }
  virtual int scrollToBottom() { return 0; }
  // The scroll bar's thumb.
  virtual void scrollToLine(int /*index*/) {}
  // Bytes as received from the line.
  virtual void putBytes(const BYTE* /*bytes*/, int /*count*/) {}
  // Kept and given back around the window's temporary resize.
  virtual void freezePaneSize() {}
  virtual void restorePaneSize() {}
  virtual void growPane() {}
  virtual void shrinkPane() {}
  virtual void enterKeyboardMode() {}
  // 1 when it opened its quote-header editor.
  virtual int editQuoteHeader() { return 0; }
  virtual void searchBacklog(LPCSTR /*text*/, int /*forward*/) {}
  virtual void reloadBacklog(LPCSTR /*path*/) {}
  virtual void openBacklogWindow() {}
  virtual void relayoutPane() {}
  virtual void applyViewSpacing() {}
  virtual void applyBacklogSpacing() {}
  virtual void repaintBacklogWindows() {}
  virtual void refreshBacklogPalette() {}
};

// The macro interpreter of the session.
struct MacroEngine {
  virtual ~MacroEngine() = default;
  virtual bool isRunning() { return false; }
  virtual void stop() {}
  // Holds the interpreter (a CR delay is waited out) or lets it go on.
  virtual void setHold(bool /*hold*/) {}
  // A command passed on to it (the debugger's pause, resume and close).
  virtual LRESULT onCommand(UINT /*command*/, LPARAM /*lParam*/) { return 0; }
  // Posts a command to the interpreter (the debugger's open and close).
  virtual void postCommand(UINT /*id*/, LPARAM /*lParam*/) {}
  // Loads a macro file, or the named macro with its arguments, and runs it.
  virtual int load(LPCSTR /*fileName*/, LPCSTR /*nameAndArguments*/) { return 0; }
  // A received byte after conversion and the receive translation (bytes
  // that translate to 0 are not passed).
  virtual void receivedChar(BYTE /*c*/) {}
  // The first of count (at least 1) such bytes, or more that the
  // interpreter can take at once; how many it took.  The caller looks for
  // the interpreter again before it passes the rest.
  virtual int receivedChars(const BYTE* bytes, int /*count*/) {
    receivedChar(bytes[0]);
    return 1;
  }
  // Flags for the bytes that may make the interpreter act (end a wait),
  // 256 of them, or null when any byte may.  The bytes it is handed after
  // an unflagged one find it as before; the table holds until it is next
  // handed a byte or runs.
  virtual const BYTE* wakingBytes() { return nullptr; }
  // False while no received byte can matter to it (no macro runs, or it
  // waits for nothing and keeps no bytes for later): the receive path
  // then leaves it out until the next read or hand-out.
  virtual bool takesBytes() { return true; }
  // Takes the bytes up to the first that would end its wait, that one
  // left (it comes through receivedChars); how many it took, count when
  // none would.  -1, having taken none, when it cannot tell.
  virtual int takeQuietBytes(const BYTE* /*bytes*/, int /*count*/) { return -1; }
  // True while a macro that gave way to the message loop goes on from a
  // message of its own: received bytes stay in the port meanwhile.
  virtual bool executing() { return false; }
};

// The status and command-icon bar.
struct CommandIconBar {
  virtual ~CommandIconBar() = default;
  // The activity letters "ABDLM" drawn again.
  virtual void drawActivity() {}
  virtual void startConnectionClock() {}
  virtual void stopConnectionClock() {}
  // CMD_ICON_DOWN or CMD_ICON_UP for the button that carries `command`.
  virtual void iconNotice(UINT /*notice*/, UINT /*command*/) {}
  virtual void destroyButtons() {}
  virtual void rebuildButtons() {}
  virtual void relayout() {}
  virtual void refreshBackground() {}
  // The rates, lamps and clock drawn again (once a second).
  virtual void tick() {}
  // Follows the terminal window's new size.
  virtual void fitToTerminal() {}
  // "rx=<rate> tx=<rate> lamps=<CD><RI><DR><CS> clock=<text>
  // activity=<letters>" into output (size bytes); its length, 0 when none.
  virtual int statusLine(LPSTR /*output*/, int /*size*/) { return 0; }
};

// The line editor of the session (docked or floating).
struct LineEditor {
  virtual ~LineEditor() = default;
  // A typed character into the edited line.
  virtual void putChar(BYTE /*c*/) {}
  // Sends the editor WM_CLOSE (the window forgets it on
  // CMD_LINE_EDITOR_CLOSED).
  virtual void close() {}
  virtual void applyFont() {}
  // Hands over the edited text as two new global blocks, the first line
  // and the rest (either may stay null); the caller frees them.
  virtual void takeText(HGLOBAL* first, HGLOBAL* rest) { *first = *rest = nullptr; }
  // A docked editor takes its place again below the terminal area (the
  // window's size or reserves changed).
  virtual void redock() {}
};

struct CancelSelector {
  virtual ~CancelSelector() = default;
  // Lays itself out again for the activities that run now.
  virtual void relayout() {}
  // Sends itself WM_CLOSE (it tells the window first).
  virtual void close() {}
};

// The window that hosts one transfer's protocol plug-in.  It closes and
// frees itself when its transfer returns.
struct TransferWindow {
  virtual ~TransferWindow() = default;
  // Runs the transfer with protocol index p (0-16 receiving, 0-12
  // sending); a null file name lets the protocol ask.  The transfer's
  // result.
  virtual int download(int /*protocol*/, LPCSTR /*fileName*/, int /*autoStart*/) { return 0; }
  virtual int upload(int /*protocol*/, LPCSTR /*fileName*/, int /*autoStart*/) { return 0; }
  virtual void cancelTransfer() {}
  // Takes the new binary font's size.
  virtual void applyFont() {}
  // Hands over the edited text as two new global blocks, the first line
  // and the rest (either may stay null); the caller frees them.
  virtual void takeText(HGLOBAL* first, HGLOBAL* rest) { *first = *rest = nullptr; }
};

// The string box: the row of buttons holding the session's texts.
struct StringBox {
  virtual ~StringBox() = default;
  virtual void sendStringBoxText(int /*n*/) {}
  // Built again after its settings changed.
  virtual void rebuild() {}
  // Laid out again after its texts changed.
  virtual void relayout() {}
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
  // The window's external programs, macro files and mail (owned by it).
  SessionPrograms* (*programs)(TerminalWindow* window) = nullptr;
  // The window's string box (owned by it).
  StringBox* (*stringBox)(TerminalWindow* window) = nullptr;
  // The window's macro engine: a child window, destroyed with it.
  MacroEngine* (*macroEngine)(TerminalWindow* window) = nullptr;
  // The status and command-icon bar over the top of the window (it
  // deletes itself with its window).
  CommandIconBar* (*commandIconBar)(TerminalWindow* window) = nullptr;
};
extern PaneMakers paneMakers;
