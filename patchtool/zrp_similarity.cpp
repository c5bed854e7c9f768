#include "zrp_similarity.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "zrp_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Percentages of 0 to 15 equal bytes among 15.
constexpr std::array<uint8_t, 16> makePercent15() {
  std::array<uint8_t, 16> t{};
  for (int c = 0; c < 16; ++c) t[c] = uint8_t(c * 100 / 15);
  return t;
}
constexpr std::array<uint8_t, 16> kPercent15 = makePercent15();

typedef uint8_t V16 __attribute__((vector_size(16)));

// Counts of equal bytes of (a + 16j + k + t, b + t) over t < 15 for the
// sixteen shifts k; a must have 16j + 30 bytes and b 15.
void countShifts(const BYTE* a, const BYTE* b, uint8_t* counts) {
  V16 acc = {};
  for (size_t t = 0; t < kZrpBlock; ++t) {
    V16 x;
    std::memcpy(&x, a + t, sizeof x);
    const V16 y = V16{} + b[t];
    acc -= V16(x == y);
  }
  std::memcpy(counts, &acc, sizeof acc);
}

}  // namespace

int ZrpSimilarity(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen) {
#if defined(__SSE2__)
  if (aLen >= 16 && bLen >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0x7FFFu;
    return kPercent15[__builtin_popcount(equal)];
  }
#endif
  const size_t n = std::min({kZrpBlock, aLen, bLen});
  int equal = 0;
  for (size_t i = 0; i < n; ++i) equal += a[i] == b[i];
  return int(size_t(equal) * 100 / n);
}

int ZrpShiftScan::sourceShift(size_t i) {
  const size_t j = i / 16;
  if (j < kChunks && bLen_ >= kZrpBlock && aLen_ >= 16 * j + 30) {
    if (!(srcReady_ & (1u << j))) {
      countShifts(a_ + 16 * j, b_, srcCount_ + 16 * j);
      srcReady_ |= 1u << j;
    }
    return kPercent15[srcCount_[i]];
  }
  return ZrpSimilarity(a_ + i, aLen_ - i, b_, bLen_);
}

int ZrpShiftScan::destShift(size_t i) {
  const size_t j = i / 16;
  if (j < kChunks && aLen_ >= kZrpBlock && bLen_ >= 16 * j + 30) {
    if (!(dstReady_ & (1u << j))) {
      countShifts(b_ + 16 * j, a_, dstCount_ + 16 * j);
      dstReady_ |= 1u << j;
    }
    return kPercent15[dstCount_[i]];
  }
  return ZrpSimilarity(a_, aLen_, b_ + i, bLen_ - i);
}
