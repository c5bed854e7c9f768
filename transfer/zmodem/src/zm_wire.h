// Zmodem on the wire: frame types, CRCs, header and subpacket encoding, the
// ZFILE information block.  Pure functions, no host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zmodem {

// Frame types of the published protocol.
enum FrameType : uint8_t {
  ZRQINIT = 0,
  ZRINIT = 1,
  ZSINIT = 2,
  ZACK = 3,
  ZFILE = 4,
  ZSKIP = 5,
  ZNAK = 6,
  ZABORT = 7,
  ZFIN = 8,
  ZRPOS = 9,
  ZDATA = 10,
  ZEOF = 11,
  ZFERR = 12,
  ZCRC = 13,
  ZCHALLENGE = 14,
  ZCOMPL = 15,
  ZCAN = 16,
  ZFREECNT = 17,
  ZCOMMAND = 18,
  ZSTDERR = 19,
};

constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

// Frame ends of data subpackets.
constexpr uint8_t ZCRCE = 'h';
constexpr uint8_t ZCRCG = 'i';
constexpr uint8_t ZCRCQ = 'j';
constexpr uint8_t ZCRCW = 'k';

// ZRINIT capability bits (ZF0).
constexpr uint8_t CANFDX = 0x01;
constexpr uint8_t CANOVIO = 0x02;
constexpr uint8_t CANFC32 = 0x20;
constexpr uint8_t ESC8 = 0x80;
// ZFILE conversion options (ZF0).
constexpr uint8_t ZCBIN = 1;
constexpr uint8_t ZCNL = 2;

// Header data bytes: ZP0..ZP3; ZF0 is ZP3.
constexpr int ZF0 = 3;

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected).
extern const uint16_t kCrc16Table[256];
inline uint16_t crc16Update(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(kCrc16Table[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
}
uint16_t crc16(const uint8_t* data, size_t length, uint16_t crc = 0);
// CRC-32 (polynomial 0xEDB88320 reflected); callers start with 0xFFFFFFFF.
extern const uint32_t kCrc32Table[256];
inline uint32_t crc32Update(uint32_t crc, uint8_t byte) {
  return kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}
uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0xFFFFFFFFu);
constexpr uint32_t kCrc32Residue = 0xDEBB20E3u;

// The four data bytes of a position header.
void putPosition(uint8_t data[4], uint32_t position);
uint32_t getPosition(const uint8_t data[4]);

// A hex header: '*' '*' ZDLE 'B', type, data and CRC as lowercase hex
// digits, CR LF, and XON unless the type is ZACK or ZFIN.  Returns its
// length; out holds at least kHexHeaderMax bytes.
constexpr size_t kHexHeaderMax = 4 + 14 + 3;
size_t encodeHexHeader(uint8_t* out, uint8_t type, const uint8_t data[4]);

// The binary byte sender: escapes what must not travel raw (ZDLE, DLE, XON
// and XOFF with or without bit 7, CR after '@', and with escapeHigh the
// bytes 0x80-0x9F).
class Escaper {
 public:
  bool escapeHigh = false;
  uint8_t lastSent = 0;
  // Appends the byte, escaped when needed; returns the bytes written (1 or 2).
  size_t put(uint8_t* out, uint8_t byte);
  bool needsEscape(uint8_t byte) const;
};

// A binary header with CRC-16: '*' ZDLE 'A', type, data, CRC high, CRC low,
// each through the escaper.  out holds at least kBinHeaderMax bytes.
constexpr size_t kBinHeaderMax = 3 + 2 * 7;
size_t encodeBinHeader(uint8_t* out, Escaper& escaper, uint8_t type, const uint8_t data[4]);

// A data subpacket with CRC-16: data through the escaper, ZDLE and the frame
// end raw, the CRC (frame end included) through the escaper, high byte first.
constexpr size_t subpacketMax(size_t length) { return 2 * length + 2 + 4; }
size_t encodeSubpacket(uint8_t* out, Escaper& escaper, const uint8_t* data, size_t length,
                       uint8_t frameEnd);

// The ZFILE information block as sent: name, NUL, size in decimal, blank,
// time in octal with a leading 0 (time 0 is "0"), NUL, NUL.
std::string encodeFileInfo(const char* name, uint32_t size, uint32_t time);

// The ZFILE information block as received (name up to its NUL, then the
// decimal size, one separator byte unless NUL, then the octal time).
// Numbers saturate.  The block must be NUL-terminated within length + 1.
struct FileInfo {
  uint32_t size = 0;
  int32_t time = 0;
};
FileInfo parseFileInfo(const uint8_t* block, size_t length);

// The value of a hex digit as the reader takes it: c - '0' when that is 0
// to 9, else c - 'a' + 10, whatever the character.
uint8_t hexDigitValue(uint8_t c);

}  // namespace zmodem
