/*
 * Measures how alike two byte stretches are, one pair at a time or for 64 shifts at once. A scan
 * counts both directions on first use, or takes counts a cache already holds, and turns them into
 * percentages that match the single test's rounding. Shifts of 64 and up, and stretches too short
 * for whole(), go to the single test instead.
 */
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

// Adds neighbouring bits into pairs, fours and bytes, then the two bytes; 0x7FFF gives 7 + 8 = 15.
int popcount16(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return int((v + (v >> 8)) & 0x1Fu);
}

typedef uint8_t V16 __attribute__((vector_size(16)));

// counts[k] = equal bytes of (a + k + t, b + t) over t < 15, for the 64
// shifts k; a must have 78 bytes and b 15.
void countShiftsBase(const BYTE* a, const BYTE* b, uint8_t* counts) {
  V16 acc[4] = {};
  for (size_t t = 0; t < kZrpBlock; ++t) {
    const V16 y = V16{} + b[t];
    for (int q = 0; q < 4; ++q) {
      V16 x;
      std::memcpy(&x, a + t + 16 * q, sizeof x);
      // Equal lanes compare as 0xFF, which is -1 in a byte, so subtracting adds one; 15 rounds
      // cannot overflow it.
      acc[q] -= V16(x == y);
    }
  }
  std::memcpy(counts, acc, sizeof acc);
}

#if defined(__x86_64__)
typedef uint8_t V32 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void countShiftsAvx2(const BYTE* a, const BYTE* b,
                                                     uint8_t* counts) {
  V32 acc[2] = {};
  for (size_t t = 0; t < kZrpBlock; ++t) {
    const V32 y = V32{} + b[t];
    for (int q = 0; q < 2; ++q) {
      V32 x;
      std::memcpy(&x, a + t + 32 * q, sizeof x);
      acc[q] -= V32(x == y);
    }
  }
  std::memcpy(counts, acc, sizeof acc);
}

bool haveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#endif

bool baselineOnly = false;

void countShifts(const BYTE* a, const BYTE* b, uint8_t* counts) {
#if defined(__x86_64__)
  if (!baselineOnly && haveAvx2()) return countShiftsAvx2(a, b, counts);
#endif
  countShiftsBase(a, b, counts);
}

// Bit k set where counts[k] >= floor.
uint64_t reachingMask(const uint8_t* counts, int floor) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  // The byte compare is signed and strict, hence floor - 1; counts stay at 15 or less, so the sign
  // does not matter.
  const __m128i below = _mm_set1_epi8(char(floor - 1));
  for (int q = 0; q < 4; ++q) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + 16 * q));
    mask |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(c, below)))) << (16 * q);
  }
#else
  for (int k = 0; k < 64; ++k) mask |= uint64_t(counts[k] >= floor) << k;
#endif
  return mask;
}

}  // namespace

int ZrpSimilarity(const BYTE* a, size_t aLen, const BYTE* b, size_t bLen) {
#if defined(__SSE2__)
  // The load takes 16 bytes although 15 are compared, so both lengths must reach 16 and the mask
  // drops the last.
  if (aLen >= 16 && bLen >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0x7FFFu;
    return kPercent15[popcount16(equal)];
  }
#endif
  const size_t n = std::min({kZrpBlock, aLen, bLen});
  int equal = 0;
  for (size_t i = 0; i < n; ++i) equal += a[i] == b[i];
  return int(size_t(equal) * 100 / n);
}

void ZrpUseBaselineInstructions(bool on) { baselineOnly = on; }

int ZrpMinEqualFor(int threshold) {
  // For a threshold of 70, 10 equal bytes give 66 and 11 give 73, so the result is 11.
  for (int c = 0; c < 15; ++c) {
    if (kPercent15[c] >= threshold) return c;
  }
  return 15;
}

void ZrpShiftScan::count() {
  if (srcKnown_) {
    src_ = srcKnown_;
  } else {
    countShifts(a_, b_, srcCount_);
    src_ = srcCount_;
  }
  if (dstKnown_) {
    dst_ = dstKnown_;
  } else {
    countShifts(b_, a_, dstCount_);
    dst_ = dstCount_;
  }
}

uint64_t ZrpShiftScan::reaching(int minEqual) {
  // count() sets src_ and dst_ together, so testing one is enough.
  if (!src_) count();
  if (minEqual <= 0) return ~uint64_t(0);
  return reachingMask(src_, minEqual) | reachingMask(dst_, minEqual);
}

const uint8_t* ZrpShiftCache::at(size_t j) {
  // The 64 counts from j can straddle two chunks: j = 70 needs 70 to 133, in chunks 1 and 2, while
  // j = 64 needs chunk 1 alone.
  for (size_t chunk = j / 64; chunk <= (j + 63) / 64 && chunk < kLength / 64; ++chunk) {
    if (!(ready_ & (1u << chunk))) {
      countShifts(b_ + 64 * chunk, a_, counts_ + 64 * chunk);
      ready_ |= 1u << chunk;
    }
  }
  return counts_ + j;
}

int ZrpShiftScan::sourceShift(size_t i) {
  if (i < kShifts && whole()) {
    if (!src_) count();
    return kPercent15[src_[i]];
  }
  // Only a_ shortens as i grows, so near its end fewer than 15 bytes are compared.
  return ZrpSimilarity(a_ + i, aLen_ - i, b_, bLen_);
}

int ZrpShiftScan::destShift(size_t i) {
  if (i < kShifts && whole()) {
    if (!src_) count();
    return kPercent15[dst_[i]];
  }
  return ZrpSimilarity(a_, aLen_, b_ + i, bLen_ - i);
}
