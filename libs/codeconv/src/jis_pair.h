// Arithmetic conversions between JIS X 0208 row/cell pairs (bytes 0x21-0x7E)
// and Shift-JIS lead/trail pairs, and the tests on single bytes the
// converter needs.  Any byte values are accepted; values outside the ranges
// give meaningless but harmless pairs.
#pragma once

#include <array>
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

// Row parity picks the trail byte's offset: it differs from pair to pair in
// ordinary text, so it is chosen by a mask rather than by a branch.
constexpr BytePair jisToShiftJis(uint8_t j1, uint8_t j2) {
  const unsigned row = j1;
  const unsigned cell = j2;
  const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  const unsigned oddRowTrail = cell + 0x1F + (cell >= 0x60 ? 1u : 0u);
  const unsigned evenRowTrail = cell + 0x7E;
  const unsigned oddRow = 0u - (row & 1u);
  const unsigned trail = evenRowTrail ^ ((evenRowTrail ^ oddRowTrail) & oddRow);
  return {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
}

// What a Shift-JIS trail byte gives: the JIS cell, and 1 when the row is the
// odd one of the lead byte's two.  Taken from a table, since the row's parity
// differs from pair to pair in ordinary text and a branch on it is often
// mispredicted.
struct TrailCell {
  uint8_t cell;
  uint8_t oddRow;
};

inline constexpr std::array<TrailCell, 256> kTrailCells = [] {
  std::array<TrailCell, 256> table{};
  for (unsigned trail = 0; trail < table.size(); ++trail) {
    if (trail < 0x9F) {
      table[trail] = {static_cast<uint8_t>(trail - (trail >= 0x80 ? 0x20 : 0x1F)), 1};
    } else {
      table[trail] = {static_cast<uint8_t>(trail - 0x7E), 0};
    }
  }
  return table;
}();

constexpr BytePair shiftJisToJis(uint8_t s1, uint8_t s2) {
  const unsigned lead = s1;
  const TrailCell trail = kTrailCells[s2];
  const unsigned row = ((lead - (lead <= 0x9F ? 0x70 : 0xB0)) << 1) - trail.oddRow;
  return {static_cast<uint8_t>(row), trail.cell};
}

}  // namespace codeconv
