// The screen pane's window: a child of the terminal window over its
// terminal rectangle that shows the screen model's cells.  It draws them in
// the view font with one fixed advance per cell (a double-byte character
// covers exactly two cells), in the colours of the pane's palette (made
// from ColourTable), moves the window image when the model scrolls, and
// keeps the system caret at the cursor while it has the focus.
//
// The terminal window feeds it bytes (putChar), flushes it after received
// text (flushScreen), passes the escape decoder's colours (setAttributes,
// swapAttributes) and forwards the decoder's screen commands and its own
// CMD_ commands (escCommand, or WM_COMMAND to the pane's window).  Mouse
// clicks on the pane are posted to the terminal window in the pane's
// client coordinates.  The object deletes itself when its window is
// destroyed (WM_NCDESTROY); the terminal window only keeps the pointer.
#pragma once

#include <vector>

#include "shell/framework.h"
#include "terminal/screen_pane.h"
#include "terminal/screen_view.h"
#include "win.h"

// The pane window's control id in the terminal window.
inline constexpr int SCREEN_PANE_ID = 257;

class ScreenPaneWindow final : public VQLWindow, private ScreenView {
 public:
  // Creates the pane over the terminal window's terminal rectangle (asked
  // with CMD_GET_TERMINAL_RECT), shows it and registers it with the
  // terminal window as its focus child (CMD_SET_FOCUS_CHILD).  viewMetrics
  // are the view font's metrics; they are read again at every relayout, so
  // the caller keeps them alive as long as the pane.  The pane, or none
  // when the window or its cells cannot be made.
  static ScreenPaneWindow* createScreenPane(HWND terminal, const TEXTMETRIC* viewMetrics);

  // One byte at the cursor (drawn at the next flush).
  void putChar(BYTE c) { screen_.putChar(c); }
  void putChars(const BYTE* bytes, int count) { screen_.putChars(bytes, count); }
  // Puts the caret at the cursor and draws what is pending: at once when
  // the last flush that drew lies a frame interval back, else at the end
  // of that interval (a timer of the pane's window), so a flood of text
  // costs a few paints a second however often it is flushed.
  void flushScreen();
  // The frame interval in milliseconds for every pane (0: draw at every
  // flush).
  static void setFrameInterval(UINT milliseconds);
  void setAttributes(BYTE background, BYTE foreground) {
    screen_.setAttributes(background, foreground);
  }
  void swapAttributes() { screen_.swapAttributes(); }
  // Background 0, foreground 1; a held lead byte is dropped.
  void resetAttributes() { screen_.resetAttributes(); }
  // Gives the n cells before the cursor the extension-font rendition.
  void markText(int n) { screen_.markText(n); }
  // Painting on again shows the cells as they are now; while off nothing
  // is drawn (the cells still change).
  void displayOn();
  void displayOff();
  // Fits the pane to the terminal rectangle, Settings.View.Width and the
  // view font again: 1 done, 0 out of memory (the old cells stay).
  int relayoutScreen();
  // The escape decoder's screen commands (escape.h) and the terminal
  // window's commands to the pane (screen_commands.h); always 0.
  LRESULT escCommand(UINT id, LPARAM lParam);

  int lastRow() const { return screen_.rowCount() - 1; }
  int columnCount() const { return screen_.columnCount(); }
  HWND hwnd() const { return window(); }
  // The cells, for reading.
  const ScreenPane& model() const { return screen_; }
  // Pixel geometry: cell width, line height and the left margin.
  int cellWidth() const { return cellWidth_; }
  int lineHeight() const { return lineHeight_; }
  int edgeSpace() const;

 private:
  explicit ScreenPaneWindow(const TEXTMETRIC* viewMetrics);
  ~ScreenPaneWindow() override;

  // Window operations.
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onNcDestroy() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onEraseBackground(HDC dc) override;
  int onCreated() override;
  void onPaint(HDC dc) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

  // What the model asks of its view.
  void invalidateCells(int row, int fromColumn, int toColumn, bool erase) override;
  void invalidateRows(int firstRow, int lastRow) override;
  void scrollRows(int firstRow, int lastRow, int lines) override;
  void updateWindow() override;
  void createCaret() override;
  void destroyCaret() override;
  void showCaret(int column, int row) override;
  void hideCaret() override;
  void bell() override;
  void rebuildPalette() override;
  int measureRows() override;

  // Painting (pane_paint.cpp).
  void paintScreen(HDC dc);
  void paintScreenLine(HDC dc, int row, HFONT viewFont, HFONT extensionFont);
  // Layout (pane_layout.cpp).
  void measureCells();
  void askTerminalRect(HWND terminal);
  int rowsForHeight(int height) const;
  void fillAdvances();
  RECT rowsRect(int firstRow, int lastRow) const;
  // Settings.View as the model takes it.
  ScreenSettings modelSettings() const;
  void settingsToModel();
  int caretHeight() const;
  // Drawing held back until the flush (pane_update.cpp): one pixel range
  // per row, in the rows' places after the held-back scroll of one row
  // range.
  struct RowDirty {
    int from = 0;  // pixels; empty when from >= to
    int to = 0;
    bool erase = false;  // the whole row, background first
  };
  void markRow(int row, int fromX, int toX, bool erase);
  // Gives the window what is held back (scroll, then invalidations).
  void applyDeferred();
  // ... and paints it at once.
  void flushDrawing();
  void repaintAll();
  // Draws at once or arms the frame timer (flushScreen).
  void paintSoon();
  void onFrameTimer();
  static constexpr UINT_PTR kFrameTimer = 1;
  // Shows the caret where the model last put it, unless it is shown or
  // the model hid it (showCaret and hideCaret only note what they ask).
  void applyCaret();
  void placeComposition();
  static constexpr UINT kCaretMessage = WM_APP + 1;
  struct CaretState {
    int column = 0;
    int row = 0;
    bool wanted = false;  // the model shows it
    bool shown = false;   // shown on the window
    bool posted = false;  // kCaretMessage is on its way
  };

  ScreenPane screen_;
  const TEXTMETRIC* viewMetrics_;
  HPALETTE palette_ = nullptr;
  std::vector<INT> advances_;
  int cellWidth_ = 1;
  int lineHeight_ = 1;
  bool paintingOn_ = true;
  UINT savedBlinkTime_ = 0;
  DWORD lastPaint_ = 0;
  bool paintTimer_ = false;
  bool painted_ = false;  // lastPaint_ is set
  std::vector<RowDirty> dirtyRows_;
  bool anyDirty_ = false;
  int scrollFirst_ = 0;
  int scrollLast_ = -1;
  int scrollLines_ = 0;
  CaretState caret_;
};
