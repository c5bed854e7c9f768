// Similarity tests of the creation search: the percentage of equal bytes
// among the first min(15, a length, b length) of two stretches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win.h"

int ZrpSimilarity(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen);

// The fewest equal bytes of 15 whose similarity can decide a search with
// this threshold: a result below the threshold is never taken, and 100 (15
// equal) always counts.
int ZrpMinEqualFor(int threshold);

// Tests: count with the baseline instructions even where wider ones exist.
void ZrpUseBaselineInstructions(bool on);

// The tests of one alignment search at (a, b): sourceShift(i) is the
// similarity of (a + i, b), destShift(i) that of (a, b + i).  Where both
// stretches are long enough (whole()), the tests of the first 64 shifts in
// both directions are computed together on first use; the results equal
// ZrpSimilarity's.
class ZrpShiftScan {
 public:
  static constexpr size_t kShifts = 64;

  // srcKnown and dstKnown (may be null): the 64 source or destination
  // tests of this search, already counted by a ZrpShiftCache.
  ZrpShiftScan(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen,
               const uint8_t* srcKnown = nullptr, const uint8_t* dstKnown = nullptr)
      : a_(a), b_(b), aLen_(aLen), bLen_(bLen), srcKnown_(srcKnown), dstKnown_(dstKnown) {}
  bool whole() const { return aLen_ >= kShifts + 14 && bLen_ >= kShifts + 14; }
  // For whole(): bit i set when the source or the destination test of
  // shift i (below 64) has at least `minEqual` equal bytes of 15.
  uint64_t reaching(int minEqual);
  int sourceShift(size_t i);  // i < aLen
  int destShift(size_t i);    // i < bLen

 private:
  void count();
  const BYTE* a_;
  const BYTE* b_;
  size_t aLen_;
  size_t bLen_;
  const uint8_t* srcKnown_;
  const uint8_t* dstKnown_;
  const uint8_t* src_ = nullptr;  // the counts in use, once counted
  const uint8_t* dst_ = nullptr;
  uint8_t srcCount_[kShifts];
  uint8_t dstCount_[kShifts];
};

// Equal-byte counts of (a, b + j) for j below kLength, counted 64 at a time
// on first use: the searches of the wide search that share their a (or
// their b, with the roles swapped) share these tests.
class ZrpShiftCache {
 public:
  static constexpr size_t kLength = 512;
  // b must have kLength + 14 bytes, a 15.
  ZrpShiftCache(const BYTE* a, const BYTE* b) : a_(a), b_(b) {}
  // The 64 counts from j on (j + 64 <= kLength).
  const uint8_t* at(size_t j);

 private:
  const BYTE* a_;
  const BYTE* b_;
  unsigned ready_ = 0;
  uint8_t counts_[kLength];
};
