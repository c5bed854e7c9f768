// The cursor, the caret, the line feed with its scroll region and scroll
// modes, and the deferred scrolling of the window image.
#include <algorithm>

#include "terminal/screen_pane.h"

void ScreenPane::hideCaretIfShown() {
  if (caretCreated != 0 && caretHidden == 0) {
    if (view_ != nullptr) view_->hideCaret();
    caretHidden = 1;
  }
}

void ScreenPane::placeCaret() {
  if (caretCreated == 0 || caretHidden == 0) return;
  if (view_ != nullptr) view_->showCaret(cursorColumn, cursorRow);
  caretHidden = 0;
}

void ScreenPane::moveCaret() {
  hideCaretIfShown();
  placeCaret();
}

void ScreenPane::createCaret() {
  if (caretCreated != 0) return;
  if (view_ != nullptr) view_->createCaret();
  caretCreated = 1;
  caretHidden = 1;
  placeCaret();
}

void ScreenPane::destroyCaret() {
  if (caretCreated == 0) return;
  hideCaretIfShown();
  if (view_ != nullptr) view_->destroyCaret();
  caretCreated = 0;
}

// Pending scroll lines, else the dirty span; then the caret at the cursor.
void ScreenPane::repaintPending() {
  if (pendingScroll != 0) {
    flushPendingScroll();
  } else {
    flushDirtySpan();
  }
  dirtyFrom = dirtyTo = 0;
  moveCaret();
}

void ScreenPane::flushScreen() { repaintPending(); }

void ScreenPane::moveCursor(int column, int row) {
  row = std::clamp(row, 0, static_cast<int>(lastRow));
  column = std::clamp(column, 0, columns - 1);
  if (row != cursorRow) {
    repaintPending();
    cursorRow = row;
    cursorLine = recordOfRow(row);
  }
  cursorColumn = column;
  moveCaret();
}

// The cursor one row down; on the last row the ring turns and the new
// bottom line starts empty.
void ScreenPane::cursorDown() {
  const int next = (cursorLine + 1) % (lastRow + 1);
  if (next == topLine) {
    topLine = (topLine + 1) % (lastRow + 1);
    lineAt(next).setUsed(0);
  }
  cursorLine = next;
}

void ScreenPane::screenLineFeed() {
  if (pendingScroll == 0) flushDirtySpan();
  // The span belongs to the line being left; rows still to scroll are
  // repainted whole when the image moves.
  dirtyFrom = dirtyTo = 0;
  if (regionOn == 0) {
    cursorDown();
    if (cursorRow < lastRow) {
      ++cursorRow;
      moveCaret();
      return;
    }
    ++pendingScroll;
  } else if (cursorRow < regionBottom) {
    cursorDown();
    ++cursorRow;
    moveCaret();
    return;
  } else if (cursorRow == regionBottom) {
    for (int r = regionTop; r < regionBottom; ++r) copyRow(r + 1, r);
    emptyRow(regionBottom);
    ++pendingScroll;
  } else {
    if (cursorRow < lastRow) {
      cursorDown();
      ++cursorRow;
      moveCaret();
    }
    return;
  }
  if (settings_.scroll == 2 || (settings_.scroll == 1 && pendingScroll >= settings_.scrollMax)) {
    flushPendingScroll();
  }
}

void ScreenPane::flushPendingScroll() {
  const int n = pendingScroll;
  pendingScroll = 0;
  if (n == 0 || !drawing()) return;
  if (regionOn != 0) {
    flushRegionScroll(n, regionTop, regionBottom);
    return;
  }
  if (n < lastRow) {
    scrollImage(0, lastRow, n);
  } else {
    invalidateRows(0, lastRow);
  }
  updateWindow();
}

void ScreenPane::flushRegionScroll(int n, int top, int bottom) {
  if (n < bottom - top) {
    scrollImage(top, bottom, n);
  } else {
    invalidateRows(top, bottom);
  }
  updateWindow();
}

// A region that does not fit the rows (top below the bottom once the bottom
// is limited to the last row) is ignored, as VT100 terminals do.
void ScreenPane::setScrollRegion(int top, int bottom) {
  bottom = std::min(bottom, static_cast<int>(lastRow));
  if (top < 0 || top > bottom) return;
  // Lines already scrolled move the image of the old area.
  repaintPending();
  regionTop = top;
  regionBottom = bottom;
  regionOn = (top == 0 && bottom == lastRow) ? 0 : 1;
  moveCursor(0, 0);
}

void ScreenPane::resetScrollRegion() {
  repaintPending();
  regionOn = 0;
  regionTop = 0;
  regionBottom = lastRow;
  moveCursor(0, 0);
}

void ScreenPane::reverseIndex() {
  repaintPending();
  if (regionOn != 0 && cursorRow == regionTop) {
    for (int r = regionBottom; r > regionTop; --r) copyRow(r - 1, r);
    emptyRow(regionTop);
    if (regionTop == regionBottom) {
      invalidateRows(regionTop, regionBottom);
    } else {
      scrollImage(regionTop, regionBottom, -1);
    }
    updateWindow();
  } else if (regionOn == 0 && cursorRow == 0) {
    topLine = (topLine + lastRow) % (lastRow + 1);
    cursorLine = topLine;
    lineAt(topLine).setUsed(0);
    if (lastRow == 1) {
      invalidateRows(0, lastRow);
    } else {
      scrollImage(0, lastRow, -1);
    }
    updateWindow();
  } else {
    moveCursor(cursorColumn, cursorRow - 1);
  }
}

void ScreenPane::saveCursor() {
  savedColumn = cursorColumn;
  savedRow = cursorRow;
  savedValid = 1;
}

void ScreenPane::restoreCursor() {
  if (savedValid == 0) {
    savedColumn = 0;
    savedRow = 0;
  }
  moveCursor(savedColumn, savedRow);
  savedValid = 0;
}
