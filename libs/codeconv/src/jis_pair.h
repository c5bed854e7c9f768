// Arithmetic conversions between JIS X 0208 row/cell pairs (bytes 0x21-0x7E)
// and Shift-JIS lead/trail pairs, and the tests on single bytes the
// converter needs.  Any byte values are accepted; values outside the ranges
// give meaningless but harmless pairs.
#pragma once

#include <cstdint>

namespace codeconv {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSo = 0x0E;
constexpr uint8_t kSi = 0x0F;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kSs2 = 0x8E;

struct BytePair {
  uint8_t first;
  uint8_t second;
};

// Shift-JIS lead bytes as a Japanese system reports them.
constexpr bool isShiftJisLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr BytePair jisToShiftJis(uint8_t j1, uint8_t j2) {
  const unsigned row = j1;
  const unsigned cell = j2;
  const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  unsigned trail;
  if (row & 1) {
    trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
  } else {
    trail = cell + 0x7E;
  }
  return {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
}

constexpr BytePair shiftJisToJis(uint8_t s1, uint8_t s2) {
  const unsigned lead = s1;
  const unsigned trail = s2;
  unsigned row = (lead - (lead <= 0x9F ? 0x70 : 0xB0)) << 1;
  unsigned cell;
  if (trail < 0x9F) {
    row -= 1;
    cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  } else {
    cell = trail - 0x7E;
  }
  return {static_cast<uint8_t>(row), static_cast<uint8_t>(cell)};
}

}  // namespace codeconv
