// B Plus on the wire.
#include "bp_wire.h"

#include <cstring>

namespace bplus {

// Works from the high bit down with polynomial 0x1021. From crc 0 and byte 1, seven shifts give
// 0x8000 and the eighth pushes the bit out, leaving 0x1021.
uint16_t crc16Byte(uint16_t crc, uint8_t byte) {
  crc = static_cast<uint16_t>(crc ^ (byte << 8));
  for (int bit = 0; bit < 8; ++bit) {
    crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Passing the last result back in as crc continues over the next block, as resumeCheck does.
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) crc = crc16Byte(crc, data[i]);
  return crc;
}

uint8_t checksumByte(uint8_t sum, uint8_t byte) {
  // Rotates the sum left by one, then adds with the carry brought round: sum 0x80 becomes 0x01,
  // and adding 0xFF gives 0x100, which ends as 0x01.
  unsigned value = static_cast<uint8_t>((sum << 1) | (sum >> 7));
  value += byte;
  if (value > 0xFF) value = (value & 0xFF) + 1;
  return static_cast<uint8_t>(value);
}

void quoteFlagsFromSets(const uint8_t sets[8], int32_t flags[256]) {
  for (int set = 0; set < 8; ++set) {
    // Sets 0 to 3 cover 0x00 to 0x1F and sets 4 to 7 cover 0x80 to 0x9F, high bit first: 0x80 in
    // set 5 flags byte 0x88. Flags outside these ranges keep their values.
    const int first = (set < 4 ? 0x00 : 0x80) + (set % 4) * 8;
    for (int bit = 0; bit < 8; ++bit) flags[first + bit] = (sets[set] >> (7 - bit)) & 1;
  }
}

void startingQuoteFlags(int32_t flags[256]) {
  for (int byte = 0; byte < 256; ++byte) {
    flags[byte] = (byte < 0x20 || (byte >= 0x80 && byte < 0xA0)) ? 1 : 0;
  }
}

// Writes one or two bytes, so out needs room for two. A flagged 0x03 becomes DLE 0x43 and 0x83
// becomes DLE 0x63; a flagged byte outside both ranges follows the DLE unchanged.
size_t maskByte(uint8_t byte, const int32_t flags[256], uint8_t* out) {
  if (!flags[byte]) {
    out[0] = byte;
    return 1;
  }
  out[0] = DLE;
  if (byte < 0x20) {
    out[1] = static_cast<uint8_t>(byte + 0x40);
  } else if (byte >= 0x80 && byte < 0xA0) {
    out[1] = static_cast<uint8_t>(byte - 0x20);
  } else {
    out[1] = byte;
  }
  return 2;
}

// The check is taken over unmasked values from the sequence to the ETX, without DLE 'B', just as
// readPacket adds them up. The check bytes are masked too, while the closing ETX stays bare.
size_t buildPacket(uint8_t* out, uint8_t sequence, bool hasT, uint8_t type, const uint8_t* data,
                   size_t length, bool useCrc, const int32_t flags[256]) {
  size_t n = 0;
  Check check;
  check.start(useCrc);
  out[n++] = DLE;
  out[n++] = 'B';
  out[n++] = sequence;
  check.add(sequence);
  if (hasT) {
    n += maskByte('T', flags, out + n);
    check.add('T');
  }
  n += maskByte(type, flags, out + n);
  check.add(type);
  for (size_t i = 0; i < length; ++i) {
    n += maskByte(data[i], flags, out + n);
    check.add(data[i]);
  }
  out[n++] = ETX;
  check.add(ETX);
  if (useCrc) {
    n += maskByte(static_cast<uint8_t>(check.value >> 8), flags, out + n);
    n += maskByte(static_cast<uint8_t>(check.value & 0xFF), flags, out + n);
  } else {
    n += maskByte(static_cast<uint8_t>(check.value & 0xFF), flags, out + n);
  }
  return n;
}

// WS WR BS CM DQ TL, the eight quote sets, DR UR FI.
const uint8_t kOwnParameters[kParameterCount] = {2,    2,    8,    1,    1,    0, 0x14, 0x00, 0xD4,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 2, 0,    1};

size_t answerParameters(const uint8_t* host, size_t length, uint8_t* answer) {
  const size_t total = length > kParameterCount ? length : kParameterCount;
  for (size_t i = 0; i < total; ++i) {
    const uint8_t own = i < kParameterCount ? kOwnParameters[i] : 0;
    const uint8_t theirs = i < length ? host[i] : 0;
    // The quote sets are joined, so a byte is masked if either side asks for it. Elsewhere the
    // smaller value wins, and a missing entry counts as 0.
    if (i >= 6 && i <= 13) {
      answer[i] = static_cast<uint8_t>(theirs | own);
    } else {
      answer[i] = theirs < own ? theirs : own;
    }
  }
  return total;
}

Agreed agreedFrom(const uint8_t* full) {
  Agreed agreed;
  agreed.useCrc = full[3] != 0;
  // Counted in units of 128 bytes: 8 gives 1024, and 0 falls back to 512.
  agreed.blockSize = full[2] == 0 ? 512 : full[2] * 128;
  agreed.resumeAllowed = full[14] != 0;
  std::memcpy(agreed.quoteSets, full + 6, 8);
  return agreed;
}

}  // namespace bplus
