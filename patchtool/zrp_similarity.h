// Similarity tests of the creation search: the percentage of equal bytes
// among the first min(15, a length, b length) of two stretches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win.h"

int ZrpSimilarity(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen);

// The tests of one alignment search at (a, b): sourceShift(i) is the
// similarity of (a + i, b), destShift(i) that of (a, b + i).  Where both
// stretches are long enough the tests are computed sixteen shifts at a time
// on first use; the results equal ZrpSimilarity's.
class ZrpShiftScan {
 public:
  ZrpShiftScan(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen)
      : a_(a), b_(b), aLen_(aLen), bLen_(bLen) {}
  int sourceShift(size_t i);  // i < aLen
  int destShift(size_t i);    // i < bLen

 private:
  static constexpr size_t kChunks = 4;
  const BYTE* a_;
  const BYTE* b_;
  size_t aLen_;
  size_t bLen_;
  unsigned srcReady_ = 0;  // bit j: chunk j of srcCount_ computed
  unsigned dstReady_ = 0;
  uint8_t srcCount_[16 * kChunks];
  uint8_t dstCount_[16 * kChunks];
};
