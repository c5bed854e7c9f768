// The 32-bit CRC that guards every part of a difference file: polynomial
// 0x04C11DB7, most significant bit first, initial value 0xFFFFFFFF, no final
// inversion.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kZrpCrcInit = 0xFFFFFFFFu;

// Continues a running CRC over `size` more bytes.
uint32_t ZrpCrcUpdate(uint32_t crc, const uint8_t* data, size_t size);

// The CRC of one block, started afresh.
inline uint32_t ZrpCrc(const uint8_t* data, size_t size) {
  return ZrpCrcUpdate(kZrpCrcInit, data, size);
}

// The byte-at-a-time form with the single 256-entry table; kept for tests,
// which check the fast form against it.
uint32_t ZrpCrcUpdateBytewise(uint32_t crc, const uint8_t* data, size_t size);
