// Clearing, erasing, inserting and deleting cells and lines.
#include <algorithm>
#include <cstring>

#include "terminal/screen_pane.h"

namespace {

// Changes cells and lines in the ring and tells the window what to redraw. Edits within the cursor
// line only widen the dirty span, which a later flush paints. Edits that move or empty several
// rows first paint what is pending, because a deferred scroll or span describes the image before
// the edit, and then scroll or invalidate the image at once. A line's used count marks where its
// text ends, so setting it to 0 empties the line without touching its cells.
constexpr BYTE kEraseBackground = 0;
constexpr BYTE kEraseForeground = 1;

}  // namespace

void ScreenPane::clearScreen() {
  for (int r = 0; r <= lastRow; ++r) lineAt(r).setUsed(0);
  topLine = 0;
  cursorLine = 0;
  dirtyFrom = dirtyTo = 0;
  pendingScroll = 0;
  cursorColumn = 0;
  cursorRow = 0;
  invalidateRows(0, lastRow);
  updateWindow();
}

void ScreenPane::insertBlank() {
  const ScreenLine line = cursorLineRef();
  // A wrap pending at the right edge inserts at the last column.
  const int c = std::min(static_cast<int>(cursorColumn), columns - 1);
  if (c >= line.used()) {
    // writeCell works at cursorColumn, so the limited column is lent to it and the old one put
    // back: inserting leaves the cursor in place.
    const int keep = cursorColumn;
    cursorColumn = c;
    writeCell(' ');
    cursorColumn = keep;
    return;
  }
  int used = line.used();
  dissolveSplitAt(line, c);
  if (used == columns) {
    // A pair over the last two columns would lose only its second cell, so it is dissolved before
    // the cut.
    dissolveSplitAt(line, columns - 1);
    --used;  // the last cell drops off
  }
  // On a full line of 10 with c = 2, used is now 9, so the 7 cells 2..8 move to 3..9.
  std::memmove(line.text() + c + 1, line.text() + c, static_cast<size_t>(used - c));
  std::memmove(line.attributes() + 2 * (c + 1), line.attributes() + 2 * c,
               2 * static_cast<size_t>(used - c));
  line.setUsed(used + 1);
  line.set(c, ' ', currentBackground, currentForeground & SCREEN_COLOUR_MASK);
  extendDirtySpan(c, used + 1);
}

void ScreenPane::deleteChars(int n) {
  const ScreenLine line = cursorLineRef();
  const int used = line.used();
  // Beyond the text there is nothing to delete; the cursor steps left by one, whatever the count.
  if (cursorColumn > used) {
    moveCursor(cursorColumn - 1, cursorRow);
    return;
  }
  const int c = cursorColumn;
  n = std::min(n, used - c);
  if (n <= 0) return;
  dissolveSplitAt(line, c);
  // Either end of the deleted range can cut a pair. For "abcdef" with c = 1 and n = 2, three cells
  // then move left and used becomes 4: "adef".
  dissolveSplitAt(line, c + n);
  std::memmove(line.text() + c, line.text() + c + n, static_cast<size_t>(used - c - n));
  std::memmove(line.attributes() + 2 * c, line.attributes() + 2 * (c + n),
               2 * static_cast<size_t>(used - c - n));
  line.setUsed(used - n);
  markWholeLine();  // the vacated cells at the end show empty
}

void ScreenPane::eraseChars(int n) {
  if (n <= 0) return;
  // A pending wrap is carried out first, as for a printed character, so the erasing starts on the
  // next line.
  if (cursorColumn >= columns) {
    cursorColumn = 0;
    screenLineFeed();
  }
  const int c = cursorColumn;
  const int count = std::min(n, columns - c);
  for (int i = 0; i < count; ++i) writeCell(' ');
  cursorColumn = c;
}

void ScreenPane::eraseInLine(int mode) {
  const ScreenLine line = cursorLineRef();
  const int used = line.used();
  switch (mode) {
    case 0: {
      const int c = cursorColumn;
      if (c >= used) return;
      dissolveSplitAt(line, c);
      for (int i = c; i < used; ++i) line.set(i, ' ', kEraseBackground, kEraseForeground);
      extendDirtySpan(c, used);
      break;
    }
    case 1: {
      const int last = std::min(static_cast<int>(cursorColumn), columns - 1);
      dissolveSplitAt(line, last + 1);
      for (int i = 0; i <= last; ++i) line.set(i, ' ', kEraseBackground, kEraseForeground);
      // The blanks up to the cursor now count as text, so a shorter line grows to include them.
      line.setUsed(std::max(used, last + 1));
      extendDirtySpan(0, last + 1);
      break;
    }
    case 2:
      line.setUsed(0);
      markWholeLine();
      break;
    default:
      break;
  }
}

void ScreenPane::eraseBelow() {
  repaintPending();
  eraseInLine(0);
  for (int r = cursorRow + 1; r <= regionBottom; ++r) emptyRow(r);
  // The span set by eraseInLine is dropped because the cursor row is invalidated whole below.
  dirtyFrom = dirtyTo = 0;
  invalidateRows(cursorRow, std::max(cursorRow, regionBottom));
  updateWindow();
}

void ScreenPane::insertLines(int n) { moveLines(n, true); }

void ScreenPane::deleteLines(int n) { moveLines(n, false); }

// Lines inserted at (or deleted from) the cursor row within the scroll
// area; the cursor keeps its place.
void ScreenPane::moveLines(int n, bool insert) {
  if (n <= 0 || cursorRow < regionTop || cursorRow > regionBottom) return;
  repaintPending();
  const int row = cursorRow;
  const int bottom = regionBottom;
  if (n > bottom - row) {  // also the cursor on the bottom row
    for (int r = row; r <= bottom; ++r) emptyRow(r);
    invalidateRows(row, bottom);
  } else if (insert) {
    // Copying runs from the bottom up so that no row is overwritten before it is read: with row 2,
    // bottom 5 and n = 2, row 3 goes to 5, then 2 to 4. Deleting runs the other way for the same
    // reason.
    for (int r = bottom; r >= row + n; --r) copyRow(r - n, r);
    for (int r = row; r < row + n; ++r) emptyRow(r);
    scrollImage(row, bottom, -n);
  } else {
    for (int r = row; r <= bottom - n; ++r) copyRow(r + n, r);
    for (int r = bottom - n + 1; r <= bottom; ++r) emptyRow(r);
    scrollImage(row, bottom, n);
  }
  updateWindow();
}
