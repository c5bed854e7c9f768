// Zmodem wire encoding: CRCs, headers, escaping, subpackets, file blocks.
#include "zm_wire.h"

#include <array>
#include <cstdio>

namespace zmodem {
namespace {

// Works from the top bit down, as CRC-16 here is not reflected. Entry 1 starts as 0x0100, reaches
// 0x8000 after seven shifts, and the eighth shifts that bit out and leaves 0x1021.
constexpr std::array<uint16_t, 256> makeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

// The reflected form: bits leave at the low end. Entry 128 is shifted down to 1 in seven steps,
// and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> makeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16Values = makeCrc16Table();
constexpr auto kCrc32Values = makeCrc32Table();

// Tables for eight bytes at a time: entry [k][b] is the CRC of byte b
// followed by k zero bytes, from a zero register.
constexpr int kSlices = 8;

constexpr std::array<std::array<uint16_t, 256>, kSlices> makeCrc16Slices() {
  std::array<std::array<uint16_t, 256>, kSlices> slices{};
  slices[0] = kCrc16Values;
  for (int k = 1; k < kSlices; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint16_t previous = slices[k - 1][b];
      // Pushes one more zero byte through the register. For byte 1 the previous entry is 0x1021,
      // so the next is kCrc16Values[0x10] ^ 0x2100 = 0x1231 ^ 0x2100 = 0x3331.
      slices[k][b] = static_cast<uint16_t>(kCrc16Values[previous >> 8] ^ (previous << 8));
    }
  }
  return slices;
}

constexpr std::array<std::array<uint32_t, 256>, kSlices> makeCrc32Slices() {
  std::array<std::array<uint32_t, 256>, kSlices> slices{};
  slices[0] = kCrc32Values;
  for (int k = 1; k < kSlices; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint32_t previous = slices[k - 1][b];
      // The same step for the reflected CRC: the low byte picks the entry and the rest moves down.
      slices[k][b] = kCrc32Values[previous & 0xFF] ^ (previous >> 8);
    }
  }
  return slices;
}

constexpr auto kCrc16Slices = makeCrc16Slices();
constexpr auto kCrc32Slices = makeCrc32Slices();

const char kHexDigits[] = "0123456789abcdef";

size_t putHex(uint8_t* out, uint8_t byte) {
  out[0] = static_cast<uint8_t>(kHexDigits[byte >> 4]);
  out[1] = static_cast<uint8_t>(kHexDigits[byte & 15]);
  return 2;
}

}  // namespace

// A plain array cannot be initialised from a std::array, so the macros spell out all 256 entries,
// 16 to a row.
const uint16_t kCrc16Table[256] = {
#define QOR_ROW(i) kCrc16Values[i], kCrc16Values[i + 1], kCrc16Values[i + 2], kCrc16Values[i + 3]
#define QOR_ROW16(i) QOR_ROW(i), QOR_ROW(i + 4), QOR_ROW(i + 8), QOR_ROW(i + 12)
    QOR_ROW16(0),   QOR_ROW16(16),  QOR_ROW16(32),  QOR_ROW16(48),  QOR_ROW16(64),  QOR_ROW16(80),
    QOR_ROW16(96),  QOR_ROW16(112), QOR_ROW16(128), QOR_ROW16(144), QOR_ROW16(160), QOR_ROW16(176),
    QOR_ROW16(192), QOR_ROW16(208), QOR_ROW16(224), QOR_ROW16(240)};
#undef QOR_ROW
// QOR_ROW16 expands QOR_ROW only where it is used, so redefining the inner macro is enough to make
// the same rows draw on the 32-bit values.
#define QOR_ROW(i) kCrc32Values[i], kCrc32Values[i + 1], kCrc32Values[i + 2], kCrc32Values[i + 3]
const uint32_t kCrc32Table[256] = {QOR_ROW16(0),   QOR_ROW16(16),  QOR_ROW16(32),  QOR_ROW16(48),
                                   QOR_ROW16(64),  QOR_ROW16(80),  QOR_ROW16(96),  QOR_ROW16(112),
                                   QOR_ROW16(128), QOR_ROW16(144), QOR_ROW16(160), QOR_ROW16(176),
                                   QOR_ROW16(192), QOR_ROW16(208), QOR_ROW16(224), QOR_ROW16(240)};
#undef QOR_ROW
#undef QOR_ROW16

// Eight bytes at a time: the register is folded into the first bytes (two
// for CRC-16, which is not reflected; four for CRC-32, which is), then each
// byte's contribution over the bytes after it comes from its slice table.
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc) {
  const auto& t = kCrc16Slices;
  // data[0] has seven more bytes behind it and so uses t[7], while data[7] has none and uses t[0].
  // With 19 bytes, two passes take 16 and the loop below takes the last 3.
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    const unsigned high = (crc >> 8) ^ data[0];
    const unsigned low = (crc & 0xFF) ^ data[1];
    crc = static_cast<uint16_t>(t[7][high] ^ t[6][low] ^ t[5][data[2]] ^ t[4][data[3]] ^
                                t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (size_t i = 0; i < length; ++i) crc = crc16Update(crc, data[i]);
  return crc;
}

// The register goes in and comes out as it is: any starting value of all ones and any final
// inversion are up to the caller.
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc) {
  const auto& t = kCrc32Slices;
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    const uint32_t first = crc ^ getPosition(data);  // four bytes, least significant first
    crc = t[7][first & 0xFF] ^ t[6][(first >> 8) & 0xFF] ^ t[5][(first >> 16) & 0xFF] ^
          t[4][first >> 24] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (size_t i = 0; i < length; ++i) crc = crc32Update(crc, data[i]);
  return crc;
}

// Least significant byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
void putPosition(uint8_t data[4], uint32_t position) {
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(position >> (8 * i));
}

uint32_t getPosition(const uint8_t data[4]) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
         static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// Writes at most 21 bytes: 4 lead-in, 14 hex digits for type, data and CRC, CR LF, and the XON.
// The CRC is taken over the five raw bytes, not their digits, and goes out high byte first. Hex
// digits never need escaping, so no Escaper is involved.
size_t encodeHexHeader(uint8_t* out, uint8_t type, const uint8_t data[4]) {
  size_t n = 0;
  out[n++] = ZPAD;
  out[n++] = ZPAD;
  out[n++] = ZDLE;
  out[n++] = ZHEX;
  uint16_t crc = crc16Update(0, type);
  n += putHex(out + n, type);
  for (int i = 0; i < 4; ++i) {
    crc = crc16Update(crc, data[i]);
    n += putHex(out + n, data[i]);
  }
  n += putHex(out + n, static_cast<uint8_t>(crc >> 8));
  n += putHex(out + n, static_cast<uint8_t>(crc));
  out[n++] = 0x0D;
  out[n++] = 0x0A;
  if (type != ZACK && type != ZFIN) out[n++] = XON;
  return n;
}

bool Escaper::needsEscape(uint8_t byte) const {
  if (byte == ZDLE) return true;
  // Dropping the top bit catches both forms of a control byte, such as 0x11 and 0x91.
  const uint8_t low = byte & 0x7F;
  if (low == 0x10 || low == 0x11 || low == 0x13) return true;
  // CR is escaped only straight after '@', which is why the escaper must remember the last byte on
  // the wire.
  if (byte == 0x0D && lastSent == 0x40) return true;
  // Of the high bytes only 0x80-0x9F can be escaped: the reader turns back
  // only escapes whose byte has bit 6 set and bit 5 clear.
  return escapeHigh && (byte & 0xE0) == 0x80;
}

// Writes one or two bytes, so callers need room for two per input byte. 0x11 goes out as ZDLE
// 0x51, and the reader gets it back by flipping the same bit.
size_t Escaper::put(uint8_t* out, uint8_t byte) {
  if (needsEscape(byte)) {
    out[0] = ZDLE;
    out[1] = byte ^ 0x40;
    lastSent = out[1];
    return 2;
  }
  out[0] = byte;
  lastSent = byte;
  return 1;
}

// At most 17 bytes: 3 lead-in, which are never escaped, and 7 that may each double. The CRC covers
// the bytes before escaping.
size_t encodeBinHeader(uint8_t* out, Escaper& escaper, uint8_t type, const uint8_t data[4]) {
  size_t n = 0;
  out[n++] = ZPAD;
  out[n++] = ZDLE;
  out[n++] = ZBIN;
  uint16_t crc = crc16Update(0, type);
  n += escaper.put(out + n, type);
  for (int i = 0; i < 4; ++i) {
    crc = crc16Update(crc, data[i]);
    n += escaper.put(out + n, data[i]);
  }
  n += escaper.put(out + n, static_cast<uint8_t>(crc >> 8));
  n += escaper.put(out + n, static_cast<uint8_t>(crc));
  return n;
}

// Needs up to 2 * length + 6 bytes in out. A length of 0 is valid and does not touch data;
// sendData uses it to close an open frame.
size_t encodeSubpacket(uint8_t* out, Escaper& escaper, const uint8_t* data, size_t length,
                       uint8_t frameEnd) {
  size_t n = 0;
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc = crc16Update(crc, data[i]);
    n += escaper.put(out + n, data[i]);
  }
  // The frame end belongs to the CRC, though ZDLE in front of it does not.
  crc = crc16Update(crc, frameEnd);
  out[n++] = ZDLE;
  out[n++] = frameEnd;
  // The frame end bypasses put(), so lastSent is set by hand. Otherwise a CRC byte of 0x0D after
  // data ending in '@' would be escaped as if the two were neighbours.
  escaper.lastSent = frameEnd;
  n += escaper.put(out + n, static_cast<uint8_t>(crc >> 8));
  n += escaper.put(out + n, static_cast<uint8_t>(crc));
  return n;
}

// The name, a NUL, the size in decimal, a space, the time in octal with a leading 0, then two
// NULs. Size 1024 and time 8 give "1024 010"; time 0 is written as a single 0. The longest numbers
// take 24 bytes with their NUL.
std::string encodeFileInfo(const char* name, uint32_t size, uint32_t time) {
  std::string block = name;
  block.push_back('\0');
  char numbers[48];
  if (time == 0) {
    std::snprintf(numbers, sizeof numbers, "%lu 0", static_cast<unsigned long>(size));
  } else {
    std::snprintf(numbers, sizeof numbers, "%lu 0%lo", static_cast<unsigned long>(size),
                  static_cast<unsigned long>(time));
  }
  block += numbers;
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

// Reads back what encodeFileInfo writes: "1024 010" gives size 1024 and time 8. Each read is
// bounded by length, so a block that is cut short, or has no NUL after the name, leaves the
// missing numbers at 0.
FileInfo parseFileInfo(const uint8_t* block, size_t length) {
  FileInfo info;
  size_t i = 0;
  while (i < length && block[i] != 0) ++i;
  ++i;  // the name's NUL
  uint64_t size = 0;
  while (i < length && block[i] >= '0' && block[i] <= '9') {
    size = size * 10 + (block[i] - '0');
    // Clamping inside the loop also keeps the 64-bit value from overflowing, however many digits
    // follow.
    if (size > 0xFFFFFFFFu) size = 0xFFFFFFFFu;
    ++i;
  }
  info.size = static_cast<uint32_t>(size);
  // A NUL here means the block ends after the size; it is not stepped over, and the time stays 0.
  if (i < length && block[i] != 0) ++i;  // the separator after the size
  uint64_t time = 0;
  while (i < length && block[i] >= '0' && block[i] <= '9') {
    time = time * 8 + (block[i] - '0');
    // Held to the largest int32_t, so the cast below cannot turn a late time negative.
    if (time > 0x7FFFFFFF) time = 0x7FFFFFFF;
    ++i;
  }
  info.time = static_cast<int32_t>(time);
  return info;
}

uint8_t hexDigitValue(uint8_t c) {
  // Characters below '0' wrap round to large values, so one comparison covers both ends of the
  // range.
  const uint8_t digit = static_cast<uint8_t>(c - '0');
  if (digit <= 9) return digit;
  // Expects a to f in lower case, as putHex writes them: 'c' gives 12.
  return static_cast<uint8_t>(c - 'a' + 10);
}

}  // namespace zmodem
