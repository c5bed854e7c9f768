// The lines a session's line editor has sent, for recall: a ring of 64
// slots of 256 bytes in one global memory block, one slot always free, so
// at most 63 lines.  The ring is empty when next equals oldest; slot
// arithmetic is modulo 64.  A line already stored anywhere in the ring is
// not added again.
#pragma once

#include <cstdint>

#include "win.h"

inline constexpr int kHistorySlots = 64;
inline constexpr int kHistoryLineBytes = 256;  // 255 bytes and the terminator

class LineHistory {
 public:
  // A new empty history; null when its block cannot be had.
  static LineHistory* create();
  ~LineHistory();
  LineHistory(const LineHistory&) = delete;
  LineHistory& operator=(const LineHistory&) = delete;

  // Stores the text (cut at 255 bytes between characters) unless an equal
  // line is stored; a full ring drops its oldest line.
  void add(LPCSTR text);
  // The slot of the newest line, or -1 when empty.
  int newest() const;
  // The slot of the oldest line, or -1 when empty.
  int oldest() const;
  static int previous(int slot) { return slot == 0 ? kHistorySlots - 1 : slot - 1; }
  static int next(int slot) { return slot == kHistorySlots - 1 ? 0 : slot + 1; }
  LPCSTR lineAt(int slot) const;
  // The number of lines stored.
  int count() const;

 private:
  LineHistory(HGLOBAL block, char* lines) : block_(block), lines_(lines) {}

  int32_t oldest_ = 0;
  int32_t next_ = 0;
  HGLOBAL block_;
  char* lines_;
};
