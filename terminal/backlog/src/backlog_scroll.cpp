// The backlog pane's place over its ring.
#include "terminal/backlog_scroll.h"

#include "terminal/backlog_ring.h"

// Tracks which ring line stands at the top of the pane and whether the pane is shown, and answers
// each move with a BacklogMove telling what changed. Line moves, page moves and toLine go through
// show first; when that returns kShown they stop there, so the first request opens the pane
// without scrolling it. Ring indexes count from the oldest line, so linesDropped must shift top_
// when lines fall out.
BacklogScroll::BacklogScroll(const BacklogRing& ring, std::function<Cursor()> screenCursor)
    : ring_(ring), screenCursor_(std::move(screenCursor)) {}

void BacklogScroll::setRows(int wholeRows, int begunRows) {
  rows_ = wholeRows < 1 ? 1 : wholeRows;
  begunRows_ = begunRows < rows_ ? rows_ : begunRows;
}

BacklogMove BacklogScroll::show(bool force) {
  if (shown_) return BacklogMove::kNone;
  const int count = ring_.lineCount();
  // Without force, an earlier position survives hide and comes back as it was.
  if (!positioned_ || force) {
    top_ = count;
    if (count == 0) return BacklogMove::kShown;
    const Cursor cursor = screenCursor_ ? screenCursor_() : Cursor{};
    // With 100 lines and the cursor at row 10, column 5, top_ becomes 91; at column 0 it is 90.
    top_ = count - cursor.row + (cursor.column != 0 && cursor.row != 0 ? 1 : 0);
    if (top_ < 0) top_ = 0;
    positioned_ = true;
  }
  shown_ = true;
  return BacklogMove::kShown;
}

bool BacklogScroll::hide() {
  const bool was = shown_;
  shown_ = false;
  return was;
}

BacklogMove BacklogScroll::setTop(int top) {
  if (top == top_) return BacklogMove::kNone;
  top_ = top;
  return BacklogMove::kRepaint;
}

BacklogMove BacklogScroll::lineUp() {
  if (show(true) == BacklogMove::kShown) return BacklogMove::kShown;
  if (top_ <= 0) return BacklogMove::kNone;
  --top_;
  return BacklogMove::kLineUp;
}

BacklogMove BacklogScroll::lineDown() {
  if (show(false) == BacklogMove::kShown) return BacklogMove::kShown;
  if (rows_ + top_ >= ring_.lineCount()) return BacklogMove::kNone;
  ++top_;
  return BacklogMove::kLineDown;
}

BacklogMove BacklogScroll::pageUp() {
  if (show(true) == BacklogMove::kShown) return BacklogMove::kShown;
  const int top = top_ - rows_;
  return setTop(top < 0 ? 0 : top);
}

BacklogMove BacklogScroll::pageDown() {
  if (show(true) == BacklogMove::kShown) return BacklogMove::kShown;
  const int count = ring_.lineCount();
  // With 100 lines and 20 rows, top 50 goes to 70, but top 65 goes to 79.
  if (top_ + 2 * rows_ < count) return setTop(top_ + rows_);
  const int last = count - rows_ - 1;
  return last < 0 ? BacklogMove::kNone : setTop(last);
}

BacklogMove BacklogScroll::toTop() {
  if (!shown_) return BacklogMove::kNone;
  return setTop(0);
}

BacklogMove BacklogScroll::toBottom() {
  const int count = ring_.lineCount();
  if (!shown_ || count == 0) return BacklogMove::kNone;
  const int top = count - begunRows_;
  return setTop(top < 0 ? 0 : top);
}

BacklogMove BacklogScroll::toLine(int index) {
  if (show(true) == BacklogMove::kShown) return BacklogMove::kShown;
  const int count = ring_.lineCount();
  if (index >= count) index = count - 1;
  return setTop(index < 0 ? 0 : index);
}

void BacklogScroll::place(int top) {
  top_ = top < 0 ? 0 : top;
  shown_ = true;
  positioned_ = true;
}

BacklogMove BacklogScroll::linesDropped(int count) {
  if (top_ < count) {
    // The top line itself fell out.
    int top = top_ + kDropJump;
    const int last = ring_.lineCount() - 1;
    if (top > last) top = last < 0 ? 0 : last;
    top_ = top;
    return shown_ ? BacklogMove::kRepaint : BacklogMove::kNone;
  }
  top_ -= count;
  return BacklogMove::kNone;
}
