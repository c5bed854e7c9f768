// Arithmetic conversions between JIS X 0208 row/cell pairs (bytes 0x21-0x7E)
// and Shift-JIS lead/trail pairs, and the tests on single bytes the
// converter needs.  Any byte values are accepted; values outside the ranges
// give meaningless but harmless pairs.
#pragma once

#include <array>
#include <cstdint>

#include "win/text.h"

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

// The Shift-JIS lead byte of each JIS row byte, and the trail byte of each
// cell byte in an odd and in an even row.  Taken from tables: the arithmetic
// is longer than the look-ups, and a branch on the row's parity, which
// differs from pair to pair in ordinary text, is often mispredicted.
inline constexpr std::array<uint8_t, 256> kShiftJisLeads = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned row = 0; row < table.size(); ++row) {
    table[row] = static_cast<uint8_t>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
  }
  return table;
}();

inline constexpr std::array<std::array<uint8_t, 256>, 2> kShiftJisTrails = [] {
  std::array<std::array<uint8_t, 256>, 2> table{};
  for (unsigned cell = 0; cell < 256; ++cell) {
    table[0][cell] = static_cast<uint8_t>(cell + 0x7E);
    table[1][cell] = static_cast<uint8_t>(cell + (cell >= 0x60 ? 0x20 : 0x1F));
  }
  return table;
}();

constexpr BytePair jisToShiftJis(uint8_t j1, uint8_t j2) {
  return {kShiftJisLeads[j1], kShiftJisTrails[j1 & 1u][j2]};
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
