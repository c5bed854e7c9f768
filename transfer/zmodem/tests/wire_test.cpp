// Zmodem wire encoding: CRCs, headers, escaping, subpackets, file blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zm_wire.h"

namespace zmodem {
namespace {

// Copies by length rather than stopping at a zero, so binary output with embedded 0x00 bytes
// compares in full.
std::string bytes(const uint8_t* data, size_t n) {
  return std::string(reinterpret_cast<const char*>(data), n);
}
const uint8_t* u8(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// crc32 returns the register without the final inversion, so the test applies ~ to reach the
// standard check value. crc16 needs no such step.
TEST(ZmodemCrc, CheckValuesOfTheTwoCrcs) {
  EXPECT_EQ(crc16(u8("123456789"), 9), 0x31C3);
  EXPECT_EQ(~crc32(u8("123456789"), 9), 0xCBF43926u);
}

// putPosition stores the CRC least significant byte first, the order in which a CRC-32 must follow
// its data for the register to end at the fixed residue.
TEST(ZmodemCrc, Crc32OverDataAndItsComplementGivesTheResidue) {
  const uint32_t crc = ~crc32(u8("zmodem"), 6);
  uint8_t block[10] = {'z', 'm', 'o', 'd', 'e', 'm'};
  putPosition(block + 6, crc);
  EXPECT_EQ(crc32(block, 10), kCrc32Residue);
}

// The bulk CRCs take several bytes per step; they must agree with the
// byte-at-a-time update for every length, alignment and starting register.
TEST(ZmodemCrc, BulkCrcsAgreeWithTheByteUpdate) {
  // A fixed seed makes the data the same on each run, so a reported offset and length can be
  // reproduced. The unsigned multiplication wraps by definition.
  std::vector<uint8_t> data(300);
  uint32_t seed = 12345;
  for (uint8_t& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  const uint16_t starts16[] = {0, 0x1D0F, 0xFFFF};
  const uint32_t starts32[] = {0xFFFFFFFFu, 0, 0x12345678u};
  for (size_t offset = 0; offset < 8; ++offset) {
    // Lengths run 0 to 40 one at a time, covering the empty input and short tails, then jump by 37
    // (77, 114 and so on) while offset + length stays within the 300 bytes.
    for (size_t length = 0; offset + length <= data.size(); length += (length < 40 ? 1 : 37)) {
      for (int s = 0; s < 3; ++s) {
        uint16_t expected16 = starts16[s];
        uint32_t expected32 = starts32[s];
        for (size_t i = 0; i < length; ++i) {
          expected16 = crc16Update(expected16, data[offset + i]);
          expected32 = crc32Update(expected32, data[offset + i]);
        }
        // ASSERT rather than EXPECT stops at the first mismatch instead of flooding the log from
        // three nested loops.
        ASSERT_EQ(crc16(data.data() + offset, length, starts16[s]), expected16)
            << "offset " << offset << " length " << length << " start " << s;
        ASSERT_EQ(crc32(data.data() + offset, length, starts32[s]), expected32)
            << "offset " << offset << " length " << length << " start " << s;
      }
    }
  }
}

struct HexCase {
  uint8_t type;
  uint32_t position;
  const char* wire;  // as lrzsz writes it, with LF as 0x0A
};

// Hex headers compared with the bytes rz sent on the wire.
TEST(ZmodemHexHeader, MatchesThePeersBytes) {
  // Position 0x400 travels as 00 04 00 00, low byte first, between the type 09 and the CRC 74bc.
  // The literals are split after \x18 because the following B would otherwise be read as another
  // hex digit.
  const HexCase cases[] = {
      {ZRINIT, 0x23000000u,
       "**\x18"
       "B0100000023be50\r\n\x11"},
      {ZRPOS, 0,
       "**\x18"
       "B0900000000a87c\r\n\x11"},
      {ZRPOS, 0x400,
       "**\x18"
       "B090004000074bc\r\n\x11"},
      {ZRPOS, 0x1000,
       "**\x18"
       "B0900100000eb1f\r\n\x11"},
  };
  for (const HexCase& c : cases) {
    uint8_t data[4];
    putPosition(data, c.position);
    uint8_t out[kHexHeaderMax];
    // encodeHexHeader fills out and returns its length before the body of bytes runs, so the
    // nested call reads finished data.
    EXPECT_EQ(bytes(out, encodeHexHeader(out, c.type, data)), std::string(c.wire)) << int(c.type);
  }
}

TEST(ZmodemHexHeader, ZackAndZfinEndWithoutXon) {
  const uint8_t data[4] = {0, 0, 0, 0};
  for (uint8_t type : {ZACK, ZFIN}) {
    uint8_t out[kHexHeaderMax];
    const size_t n = encodeHexHeader(out, type, data);
    EXPECT_EQ(out[n - 1], 0x0A) << int(type);
  }
}

// The four data bytes go out in array order, followed by the CRC 55 e3. The explicit length 10
// keeps the zero bytes in the expected string.
TEST(ZmodemBinHeader, ZfileHeaderAsTheReceiverAcceptedIt) {
  const uint8_t data[4] = {0, 0, 4, ZCBIN};
  Escaper escaper;
  uint8_t out[kBinHeaderMax];
  EXPECT_EQ(bytes(out, encodeBinHeader(out, escaper, ZFILE, data)),
            std::string("*\x18"
                        "A\x04\x00\x00\x04\x01\x55\xe3",
                        10));
}

struct EscapeCase {
  uint8_t byte;
  uint8_t lastSent;
  bool escapeHigh;
  const char* wire;
  size_t length;
};

// An escaped byte becomes 0x18 followed by the byte XOR 0x40, so 0x90 gives 18 d0. CR is escaped
// after 0x40 but not after 0x41. With escapeHigh set, 0x80 and 0x9F are escaped while 0x7F and
// 0xA0 stay raw, which pins both edges of that range.
TEST(ZmodemEscaper, EscapesExactlyTheBytesThatMustNotTravelRaw) {
  const EscapeCase cases[] = {
      {0x18, 0, false, "\x18\x58", 2}, {0x10, 0, false, "\x18\x50", 2},
      {0x90, 0, false, "\x18\xd0", 2}, {0x11, 0, false, "\x18\x51", 2},
      {0x91, 0, false, "\x18\xd1", 2}, {0x13, 0, false, "\x18\x53", 2},
      {0x93, 0, false, "\x18\xd3", 2}, {0x0D, 0x40, false, "\x18\x4d", 2},
      {0x0D, 0x41, false, "\x0d", 1},  {0x8D, 0x40, false, "\x8d", 1},
      {0x80, 0, true, "\x18\xc0", 2},  {0x80, 0, false, "\x80", 1},
      {0x7F, 0, true, "\x7f", 1},      {0x00, 0, false, "\x00", 1},
      {0x9F, 0, true, "\x18\xdf", 2},  {0xA0, 0, true, "\xa0", 1},
      {0xC8, 0, true, "\xc8", 1},      {0xFF, 0, true, "\xff", 1},
      {0x12, 0, false, "\x12", 1},     {'*', 0, false, "*", 1},
  };
  for (const EscapeCase& c : cases) {
    // A new Escaper per case keeps lastSent from leaking between rows.
    Escaper escaper;
    escaper.lastSent = c.lastSent;
    escaper.escapeHigh = c.escapeHigh;
    uint8_t out[2];
    EXPECT_EQ(bytes(out, escaper.put(out, c.byte)), std::string(c.wire, c.length))
        << "byte " << int(c.byte);
  }
}

TEST(ZmodemEscaper, AnEscapedByteCountsAsTheByteAfterZdle) {
  // One Escaper serves both halves: put records what it sent, so the second call of each pair
  // depends on the first.
  Escaper escaper;
  uint8_t out[8];
  size_t n = escaper.put(out, 0x00);  // raw
  n += escaper.put(out + n, 0x0D);    // raw: the last byte was 0x00
  EXPECT_EQ(bytes(out, n), std::string("\x00\x0d", 2));
  // 0x00 then '@' then CR: the CR after '@' is escaped.
  n = escaper.put(out, '@');
  n += escaper.put(out + n, 0x0D);
  EXPECT_EQ(bytes(out, n), std::string("@\x18\x4d"));
}

TEST(ZmodemSubpacket, FrameEndIsRawAndInsideTheCrc) {
  Escaper escaper;
  uint8_t out[subpacketMax(3)];
  const size_t n = encodeSubpacket(out, escaper, u8("\x01\x18\x02"), 3, ZCRCE);
  // The CRC covers the unescaped data plus the frame end 'h', four bytes, although the wire
  // carries 18 58 for the 0x18.
  const uint16_t crc = crc16(u8("\x01\x18\x02h"), 4);
  std::string expected("\x01\x18\x58\x02\x18h", 6);
  // The CRC follows high byte first. It is appended unescaped because its bytes here, 17 BA, need
  // no escape; different test data may need one.
  expected.push_back(static_cast<char>(crc >> 8));
  expected.push_back(static_cast<char>(crc & 0xFF));
  EXPECT_EQ(bytes(out, n), expected);
}

TEST(ZmodemFileInfo, BlockAsSent) {
  // Size is written in decimal and time in octal with a leading zero. The literal is split after
  // \0 because the digits of 100000 would otherwise extend the octal escape. The length 26 counts
  // both closing zeros.
  EXPECT_EQ(encodeFileInfo("a.bin", 100000, 01531052662u), std::string("a.bin\0"
                                                                       "100000 01531052662\0\0",
                                                                       26));
  EXPECT_EQ(encodeFileInfo("e", 0, 0), std::string("e\0"
                                                   "0 0\0\0",
                                                   7));
}

struct ParseCase {
  std::string block;
  uint32_t size;
  int32_t time;
};

TEST(ZmodemFileInfo, BlockAsReceived) {
  // Time is read as octal, so "10" gives 8, and fields after it are ignored. Oversized numbers
  // clamp to 0xFFFFFFFF for size and 0x7FFFFFFF for time. A name without its terminator yields
  // zeros, while an empty name still lets the numbers be read.
  const ParseCase cases[] = {
      {std::string("name\0"
                   "123 0777 100644 0 1 123\0",
                   30),
       123, 0777},
      {std::string("name\0"
                   "123\0",
                   9),
       123, 0},
      {std::string("name\0"
                   "99999999999 1\0",
                   19),
       0xFFFFFFFFu, 1},
      {std::string("name\0"
                   "5 77777777777777\0",
                   22),
       5, 0x7FFFFFFF},
      {std::string("name without end", 16), 0, 0},
      {std::string("\0"
                   "7 10\0",
                   6),
       7, 8},
  };
  for (const ParseCase& c : cases) {
    std::vector<uint8_t> block(c.block.begin(), c.block.end());
    // The extra zero lies beyond the length passed to parseFileInfo, so the unterminated case
    // still has to be recognised by length.
    block.push_back(0);
    const FileInfo info = parseFileInfo(block.data(), c.block.size());
    EXPECT_EQ(info.size, c.size) << c.block;
    EXPECT_EQ(info.time, c.time) << c.block;
  }
}

}  // namespace
}  // namespace zmodem
