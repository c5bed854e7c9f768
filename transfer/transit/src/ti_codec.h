// TransIt packets on the wire: each packet is one line of printable
// characters ended by CR.  The normal encoding cuts the bytes (length,
// kind, sequence, payload, 8-bit sum) into 6-bit groups; the G encoding
// cuts them (with a CRC-16 in place of the sum) into 7-bit groups.
#pragma once

#include <cstddef>
#include <cstdint>

namespace transit {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kControl = 0;     // packet kinds
constexpr uint8_t kSequenced = 1;   //
constexpr size_t kLineKept = 255;   // characters of a received line kept
constexpr size_t kSlotChars = 261;  // characters of an encoded packet, CR included
constexpr size_t kPayloadMax = 256;
// The largest payload whose packet still fits a received line in the
// normal encoding (the longer of the two).
constexpr size_t kHeaderPayloadMax = 187;
constexpr size_t kDataMax = 91;    // file bytes in a normal data packet
constexpr size_t kDataMaxG = 106;  // in a G data packet

// A decoded packet; the payload is followed by a NUL.
struct Packet {
  uint8_t length;
  uint8_t kind;
  uint8_t sequence;
  uint8_t payload[kPayloadMax];
};

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected).
uint16_t crc16(const uint8_t* data, size_t n);

// Characters of a packet with this payload length, CR included.
constexpr size_t encodedSize(bool g, size_t length) {
  const size_t bytes = 3 + length + (g ? 2 : 1);
  const size_t bits = g ? 7 : 6;
  return (bytes * 8 + bits - 1) / bits + 1;
}

// Encodes a packet into out (room for encodedSize characters); the count of
// characters written, CR included, or 0 when the payload is too long for a
// send slot.
size_t encodePacket(uint8_t* out, bool g, uint8_t kind, uint8_t sequence, const uint8_t* payload,
                    size_t length);

// Decodes the characters of one line (CR not included).  Characters outside
// the encoding's ranges are skipped.  True only for a packet that holds its
// length, kind and sequence, as many payload bytes as its length says and a
// valid check.
bool decodeLine(const uint8_t* chars, size_t n, bool g, Packet* out);

// Collects the characters of one line; put returns true at the CR that ends
// it.  A line longer than kLineKept starts over.
class LineCollector {
 public:
  bool put(uint8_t c);
  const uint8_t* chars() const { return chars_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }

 private:
  uint8_t chars_[kLineKept];
  size_t size_ = 0;
};

}  // namespace transit
