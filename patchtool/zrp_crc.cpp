/*
 * Computes the running CRC from tables built at compile time. The fast update folds eight bytes
 * per round and leaves the last zero to seven to the byte step that the bytewise form uses
 * throughout.
 */
#include "zrp_crc.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr int kSlices = 8;

using Table = std::array<std::array<uint32_t, 256>, kSlices>;

// tables[0] is the classic byte table; tables[k][x] is the CRC register
// after x followed by k zero bytes, so eight bytes fold in one step.
constexpr Table makeTables() {
  Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    // For i = 1 seven plain shifts bring the bit to the top and the eighth folds in the
    // polynomial, so t[0][1] is 0x04C11DB7.
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
    t[0][i] = c;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t prev = t[k - 1][i];
      t[k][i] = (prev << 8) ^ t[0][prev >> 24];
    }
  }
  return t;
}

constexpr Table kTables = makeTables();

inline uint32_t step(uint32_t crc, uint8_t byte) {
  return (crc << 8) ^ kTables[0][(crc >> 24) ^ byte];
}

}  // namespace

uint32_t ZrpCrcUpdateBytewise(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = step(crc, data[i]);
  return crc;
}

uint32_t ZrpCrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kTables;
  while (size >= 8) {
    // The old register reaches only the first four bytes. data[0] has seven bytes after it and so
    // uses t[7]; data[7] has none and uses t[0].
    uint32_t hi = crc ^ (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                         uint32_t(data[2]) << 8 | uint32_t(data[3]));
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size--) crc = step(crc, *data++);
  return crc;
}
