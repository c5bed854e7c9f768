#include "terminal/line_history.h"

#include "shell/text_functions.h"

LineHistory* LineHistory::create() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kHistorySlots * kHistoryLineBytes);
  if (block == nullptr) return nullptr;
  auto* lines = static_cast<char*>(GlobalLock(block));
  if (lines == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  return new LineHistory(block, lines);
}

LineHistory::~LineHistory() {
  GlobalUnlock(block_);
  GlobalFree(block_);
}

void LineHistory::add(LPCSTR text) {
  if (text == nullptr) return;
  // The line as it would be stored: a long line added twice is one line.
  char line[kHistoryLineBytes];
  copyBounded(line, text, sizeof line);
  // The free slot is not compared: it may still hold the line just dropped.
  for (int slot = oldest_; slot != next_; slot = next(slot)) {
    if (compareBounded(line, lineAt(slot), kHistoryLineBytes) == 0) return;
  }
  char* into = lines_ + next_ * kHistoryLineBytes;
  copyBounded(into, line, kHistoryLineBytes);
  next_ = next(next_);
  if (next_ == oldest_) {
    oldest_ = next(oldest_);
    lines_[next_ * kHistoryLineBytes] = '\0';
  }
}

int LineHistory::newest() const { return next_ == oldest_ ? -1 : previous(next_); }
int LineHistory::oldest() const { return next_ == oldest_ ? -1 : oldest_; }
LPCSTR LineHistory::lineAt(int slot) const {
  if (slot < 0 || slot >= kHistorySlots) return "";
  return lines_ + slot * kHistoryLineBytes;
}
int LineHistory::count() const { return (next_ - oldest_ + kHistorySlots) % kHistorySlots; }
