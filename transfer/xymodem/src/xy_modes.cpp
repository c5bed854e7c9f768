// Types, check values and block 0.
#include <cstdio>
#include <cstring>

#include "xy_context.h"

namespace xymodem {

// Maps type numbers to mode bits and supplies the check values and block 0 conversions a transfer
// needs. The functions share no changing state, only a constant CRC table. A mode of 0 is valid
// (1024-byte blocks with CRC), so callers must test for a negative result.
int32_t modeOfType(int32_t type) {
  switch (type) {
    case 0:
      return kChecksum | kShort;
    case 1:
      return kBlock0;
    case 2:
      return kBlock0 | kG;
    case 3:
      return kBlock0 | kBatch;
    case 4:
      return kBlock0 | kG | kBatch;
    case 10:
    case 12:
      return 0;
    case 11:
      return kShort;
    case 13:
      return kFlying | kShort | kChecksum;
    case 14:
      return kFlying | kShort;
    case 15:
      return kFlying;
    default:
      return -1;
  }
}

namespace {

struct CrcTable {
  uint16_t entries[256];
  // Each entry is the CRC of one byte, worked out bit by bit. For 1, seven shifts turn 0x0100 into
  // 0x8000, and the eighth drops the top bit and leaves 0x1021.
  constexpr CrcTable() : entries() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      entries[i] = crc;
    }
  }
};
constexpr CrcTable kCrcTable;

}  // namespace

// Passing an earlier result as crc continues it over the next piece of data.
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable.entries[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

uint8_t checksum8(const uint8_t* data, size_t length) {
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

void buildBlock0(uint8_t* block, int* length, const char* name, uint32_t size, int32_t time) {
  char numbers[48];
  if (time != 0) {
    std::snprintf(numbers, sizeof numbers, "%lu 0%lo", static_cast<unsigned long>(size),
                  static_cast<unsigned long>(static_cast<uint32_t>(time)));
  } else {
    std::snprintf(numbers, sizeof numbers, "%lu 0", static_cast<unsigned long>(size));
  }
  const size_t nameLength = std::strlen(name);
  const size_t numbersLength = std::strlen(numbers);
  // A name too long for 128 bytes goes in a 1024-byte block 0.
  *length = nameLength + 1 + numbersLength + 1 <= 128 ? 128 : 1024;
  std::memset(block, 0, static_cast<size_t>(*length));
  // The 2 covers the NULs after name and numbers. With "100 0" a 128-byte block has room for 121
  // name characters; only a name too long for 1024 bytes is cut.
  const size_t room = static_cast<size_t>(*length) - numbersLength - 2;
  const size_t kept = nameLength < room ? nameLength : room;
  std::memcpy(block, name, kept);
  // The skipped byte is already zero from the memset and ends the name.
  std::memcpy(block + kept + 1, numbers, numbersLength);
}

void parseBlock0(const uint8_t* block, size_t length, uint32_t* size, int32_t* time) {
  size_t i = 0;
  while (i < length && block[i] != 0) ++i;
  // If no NUL was found, this passes the end, both loops stop at once, and size and time are 0.
  ++i;                 // the name's NUL
  uint64_t value = 0;  // saturates at the largest size
  for (; i < length && block[i] >= '0' && block[i] <= '9'; ++i) {
    value = value * 10 + (block[i] - '0');
    // Clamping after each digit keeps the next multiplication within 64 bits, however many digits
    // come.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *size = static_cast<uint32_t>(value);
  ++i;  // one separator
  uint64_t octal = 0;
  for (; i < length && block[i] >= '0' && block[i] <= '7'; ++i) {
    octal = octal * 8 + (block[i] - '0');
    if (octal > 0x7FFFFFFF) octal = 0x7FFFFFFF;
  }
  *time = static_cast<int32_t>(octal);
}

}  // namespace xymodem
