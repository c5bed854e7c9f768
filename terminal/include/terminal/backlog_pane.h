// The backlog pane's window: a child of the terminal window lying over the
// top of its terminal rectangle that shows the newest lines of the
// session's line ring.  Hidden until the first show or scroll; its
// position is shown on the terminal window's vertical scroll bar.  At
// creation it starts loading the session's backlog file into the ring; at
// its end it saves the newest lines there again.  Text is selected with
// the mouse or, in keyboard mode, with a caret, and then sent to the host
// through the terminal window, copied or saved; the pane also searches.  The object deletes itself
// when its window is destroyed (WM_NCDESTROY); the terminal window only
// keeps the pointer.  A drag bar along its bottom edge sets its height;
// up to five backlog windows (BacklogWindow, backlog_window.h) show the
// same ring apart from the terminal window and close with the pane.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/framework.h"
#include "terminal/backlog_loader.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_scroll.h"
#include "terminal/panes.h"
#include "win.h"

// The pane window's control id in the terminal window.
inline constexpr int BACKLOG_PANE_ID = 259;
// Backlog windows a session may have open at once.
inline constexpr int kBacklogWindowLimit = 5;

class BacklogDragBar;
class BacklogWindow;

// A selection of the backlog: one line (startLine == endLine, the bytes of
// columns [startCol, endCol)) or whole lines (startLine < endLine, the
// lines [startLine, endLine)).  Columns are byte positions; a double-byte
// character counts two.  The anchor is the character where it began.
struct BacklogSelection {
  bool mouse = false;     // made with the mouse
  bool keyboard = false;  // made with the keyboard caret
  int startLine = 0, startCol = 0, endCol = 0, endLine = 0;
  int anchorStartCol = 0, anchorEndCol = 0, anchorLine = 0;
  bool exists() const { return mouse || keyboard; }
  bool oneLine() const { return startLine == endLine; }
};

class BacklogPaneWindow : public VQLWindow, public BacklogPane, private BacklogRingListener {
 public:
  // Creates the pane, hidden, over the top of the terminal window's
  // terminal rectangle (CMD_GET_TERMINAL_RECT) for session 1-9;
  // viewMetrics are the view font's (kept alive by the caller), cursor
  // tells where the screen's cursor is.  Starts loading the session's
  // backlog file.  Null when the ring's line buffer or the window cannot
  // be made.
  // searchText (41 bytes, the terminal window's) is where the backlog
  // windows' search prompts keep their text; null: the pane's own.
  static BacklogPaneWindow* createBacklogPane(HWND terminal, int session,
                                              const TEXTMETRIC* viewMetrics,
                                              std::function<BacklogScroll::Cursor()> cursor,
                                              char* searchText = nullptr);

  // BacklogPane
  bool isShown() override { return scroll_.shown(); }
  void showPane() override { showPane(true); }
  void hidePane() override;
  void setRecording(bool on) override { ring_.setRecording(on); }
  void putBytes(const BYTE* bytes, int count) override;
  int scrollLineUp() override;
  int scrollLineDown() override;
  void scrollPageUp() override;
  void scrollPageDown() override;
  int scrollToTop() override;
  int scrollToBottom() override;
  void scrollToLine(int index) override;
  void growPane() override;
  void shrinkPane() override;
  void reloadBacklog(LPCSTR path) override;
  void relayoutPane() override;
  void applyViewSpacing() override;
  void refreshBacklogPalette() override;
  void freezePaneSize() override;
  void restorePaneSize() override;
  bool searchRunning() override { return searching_; }
  int hasSelection() override { return selection_.exists() ? 1 : 0; }
  LRESULT paneCommand(UINT id, LPARAM lParam) override;
  void enterKeyboardMode() override;
  int editQuoteHeader() override;
  void searchBacklog(LPCSTR text, int forward) override;
  // A backlog window on the ring, placed at this view's top line when
  // this view is shown, else at the end of the text; none when the ring
  // is empty, the session has five or the window cannot be made.
  void openBacklogWindow() override;
  void applyBacklogSpacing() override;
  void repaintBacklogWindows() override;

  // The backlog windows open on this pane's ring, oldest first (empty in
  // a backlog window).
  const std::vector<BacklogWindow*>& backlogWindows() const { return windows_; }
  BacklogDragBar* dragBar() const { return dragBar_; }

  // The selected text (withHeader: the quote header before every line;
  // crlf: CR LF between lines, else CR) in a fixed global block the
  // caller frees, NUL-terminated; null without a selection or memory.
  HGLOBAL buildSelectionText(bool withHeader, bool crlf) const;
  const BacklogSelection& selection() const { return selection_; }
  bool keyboardMode() const { return keyboardMode_; }
  int caretColumn() const { return caretColumn_; }
  int caretRow() const { return caretRow_; }
  const char* quoteHeader() const { return quoteHeader_; }

  // 1 when it was hidden and is shown now.
  int showPane(bool force);

  HWND hwnd() const { return window(); }
  const BacklogRing& ring() const { return ring_; }
  int topIndex() const { return scroll_.top(); }
  int lineHeight() const;
  int cellWidth() const;
  // The backlog file this pane loads at creation and saves at its end.
  const std::string& backlogPath() const { return backlogPath_; }
  // Waits for a running load to end (its lines then all stand in the
  // ring).
  void finishLoading() { loader_.finish(); }

 protected:
  // A backlog window's view on the pane's ring.
  explicit BacklogPaneWindow(BacklogPaneWindow* pane);
  ~BacklogPaneWindow() override;

 private:
  friend class BacklogWindow;
  BacklogPaneWindow(int session, const TEXTMETRIC* viewMetrics,
                    std::function<BacklogScroll::Cursor()> cursor);

  int onCreated() override;
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onEraseBackground(HDC dc) override;
  void onPaint(HDC dc) override;
  int onWindowPosChanged() override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // BacklogRingListener (on the loader's thread while a file loads).
  void onLinesDropped(int count) override;
  void onLineAdded() override;

  void linesDropped(int count);
  // Carries out what a scroll step asks of the window.
  void apply(BacklogMove move);
  void updateScrollBar();
  void fitRows();
  RECT terminalRect() const;
  // The strokes of one kind of mark on the lines of a paint, drawn at once.
  struct MarkStrokes {
    std::vector<POINT> points;
    std::vector<DWORD> counts;
  };
  // The lines' text, drawn in one call after all of them are laid out.
  struct TextLines {
    std::vector<std::string> texts;
    std::vector<POLYTEXT> items;
  };
  void paintLine(int y, std::string_view text, std::vector<int>& advances, TextLines* lines,
                 MarkStrokes* tabs, MarkStrokes* ends);
  void drawMarks(HDC dc, const MarkStrokes& marks, int colour);

  // Selection (backlog_pane_select.cpp).
  LRESULT selectionMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  bool selectionKey(UINT id);
  void paintSelection(HDC dc, int index, int y);
  // The character hit at x on line: false off the ring's lines; else its
  // first column and the following one (both the text's length past its
  // end).
  bool hitColumn(int x, int line, int* first, int* following) const;
  int lineAt(int y) const;
  void startMouseSelection(int x, int y);
  void extendSelection(int x, int y);
  void setSelection(const BacklogSelection& next);
  void invalidateSelection(const BacklogSelection& s);
  void clearSelection();
  void shiftSelection(int dropped);
  void dragScroll(bool down);
  void startKeyboardSelection();
  void endKeyboardMode();
  void placeCaret();
  void showSelectionMenu();
  void runSelectionCommand(UINT id, LPARAM lParam);
  void sendSelection(bool quoted, bool withCr);
  void copySelection(bool withHeader);
  void saveSelection();
  void hideIfEnlarged();
  // The window whose requests, keys typed and search text the view
  // uses: the terminal window.
  HWND commandTarget() const { return owner_; }
  // The window whose vertical scroll bar shows the place: the terminal
  // window for the pane, a backlog window's own.
  HWND scrollBarOwner() const { return detached_ ? window() : owner_; }
  // Pixels left of the text and added to the font height per line: the
  // view's settings in the pane, the backlog's in a backlog window.
  int edgeSpace() const;
  int lineSpace() const;
  const LOGFONT& textFont() const;
  void fitDragBar();
  // Each backlog window made to follow lines that fell out.
  void windowsLinesDropped(int count);
  void forgetWindow(BacklogWindow* window);
  void closeBacklogWindows();
  void saveBacklog();
  void followTabWidth();

  int session_;
  const TEXTMETRIC* viewMetrics_;
  BacklogRing ownRing_;
  BacklogRing& ring_;
  BacklogScroll scroll_;
  BacklogLoader loader_;
  std::string backlogPath_;
  // The file the user chose to load last (the one a failure names).
  std::string loadedPath_;
  HPALETTE palette_ = nullptr;
  DWORD guiThread_ = 0;
  bool enlarged_ = false;
  bool sizeFrozen_ = false;
  bool scrollBarPosted_ = false;  // the scroll bar's notice is on its way
  // Lines the loader thread dropped that the window has not taken yet, and
  // whether their notice is on its way: one notice for all of them.
  std::atomic<int> droppedPending_{0};
  std::atomic<bool> droppedPosted_{false};
  RECT frozenRect_{0, 0, 0, 0};
  RECT savedPaneSize_{0, 0, 0, 0};
  HACCEL accelerators_ = nullptr;

  BacklogSelection selection_;
  bool dragging_ = false;
  bool autoScrolling_ = false;
  bool keyboardMode_ = false;
  bool caretCreated_ = false;
  bool searching_ = false;
  int caretColumn_ = 0;
  int caretRow_ = 0;
  HWND previousFocusChild_ = nullptr;
  char quoteHeader_[40] = "";
  HWND owner_ = nullptr;
  bool detached_ = false;  // a backlog window
  // The pane of a backlog window (itself in the pane).
  BacklogPaneWindow* head_ = this;
  std::vector<BacklogWindow*> windows_;
  bool closingWindows_ = false;
  BacklogDragBar* dragBar_ = nullptr;
  char ownSearchText_[41] = "";
  char* searchText_ = ownSearchText_;
  // False once the object is gone: loops that handle queued messages hold
  // a copy and stop when their window went meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
