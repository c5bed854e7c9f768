// Drawing requests of the model, held back until the flush: changed cells
// and rows collect as one pixel range per row, and scrolls of one row range
// add up to a single move of the window image.  So a burst of received
// text costs one scroll and one paint of what changed, however many lines
// it brought.
#include <algorithm>

#include "terminal/pane_window.h"

void ScreenPaneWindow::markRow(int row, int fromX, int toX, bool erase) {
  if (row < 0 || row >= static_cast<int>(dirtyRows_.size())) return;
  RowDirty& d = dirtyRows_[static_cast<size_t>(row)];
  if (erase) {
    d.erase = true;
  } else if (d.from >= d.to) {
    d.from = fromX;
    d.to = toX;
  } else {
    d.from = std::min(d.from, fromX);
    d.to = std::max(d.to, toX);
  }
  anyDirty_ = true;
}

void ScreenPaneWindow::invalidateCells(int row, int fromColumn, int toColumn, bool erase) {
  markRow(row, edgeSpace() + fromColumn * cellWidth_, edgeSpace() + toColumn * cellWidth_, erase);
}

void ScreenPaneWindow::invalidateRows(int firstRow, int lastRow) {
  for (int r = firstRow; r <= lastRow; ++r) markRow(r, 0, 0, true);
}

void ScreenPaneWindow::scrollRows(int firstRow, int lastRow, int lines) {
  if (scrollLines_ != 0 && (firstRow != scrollFirst_ || lastRow != scrollLast_)) {
    // Another range: the rows of the one held back are painted again
    // instead of moved, so the image moves at most once per flush.
    invalidateRows(scrollFirst_, scrollLast_);
    scrollLines_ = 0;
  }
  const int count = lastRow - firstRow + 1;
  // The rows' pending ranges move with their rows; the rows that come into
  // view are repainted whole.
  if (lines >= count || -lines >= count) {
    invalidateRows(firstRow, lastRow);
  } else if (lines > 0) {
    for (int r = firstRow; r <= lastRow; ++r) {
      dirtyRows_[static_cast<size_t>(r)] =
          r + lines <= lastRow ? dirtyRows_[static_cast<size_t>(r + lines)] : RowDirty{0, 0, true};
    }
  } else {
    for (int r = lastRow; r >= firstRow; --r) {
      dirtyRows_[static_cast<size_t>(r)] =
          r + lines >= firstRow ? dirtyRows_[static_cast<size_t>(r + lines)] : RowDirty{0, 0, true};
    }
  }
  anyDirty_ = true;
  scrollFirst_ = firstRow;
  scrollLast_ = lastRow;
  scrollLines_ += lines;
  // Once the whole range is to be repainted, its image need not move.
  if (scrollLines_ >= count || -scrollLines_ >= count) {
    scrollLines_ = 0;
    invalidateRows(firstRow, lastRow);
  }
}

// The model draws at its own updates; the window draws at the flush.
void ScreenPaneWindow::updateWindow() {}

void ScreenPaneWindow::applyDeferred() {
  HWND hwnd = window();
  if (scrollLines_ != 0) {
    // Rows that are all to be repainted need not move.
    bool anyKept = false;
    for (int r = scrollFirst_; r <= scrollLast_ && !anyKept; ++r) {
      anyKept = !dirtyRows_[static_cast<size_t>(r)].erase;
    }
    if (anyKept) {
      const RECT area = rowsRect(scrollFirst_, scrollLast_);
      ScrollWindow(hwnd, 0, -scrollLines_ * lineHeight_, &area, &area);
    }
    scrollLines_ = 0;
  }
  if (!anyDirty_) return;
  anyDirty_ = false;
  const int rows = static_cast<int>(dirtyRows_.size());
  RECT client;
  GetClientRect(hwnd, &client);
  for (int r = 0; r < rows; ++r) {
    RowDirty& d = dirtyRows_[static_cast<size_t>(r)];
    if (!d.erase && d.from >= d.to) continue;
    RECT rect = rowsRect(r, r);
    // The strip below the last row belongs to it.
    if (r == rows - 1) rect.bottom = std::max(rect.bottom, client.bottom);
    if (!d.erase) {
      rect.left = d.from;
      rect.right = d.to;
    }
    InvalidateRect(hwnd, &rect, d.erase ? TRUE : FALSE);
    d = RowDirty{};
  }
}

void ScreenPaneWindow::flushDrawing() {
  applyDeferred();
  UpdateWindow(window());
}

namespace {

// About sixty frames a second.
UINT frameInterval = 16;

}  // namespace

void ScreenPaneWindow::setFrameInterval(UINT milliseconds) { frameInterval = milliseconds; }

void ScreenPaneWindow::paintSoon() {
  const DWORD now = GetTickCount();
  const DWORD since = now - lastPaint_;
  if (frameInterval == 0 || !painted_ || since >= frameInterval) {
    if (paintTimer_) {
      KillTimer(window(), kFrameTimer);
      paintTimer_ = false;
    }
    flushDrawing();
    lastPaint_ = now;
    painted_ = true;
  } else if (!paintTimer_) {
    paintTimer_ = SetTimer(window(), kFrameTimer, frameInterval - since, nullptr) != 0;
    // Without a timer the flush draws at once.
    if (!paintTimer_) flushDrawing();
  }
}

void ScreenPaneWindow::onFrameTimer() {
  KillTimer(window(), kFrameTimer);
  paintTimer_ = false;
  flushDrawing();
  lastPaint_ = GetTickCount();
  painted_ = true;
}

void ScreenPaneWindow::repaintAll() {
  invalidateRows(0, screen_.rowCount() - 1);
  flushDrawing();
}
