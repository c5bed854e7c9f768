// The panes and windows a terminal window works with, as the window sees
// them: one small interface each.  Each pane's own work fills its interface
// in; the window holds a pointer per pane, null while the pane is absent,
// and a command for an absent pane does nothing.
#pragma once

#include "win.h"

// The scroll-back of the session, lying over the top of the screen.
struct BacklogPane {
  virtual ~BacklogPane() = default;
  virtual int isPaneShown() = 0;
  virtual int hasSelection() = 0;
  // A command for the pane's own window (KEY_ESCAPE, CMD_BACKLOG_COPY ...).
  virtual LRESULT paneCommand(UINT id, LPARAM lParam) = 0;
  virtual int scrollLineUp() = 0;
  virtual int scrollLineDown() = 0;
  virtual void scrollPageUp() = 0;
  virtual void scrollPageDown() = 0;
  virtual int scrollToTop() = 0;
  virtual int scrollToBottom() = 0;
  virtual void growPane() = 0;
  virtual void shrinkPane() = 0;
  virtual void enterKeyboardMode() = 0;
  // 1 when it opened its quote-header editor.
  virtual int editQuoteHeader() = 0;
  virtual void searchBacklog(LPCSTR text, int forward) = 0;
  virtual void reloadBacklog(LPCSTR path) = 0;
  virtual void openBacklogWindow() = 0;
  virtual void relayoutPane() = 0;
  virtual void applyViewSpacing() = 0;
  virtual void applyBacklogSpacing() = 0;
  virtual void repaintBacklogWindows() = 0;
  virtual void refreshBacklogPalette() = 0;
};

// The line editor of the session (docked or floating).
struct LineEditor {
  virtual ~LineEditor() = default;
  // Closes the editor window (the window forgets it on CMD_LINE_EDITOR_CLOSED).
  virtual void close() = 0;
  virtual void applyFont() = 0;
};

// The status and command-icon bar.
struct CommandIconBar {
  virtual ~CommandIconBar() = default;
  virtual void relayout() = 0;
  virtual void refreshBackground() = 0;
};

// The dialler window of the session.
struct DialerPane {
  virtual ~DialerPane() = default;
  virtual void applyFont() = 0;
};

// The macro interpreter running in the session.
struct MacroEngine {
  virtual ~MacroEngine() = default;
  // Posts a command to the interpreter (the debugger's open and close).
  virtual void postCommand(UINT id, LPARAM lParam) = 0;
};

// The window of a running file transfer.
struct TransferWindow {
  virtual ~TransferWindow() = default;
  // Takes the new binary font's size.
  virtual void applyFont() = 0;
};

// The string box: the row of buttons holding the session's texts.
struct StringBox {
  virtual ~StringBox() = default;
  virtual void sendStringBoxText(int n) = 0;
  virtual void rebuild() = 0;
};
