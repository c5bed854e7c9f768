// The screen pane's model: a fixed grid of character cells in a ring of
// lines, the cursor, the scroll region and every screen command.  Bytes
// arrive one at a time through putChar (Shift-JIS pairs, control bytes shown
// as two cells); the escape decoder's screen commands arrive through
// onCommand.  Drawing goes through a ScreenView; without one (or while
// painting is off) only the cells change.
//
// Cells: one text byte and two attribute bytes per cell.  The background
// byte holds the background colour index in its low nibble (10-15: the
// extension-font rendition); the foreground byte holds the text colour index
// in its low nibble and the cell kind in its high nibble (SCREEN_KIND_*).
// A pair of cells (lead/trail or control first/second) always lies in two
// adjacent cells of one line; whatever overwrites, blanks, shifts away or
// deletes one cell of a pair turns the other into a blank plain cell.
#pragma once

#include <cstdint>

#include "terminal/screen_view.h"
#include "win.h"

// Cell kinds: the high nibble of a cell's foreground byte.
inline constexpr BYTE SCREEN_KIND_PLAIN = 0x00;
inline constexpr BYTE SCREEN_KIND_LEAD = 0x20;            // first half of a double-byte character
inline constexpr BYTE SCREEN_KIND_TRAIL = 0x10;           // second half of a double-byte character
inline constexpr BYTE SCREEN_KIND_CONTROL_FIRST = 0x80;   // first cell of a control byte
inline constexpr BYTE SCREEN_KIND_CONTROL_SECOND = 0x40;  // second cell of a control byte
inline constexpr BYTE SCREEN_KIND_MASK = 0xF0;
inline constexpr BYTE SCREEN_COLOUR_MASK = 0x0F;
// The first cell of a control byte is drawn in colour 7.
inline constexpr BYTE SCREEN_CONTROL_FOREGROUND = 0x87;
// Background nibble that markText gives (extension-font rendition).
inline constexpr BYTE SCREEN_MARK_BACKGROUND = 11;

// Widths outside this range cannot hold the line ring (a pair needs two
// cells); the pane takes the nearest width inside it.
inline constexpr int SCREEN_MIN_COLUMNS = 2;
inline constexpr int SCREEN_MAX_COLUMNS = 16383;
// Row counts are limited alike (at least 2 rows).
inline constexpr int SCREEN_MIN_ROWS = 2;
inline constexpr int SCREEN_MAX_ROWS = 16383;
// A tab width below 1 is taken as 1, above this as this.
inline constexpr int SCREEN_MAX_TAB = 255;

// The view settings the pane reads (the window copies them from the
// program's settings and again after they change).
struct ScreenSettings {
  int backspaceCls = 1;  // a backspace also blanks the cell
  int width = 80;        // cells per line, taken at creation and relayout
  int tab = 8;           // tab width
  int scroll = 1;        // 0 scroll at flush, 1 every scrollMax lines, 2 every line
  int scrollMax = 4;
};

// One line of the ring, as the record lies in the ring block: used, then
// the text bytes, then the (background, foreground) pairs.
class ScreenLine {
 public:
  ScreenLine(BYTE* record, int columns) : record_(record), columns_(columns) {}
  int used() const { return *reinterpret_cast<const int32_t*>(record_); }
  void setUsed(int n) const { *reinterpret_cast<int32_t*>(record_) = n; }
  BYTE* text() const { return record_ + sizeof(int32_t); }
  BYTE* attributes() const { return text() + columns_; }  // 2 bytes per cell
  BYTE background(int c) const { return attributes()[2 * c]; }
  BYTE foreground(int c) const { return attributes()[2 * c + 1]; }
  BYTE kind(int c) const { return foreground(c) & SCREEN_KIND_MASK; }
  void set(int c, BYTE text, BYTE background, BYTE foreground) const {
    record_[sizeof(int32_t) + c] = text;
    attributes()[2 * c] = background;
    attributes()[2 * c + 1] = foreground;
  }

 private:
  BYTE* record_;
  int columns_;
};

// A run of cells drawn in one call: same background and text colour; a lead
// cell always brings its trail cell along.
struct ScreenRun {
  int column;
  int count;
  BYTE background;  // nibble
  BYTE foreground;  // nibble
  const BYTE* text;
};

class ScreenPane {
 public:
  ScreenPane() = default;
  ~ScreenPane();
  ScreenPane(const ScreenPane&) = delete;
  ScreenPane& operator=(const ScreenPane&) = delete;

  // Sets up the cells for rows rows (clamped to SCREEN_MIN_ROWS ..
  // SCREEN_MAX_ROWS) and settings.width columns (clamped likewise).
  // 1 created, 0 out of memory.  view may be null.
  int createScreen(ScreenView* view, const ScreenSettings& settings, int rows);
  // The window's view settings changed (tab, scroll mode; the width is
  // taken at the next relayout).
  void applySettings(const ScreenSettings& settings) { settings_ = settings; }

  // One byte at the cursor.
  void putChar(BYTE c);
  // Bytes at the cursor, as putChar each.
  void putChars(const BYTE* bytes, int count);
  // Draws what is pending (scroll lines, else the dirty span) and puts the
  // caret at the cursor.
  void flushScreen();
  void setAttributes(BYTE background, BYTE foreground);
  void swapAttributes();
  // Background 0, foreground 1, and a held lead byte is dropped.
  void resetAttributes();
  // Gives the n cells before the cursor the extension-font rendition.
  void markText(int n);
  void displayOn();
  void displayOff() { paintingOn = 0; }
  // Fits the cells to view->measureRows() rows and settings.width columns;
  // relayoutTo takes the row count directly.  1 done, 0 out of memory (the
  // old cells stay).
  int relayoutScreen();
  int relayoutTo(int rows);

  // The commands of the escape decoder and the terminal window (ids of
  // escape.h and terminal/screen_commands.h); always 0.
  LRESULT onCommand(UINT id, LPARAM lParam);

  // Reading the model (window painting, tools, tests).
  int columnCount() const { return columns; }
  int rowCount() const { return lastRow + 1; }
  int column() const { return cursorColumn; }
  int row() const { return cursorRow; }
  bool regionSet() const { return regionOn != 0; }
  int scrollTop() const { return regionTop; }
  int scrollBottom() const { return regionBottom; }
  int pendingLines() const { return pendingScroll; }
  BYTE background() const { return currentBackground; }
  BYTE foreground() const { return currentForeground; }
  bool clearsOnBackspace() const { return backspaceClears != 0; }
  ScreenLine line(int row) const;
  // Calls draw(const ScreenRun&) for each run of the row's text.
  template <typename Draw>
  void forEachRun(int row, Draw draw) const;

 private:
  // Cells and ring (screen_ring.cpp).
  ScreenLine lineAt(int record) const {
    return ScreenLine(screenRing + static_cast<size_t>(record) * lineStride, columns);
  }
  int recordOfRow(int row) const { return (topLine + row) % (lastRow + 1); }
  ScreenLine cursorLineRef() const { return lineAt(cursorLine); }
  void emptyRow(int row);
  void copyRow(int fromRow, int toRow);
  bool allocateRing(int rows, int cols, BYTE*& ring, size_t& stride);
  void freeRing();
  // Cells (screen_cells.cpp).
  void writeCell(BYTE c);
  void writePair(BYTE lead, BYTE trail);
  void writeControlCell(BYTE c);
  void placePair();
  void padTo(ScreenLine line, int column);
  void dissolveSplitAt(ScreenLine line, int boundary);
  void blankCell(ScreenLine line, int c);
  void screenBackspace();
  void tabForward();
  void extendDirtySpan(int from, int to);
  void markWholeLine();
  void flushDirtySpan();
  // Cursor and scrolling (screen_cursor.cpp).
  void hideCaretIfShown();
  void placeCaret();
  void moveCaret();
  void createCaret();
  void destroyCaret();
  void repaintPending();
  void moveCursor(int column, int row);
  void cursorDown();
  void screenLineFeed();
  void flushPendingScroll();
  void flushRegionScroll(int n, int top, int bottom);
  void setScrollRegion(int top, int bottom);
  void resetScrollRegion();
  void reverseIndex();
  void saveCursor();
  void restoreCursor();
  // Editing (screen_edit.cpp).
  void clearScreen();
  void insertBlank();
  void deleteChars(int n);
  void eraseChars(int n);
  void eraseInLine(int mode);
  void eraseBelow();
  void insertLines(int n);
  void deleteLines(int n);
  void moveLines(int n, bool insert);
  // Drawing through the view, only while painting is on.
  bool drawing() const { return view_ != nullptr && paintingOn != 0; }
  void invalidateRows(int first, int last);
  void scrollImage(int first, int last, int lines);
  void updateWindow();

  ScreenView* view_ = nullptr;
  ScreenSettings settings_;

  int32_t backspaceClears = 1;
  int32_t paintingOn = 1;
  BYTE currentBackground = 0;
  BYTE currentForeground = 1;
  int32_t caretCreated = 0;
  int32_t caretHidden = 0;
  int32_t cursorColumn = 0;
  int32_t cursorRow = 0;
  int32_t savedValid = 0;
  int32_t savedColumn = 0;
  int32_t savedRow = 0;
  int32_t regionOn = 0;
  int32_t pendingScroll = 0;
  int32_t regionTop = 0;
  int32_t regionBottom = 0;
  int32_t leadPending = 0;
  BYTE leadByte = 0;
  int32_t dirtyFrom = 0;
  int32_t dirtyTo = 0;
  BYTE* screenRing = nullptr;  // lastRow + 1 records of lineStride bytes
  size_t lineStride = 0;
  int32_t topLine = 0;     // record shown on row 0
  int32_t cursorLine = 0;  // record of cursorRow
  int32_t columns = 0;
  int32_t lastRow = 0;
};

template <typename Draw>
void ScreenPane::forEachRun(int row, Draw draw) const {
  const ScreenLine l = line(row);
  const int used = l.used();
  int c = 0;
  while (c < used) {
    const int start = c;
    const BYTE bg = l.background(c) & SCREEN_COLOUR_MASK;
    const BYTE fg = l.foreground(c) & SCREEN_COLOUR_MASK;
    do {
      c += (l.kind(c) == SCREEN_KIND_LEAD && c + 1 < used) ? 2 : 1;
    } while (c < used && (l.background(c) & SCREEN_COLOUR_MASK) == bg &&
             (l.foreground(c) & SCREEN_COLOUR_MASK) == fg);
    draw(ScreenRun{start, c - start, bg, fg, l.text() + start});
  }
}
