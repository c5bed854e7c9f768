// TransIt lines: the bytes of known packets, the sizes of full data
// packets, round trips and the lines a decoder must refuse.
#include <gtest/gtest.h>

#include <string>

#include "ti_codec.h"

namespace transit {
namespace {

// A refused packet comes back as an empty string, since encodePacket then returns 0.
std::string encode(bool g, uint8_t kind, uint8_t sequence, const std::string& payload) {
  uint8_t out[kSlotChars];
  const size_t n = encodePacket(out, g, kind, sequence,
                                reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  return std::string(reinterpret_cast<char*>(out), n);
}

bool decode(const std::string& line, bool g, Packet* packet) {
  std::string chars = line;
  // decodeLine takes a line as LineCollector leaves it, without the CR.
  if (!chars.empty() && chars.back() == '\r') chars.pop_back();
  return decodeLine(reinterpret_cast<const uint8_t*>(chars.data()), chars.size(), g, packet);
}

std::string hex(const std::string& bytes) {
  std::string out;
  // Room for the space, two digits and the NUL.
  char piece[4];
  for (unsigned char c : bytes) {
    std::snprintf(piece, sizeof piece, "%s%02X", out.empty() ? "" : " ", c);
    out += piece;
  }
  return out;
}

struct KnownLine {
  const char* what;
  bool g;
  uint8_t kind;
  uint8_t sequence;
  // A std::string, because a payload may hold bytes that are not text, zero included.
  std::string payload;
  const char* chars;  // hexadecimal, CR included
};

TEST(TransitCodec, KnownPacketsHaveTheseCharacters) {
  // The offer's bytes are 04 00 00 57 04 47 01 with the sum A7. The first three make the groups 1,
  // 0, 0, 0, hence 31 30 30 30; the last four bits, 0111, are padded to 1C and give 4C.
  const KnownLine rows[] = {
      {"window offer", false, kControl, 0, std::string("W\x04G\x01", 4),
       "31 30 30 30 45 60 41 37 30 4A 4C 0D"},
      // 01 00 00 54 and their sum 55
      {"terminate", false, kControl, 0, "T", "30 40 30 30 45 35 44 0D"},
      // 01 01 02 41 and their CRC 7F 03, in 7-bit groups (one at 0x40 or above)
      {"G acknowledgement", true, kSequenced, 2, "A", "30 A0 50 54 3B DC 36 0D"},
  };
  for (const KnownLine& row : rows) {
    EXPECT_EQ(hex(encode(row.g, row.kind, row.sequence, row.payload)), row.chars) << row.what;
  }
}

TEST(TransitCodec, CrcIsXmodem) {
  // The customary check input for CRCs, for which the XMODEM variant gives 0x31C3.
  const std::string check = "123456789";
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
}

TEST(TransitCodec, FullDataPacketsAre128CharactersWithTheirCR) {
  // Normal: 91 + 4 bytes are 760 bits, 127 groups and the CR. G: 106 + 5 bytes are 888 bits, again
  // 127 groups. One more payload byte in either would make 129 characters.
  EXPECT_EQ(encode(false, kSequenced, 7, std::string(kDataMax, '\xFF')).size(), 128u);
  EXPECT_EQ(encode(true, kSequenced, 7, std::string(kDataMaxG, '\xFF')).size(), 128u);
  EXPECT_EQ(encodedSize(false, kDataMax), 128u);
  EXPECT_EQ(encodedSize(true, kDataMaxG), 128u);
}

TEST(TransitCodec, CharactersStayInTheirRanges) {
  std::string every;
  // 37 is odd, so the 106 bytes are all different and spread over the whole range, which gives the
  // G line groups on both sides of 0x40.
  for (int i = 0; i < 106; ++i) every += static_cast<char>(i * 37);
  for (bool g : {false, true}) {
    const std::string line = encode(g, kSequenced, 1, every.substr(0, g ? 106 : 91));
    // The bound leaves out the CR at the end, which lies outside both ranges.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const unsigned char c = line[i];
      const bool normal = c >= 0x30 && c <= 0x6F;
      const bool high = c >= 0xA0 && c <= 0xDF;
      EXPECT_TRUE(normal || (g && high)) << "g=" << g << " at " << i << ": " << int(c);
    }
  }
}

TEST(TransitCodec, RoundTripsEveryLengthInBothEncodings) {
  for (bool g : {false, true}) {
    for (size_t length = 0; length <= kHeaderPayloadMax; ++length) {
      std::string payload;
      // The bytes depend on the position and on the length, so a shifted or stale payload would
      // not compare equal.
      for (size_t i = 0; i < length; ++i) payload += static_cast<char>(i * 11 + length);
      Packet packet{};
      ASSERT_TRUE(decode(encode(g, kSequenced, static_cast<uint8_t>(length), payload), g, &packet))
          << "g=" << g << " length " << length;
      EXPECT_EQ(packet.length, length);
      EXPECT_EQ(packet.kind, kSequenced);
      EXPECT_EQ(packet.sequence, static_cast<uint8_t>(length));
      // The length is passed because the payload may contain zero bytes.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.payload), length), payload);
      EXPECT_EQ(packet.payload[length], 0);
    }
  }
}

TEST(TransitCodec, TheLongestHeaderFitsAReceivedLine) {
  // 187 payload bytes and 4 more are 1528 bits, or 255 characters without the CR, just what a line
  // keeps; 188 would need 256.
  EXPECT_LE(encodedSize(false, kHeaderPayloadMax) - 1, kLineKept);
  EXPECT_GT(encodedSize(false, kHeaderPayloadMax + 1) - 1, kLineKept);
  EXPECT_LE(encodedSize(true, kHeaderPayloadMax), kSlotChars);
}

TEST(TransitCodec, RefusesLinesWithoutAWholeCheckedPacket) {
  const std::string good = encode(false, kSequenced, 3, "data");
  std::string badSum = good;
  // The new character is a valid one, so it is decoded and not skipped. It alters payload bits and
  // leaves the length byte alone, so the refusal has to come from the check.
  badSum[5] = badSum[5] == '0' ? '1' : '0';
  const std::string goodG = encode(true, kSequenced, 3, "data");
  std::string badCrc = goodG;
  badCrc[4] = badCrc[4] == '0' ? '1' : '0';
  // The row cut to four characters holds 24 bits: length, kind and sequence, but no byte for the
  // sum.
  struct Row {
    const char* what;
    std::string line;
    bool g;
  } rows[] = {
      {"an empty line (an echoed CR)", "\r", false},
      {"an empty line in G", "\r", true},
      {"three bytes and no check", encode(false, kSequenced, 3, "").substr(0, 4), false},
      {"a wrong sum", badSum, false},
      {"a wrong CRC", badCrc, true},
      {"a normal line read as G", good, true},
      {"a G line read as normal", goodG, false},
  };
  for (const Row& row : rows) {
    Packet packet{};
    EXPECT_FALSE(decode(row.line, row.g, &packet)) << row.what;
  }
}

TEST(TransitCodec, RefusesALengthThatDisagreesWithTheBytes) {
  // 05 01 00 41 42 and their sum, encoded by hand: the length says 5, two
  // payload bytes follow.
  const uint8_t bytes[] = {0x05, 0x01, 0x00, 0x41, 0x42, 0x89};
  std::string line;
  uint32_t bits = 0;
  int held = 0;
  // Six bytes are 48 bits, exactly eight groups, so no padding step is needed after the loop.
  for (uint8_t b : bytes) {
    bits = (bits << 8) | b;
    held += 8;
    while (held >= 6) {
      held -= 6;
      line += static_cast<char>(0x30 + ((bits >> held) & 0x3F));
    }
  }
  Packet packet{};
  EXPECT_FALSE(decode(line, false, &packet));
}

TEST(TransitCodec, SkipsCharactersOutsideTheRanges) {
  const std::string good = encode(false, kSequenced, 9, "abc");
  std::string noisy;
  // The CR is left off; three characters below 0x30 follow each good one, so noise falls in the
  // middle of bytes as well as between them.
  for (char c : good.substr(0, good.size() - 1)) {
    noisy += c;
    noisy += "\x18\n ";
  }
  Packet packet{};
  ASSERT_TRUE(decode(noisy, false, &packet));
  // Reading the payload as a C string relies on the NUL that decodeLine puts after it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.payload)), "abc");
  EXPECT_EQ(packet.sequence, 9);
}

TEST(TransitCodec, ALineOfMoreThan255CharactersStartsOver) {
  LineCollector line;
  // A full buffer does not start over by itself; the next character that is not a CR does that,
  // and becomes the first of the new line.
  for (size_t i = 0; i < kLineKept; ++i) EXPECT_FALSE(line.put('0'));
  EXPECT_EQ(line.size(), kLineKept);
  EXPECT_FALSE(line.put('1'));
  EXPECT_EQ(line.size(), 1u);
  EXPECT_EQ(line.chars()[0], '1');
  EXPECT_TRUE(line.put('\r'));
}

TEST(TransitCodec, TooLongAPayloadIsNotEncoded) {
  uint8_t out[kSlotChars];
  // 220 fits the length byte, but would take 300 characters in the normal encoding against the
  // slot's 261. In G it would need 259 and be accepted.
  const std::string big(220, 'x');
  EXPECT_EQ(encodePacket(out, false, kSequenced, 0, reinterpret_cast<const uint8_t*>(big.data()),
                         big.size()),
            0u);
}

}  // namespace
}  // namespace transit
