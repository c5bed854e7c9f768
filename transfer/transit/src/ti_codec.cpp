// Encoding and decoding of TransIt lines.
#include "ti_codec.h"

#include <cstring>

namespace transit {

namespace {

// The CRC of each byte value alone, a byte at a time instead of a bit.
struct CrcTable {
  uint16_t values[256];
  constexpr CrcTable() : values() {
    // The byte starts in the upper half of the register and is shifted out bit by bit: byte 1
    // reaches 0x8000 after seven shifts and the eighth leaves 0x1021, so values[1] is 0x1021.
    for (unsigned byte = 0; byte < 256; ++byte) {
      uint16_t crc = static_cast<uint16_t>(byte << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      values[byte] = crc;
    }
  }
};
constexpr CrcTable kCrcTable;

}  // namespace

uint16_t crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    // crc holds 16 bits, so the index stays below 256; the cast drops what the shift pushes out.
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable.values[(crc >> 8) ^ data[i]]);
  }
  return crc;
}

namespace {

uint8_t groupChar(bool g, unsigned value) {
  // Normal groups end at 0x3F and map to 0x30-0x6F; G values from 0x40 jump to 0xA0-0xDF (0x40
  // gives 0xA0). No group can then be taken for the CR that ends a line.
  if (!g || value < 0x40) return static_cast<uint8_t>(0x30 + value);
  return static_cast<uint8_t>(0x60 + value);
}

// The group each character stands for, -1 for a character outside the
// ranges: [0] the normal encoding, [1] the G encoding.
struct GroupTable {
  int8_t values[2][256];
  constexpr GroupTable() : values() {
    for (unsigned c = 0; c < 256; ++c) {
      const bool low = c >= 0x30 && c <= 0x6F;
      const bool high = c >= 0xA0 && c <= 0xDF;
      values[0][c] = static_cast<int8_t>(low ? c - 0x30 : -1);
      values[1][c] = static_cast<int8_t>(low ? c - 0x30 : high ? c - 0x60 : -1);
    }
  }
};
constexpr GroupTable kGroups;

}  // namespace

size_t encodePacket(uint8_t* out, bool g, uint8_t kind, uint8_t sequence, const uint8_t* payload,
                    size_t length) {
  // The slot is the tighter limit: 191 payload bytes in the normal encoding, 222 in G. The length
  // also has to fit its one byte and the array below.
  if (length > 255 || encodedSize(g, length) > kSlotChars) return 0;
  uint8_t bytes[3 + 255 + 2];
  bytes[0] = static_cast<uint8_t>(length);
  bytes[1] = kind;
  bytes[2] = sequence;
  // An end packet comes with a null payload and length 0, which memcpy must not be given.
  if (length > 0) std::memcpy(bytes + 3, payload, length);
  size_t n = 3 + length;
  if (g) {
    const uint16_t crc = crc16(bytes, n);
    bytes[n++] = static_cast<uint8_t>(crc >> 8);
    bytes[n++] = static_cast<uint8_t>(crc);
  } else {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    bytes[n++] = sum;
  }
  const unsigned bits = g ? 7 : 6;
  size_t written = 0;
  uint32_t accumulator = 0;
  unsigned held = 0;
  for (size_t i = 0; i < n; ++i) {
    accumulator = (accumulator << 8) | bytes[i];
    held += 8;
    while (held >= bits) {
      held -= bits;
      out[written++] = groupChar(g, (accumulator >> held) & ((1u << bits) - 1));
    }
  }
  // Leftover bits go to the top of a last group with zeros below: the 40 bits of a five-byte
  // packet make six groups and leave four bits, shifted left by two.
  if (held > 0) out[written++] = groupChar(g, (accumulator << (bits - held)) & ((1u << bits) - 1));
  out[written++] = kCR;
  return written;
}

bool decodeLine(const uint8_t* chars, size_t n, bool g, Packet* out) {
  const unsigned bits = g ? 7 : 6;
  uint8_t bytes[kLineKept];
  size_t count = 0;
  uint32_t accumulator = 0;
  unsigned held = 0;
  const int8_t* groups = kGroups.values[g ? 1 : 0];
  for (size_t i = 0; i < n; ++i) {
    const int group = groups[chars[i]];
    if (group < 0) continue;
    accumulator = (accumulator << bits) | static_cast<uint32_t>(group);
    held += bits;
    // A group adds fewer than 8 bits, so it completes at most one byte. The padding left at the
    // end is under 8 bits and is dropped.
    if (held >= 8) {
      held -= 8;
      if (count < sizeof bytes) bytes[count++] = static_cast<uint8_t>(accumulator >> held);
    }
  }
  const size_t check = g ? 2 : 1;
  // This also keeps body - 3 below from wrapping under zero.
  if (count < 3 + check) return false;
  const size_t body = count - check;
  if (g) {
    const uint16_t crc = crc16(bytes, body);
    if (bytes[body] != (crc >> 8) || bytes[body + 1] != (crc & 0xFF)) return false;
  } else {
    uint8_t sum = 0;
    for (size_t i = 0; i < body; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    if (bytes[body] != sum) return false;
  }
  if (bytes[0] != body - 3) return false;
  out->length = bytes[0];
  out->kind = bytes[1];
  out->sequence = bytes[2];
  std::memcpy(out->payload, bytes + 3, out->length);
  out->payload[out->length] = 0;
  return true;
}

bool LineCollector::put(uint8_t c) {
  // The line is kept at its CR so that the caller can read it; clear() must come before the next
  // one.
  if (c == kCR) return true;
  if (size_ == kLineKept) size_ = 0;
  chars_[size_++] = c;
  return false;
}

}  // namespace transit
