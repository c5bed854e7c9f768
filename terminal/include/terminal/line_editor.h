// The line editor of a session: a line (or, with Settings.LineEdit.MaxLine
// above 1, a short block of lines) composed before it goes to the host.
// A LineEditorWindow, docked at the bottom of its terminal window (id 265,
// holding its height as the terminal's bottom reserve and registered as
// its focus child) or floating over it, holds one LineEditControl: the
// EDIT class subclassed for overwrite typing that keeps double-byte
// characters whole, automatic indentation of new lines, and recall of the
// session's LineHistory.  Enter sends the text to the terminal window
// (CMD_SEND_LINE) and clears the editor.  Both objects delete themselves
// with their windows.
#pragma once

#include <cstdint>

#include "shell/framework.h"
#include "terminal/line_history.h"
#include "terminal/panes.h"
#include "win.h"

inline constexpr int kLineEditorId = 265;
inline constexpr int kLineEditControlId = 266;

class LineEditControl : public VQLControl {
 public:
  void setHistory(LineHistory* h) { history = h; }
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  void onNcDestroy() override;

  int32_t insertMode = 1;  // 0 overwrite
  int32_t recalling = 0;   // the text is a recalled history line
  int32_t historyIndex = 0;
  LineHistory* history = nullptr;

 private:
  void overwrite(BYTE c, WPARAM wParam, LPARAM lParam);
  LRESULT newLine(WPARAM wParam, LPARAM lParam);
  void showRecalled();
  HWND parentWindow() const { return GetParent(handles.window); }
  // A lead byte went in: its trail byte comes with the next WM_CHAR.
  bool trailPending_ = false;
};

class LineEditorWindow : public VQLWindow, public LineEditor {
 public:
  // Opens an editor for the terminal window's session with a fresh
  // object: the editor, or null when its window could not be made (the
  // object is then gone, deleted once, and no reserve or focus child is
  // left behind).
  static LineEditorWindow* open(LineEditorWindow* fresh, HWND terminal, int session,
                                LineHistory* history);
  // 1, or 0 when the window cannot be created (see open).
  int createLineEditor(HWND terminal, int session, LineHistory* history);

  int onCreated() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  int onWindowPosChanged() override;
  void onGetMinMaxInfo(LPMINMAXINFO info) override;
  void onNcDestroy() override;

  // LineEditor: what the terminal window asks of it.
  void putChar(BYTE c) override;
  void close() override;
  void applyFont() override;
  void takeText(HGLOBAL* first, HGLOBAL* rest) override;
  void redock() override;

  // A character typed into the edited text, with its second byte (or 0):
  // a CR does nothing in a one-line editor.
  void lineEditorPutChar(BYTE c, BYTE second);
  void sendLineEditorText();
  // The rectangle (x, y, width, height) for the current frame.
  RECT computeRect() const;
  HWND editWindow() const { return edit != nullptr ? edit->window() : nullptr; }

  int32_t port = 0;
  HWND terminal = nullptr;
  LineEditControl* edit = nullptr;
  LineHistory* history = nullptr;
  int32_t maxLines = 1;
  HFONT font = nullptr;
  HWND previousFocusChild = nullptr;
  int32_t docked = 0;

 protected:
  // The edit control's object; a test's editor may fail it.
  virtual LineEditControl* makeEditControl() { return new LineEditControl; }

 private:
  void sizeEditToClient();
  void switchFrame();
  void tellClosed();
  HBRUSH brush_ = nullptr;
  COLORREF brushColour_ = 0;
  int32_t reserved_ = 0;  // the height held as the terminal's bottom reserve
  bool told_ = false;     // the terminal window was told of the close
};

// The number of lines a line editor holds (Settings.LineEdit.MaxLine, at
// least 1).
int lineEditorMaxLines();
// The program's maker of line editors (lineEditorFactory).
LineEditor* makeLineEditor(HWND terminal, int session, LineHistory* history);
