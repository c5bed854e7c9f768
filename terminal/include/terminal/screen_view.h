// What the screen model asks of the window that shows it.  The model keeps
// the cells, the cursor and the scroll bookkeeping; an implementation of
// this interface turns rows and columns into pixels, moves the window image
// and owns the caret, the palette and the sound.  Rows and columns are cell
// coordinates of the pane; row ranges include both ends.  The window side
// keeps what only drawing needs: the pane's rectangle, the advance array of
// one cell width per column, the palette, the fonts and the caret blink
// time saved while the caret exists.
#pragma once

class ScreenView {
 public:
  virtual ~ScreenView() = default;

  // Repaint the cells [fromColumn, toColumn) of one row; erase: the whole
  // row is repainted with its background first.
  virtual void invalidateCells(int row, int fromColumn, int toColumn, bool erase) = 0;
  // Repaint rows firstRow .. lastRow with their background.
  virtual void invalidateRows(int firstRow, int lastRow) = 0;
  // Move the image of rows firstRow .. lastRow up by lines rows (down when
  // lines is negative), clipped to those rows, and repaint with their
  // background the rows this exposes.
  virtual void scrollRows(int firstRow, int lastRow, int lines) = 0;
  // Draw what is invalid now.
  virtual void updateWindow() = 0;

  // The caret: created hidden, shown at a cell, hidden, destroyed.  The
  // model never shows a caret that does not exist or hides a hidden one.
  virtual void createCaret() = 0;
  virtual void destroyCaret() = 0;
  virtual void showCaret(int column, int row) = 0;
  virtual void hideCaret() = 0;

  // The bell (BEL received).
  virtual void bell() = 0;
  // The colour table changed: build the palette again.
  virtual void rebuildPalette() = 0;
  // The number of rows that fit the pane's rectangle now (for a relayout).
  virtual int measureRows() = 0;
};
