// B Plus on the wire: the two checks, byte masking, packet building and the
// transport parameters the two sides agree on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bplus {

constexpr uint8_t ETX = 0x03;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t NAK = 0x15;

constexpr size_t kMaxData = 1024;       // data bytes a packet may carry
constexpr size_t kParameterCount = 17;  // bytes of a '+' packet we know

// CRC-16 (polynomial 0x1021, initial 0xFFFF, not reflected, no final XOR).
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc = 0xFFFF);
uint16_t crc16Byte(uint16_t crc, uint8_t byte);
// The one-byte checksum: rotate left, add, fold the carry back in.
uint8_t checksumByte(uint8_t sum, uint8_t byte);

// The check of a packet, fed byte by byte.
struct Check {
  bool crc = false;
  uint16_t value = 0xFFFF;  // CRC, or the checksum in the low byte
  void start(bool useCrc) {
    crc = useCrc;
    value = useCrc ? 0xFFFF : 0;
  }
  void add(uint8_t byte) {
    value = crc ? crc16Byte(value, byte) : checksumByte(static_cast<uint8_t>(value), byte);
  }
};

// The quote flags of the 64 bytes 0x00-0x1F and 0x80-0x9F as the eight
// quote-set bytes carry them (bit 7 the first of each group of eight).
void quoteFlagsFromSets(const uint8_t sets[8], int32_t flags[256]);
void startingQuoteFlags(int32_t flags[256]);

// Masks one byte into out (one or two bytes); returns the count.
size_t maskByte(uint8_t byte, const int32_t flags[256], uint8_t* out);
// The value a masked byte stands for.
inline uint8_t unmaskByte(uint8_t byte) {
  return static_cast<uint8_t>(byte < 0x60 ? (byte & 0x1F) : ((byte & 0x1F) + 0x80));
}

// The largest packet after masking: DLE 'B' seq, 'T' type, data, ETX,
// two check bytes, every masked byte doubled.
constexpr size_t kMaxPacket = 3 + 2 * (2 + kMaxData) + 1 + 2 * 2;

// Builds a whole packet; hasT puts the 'T' before the type.  Returns its
// length.
size_t buildPacket(uint8_t* out, uint8_t sequence, bool hasT, uint8_t type, const uint8_t* data,
                   size_t length, bool useCrc, const int32_t flags[256]);

// Whether a type travels after a 'T'.
inline bool typeHasT(uint8_t type) { return type != '+' && type != 'F' && type != 'N'; }

// The next sequence character: '0' to '9', wrapping.
inline uint8_t nextSequence(uint8_t sequence) {
  return static_cast<uint8_t>(sequence >= '9' || sequence < '0' ? '0' : sequence + 1);
}

// Our own transport parameters and the answer formed from the host's.
extern const uint8_t kOwnParameters[kParameterCount];
// Forms the answer to the host's length bytes, a parameter the host left
// out counting as 0; writes the larger of length and kParameterCount bytes
// and returns that count.  The answer sent carries length bytes.
size_t answerParameters(const uint8_t* host, size_t length, uint8_t* answer);

// What we use of the answer.
struct Agreed {
  bool useCrc = false;
  int32_t blockSize = 512;
  bool resumeAllowed = false;
  uint8_t quoteSets[8] = {};
};
Agreed agreedFrom(const uint8_t* answer);  // kParameterCount bytes

}  // namespace bplus
