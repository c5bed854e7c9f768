// The wire: the two checks, masking, and the parameters agreed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bp_wire.h"

namespace bplus {
namespace {

// Pins the byte-level rules of the packet layer against fixed expected values: both check
// algorithms, the escaping of control bytes, and the layout of a finished packet that combines
// them. The quote flags tie the tests together: a 256-entry table, filled from starting values or
// from eight bitmap bytes, tells maskByte and buildPacket which bytes to escape. The last test
// runs a host's parameter bytes through answerParameters and then agreedFrom, which reads the
// settings out of the answer and not out of the host's bytes.
TEST(BplusWire, CrcIsTheCcittFalseOne) {
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16(text, sizeof text), 0x29B1);
  // With no input the start value comes back unchanged, so nothing is XORed in at the end.
  EXPECT_EQ(crc16(text, 0), 0xFFFF);
}

TEST(BplusWire, ChecksumRotatesThenAddsWithEndAroundCarry) {
  struct Step {
    uint8_t sum, byte, result;
  };
  const Step steps[] = {
      {0x00, 0x41, 0x41},                      // no rotation to speak of
      {0x80, 0x00, 0x01},                      // bit 7 goes round to bit 0
      {0x40, 0x01, 0x81}, {0x7F, 0x02, 0x01},  // 0xFE + 0x02 = 0x100: the carry comes back
      {0xFF, 0xFF, 0xFF},                      // 0xFF + 0xFF = 0x1FE -> 0xFE + 1
  };
  for (const Step& s : steps) EXPECT_EQ(checksumByte(s.sum, s.byte), s.result) << int(s.sum);
}

// A masked byte becomes DLE plus a printable character: 0x00-0x1F gain 0x40, while 0x80-0x9F lose
// 0x20, so 0x80 travels as 0x60. The two ranges land on 0x40-0x5F and 0x60-0x7F, which lets
// unmaskByte recover the original from the second byte alone.
TEST(BplusWire, MaskingOfControlAndHighControlBytes) {
  int32_t flags[256];
  startingQuoteFlags(flags);
  struct Row {
    uint8_t byte;
    std::vector<uint8_t> wire;
  };
  const Row rows[] = {
      {0x03, {DLE, 0x43}}, {0x10, {DLE, 0x50}}, {0x1F, {DLE, 0x5F}}, {0x80, {DLE, 0x60}},
      {0x9F, {DLE, 0x7F}}, {0x41, {0x41}},      {0xA0, {0xA0}},      {0x7F, {0x7F}},
  };
  for (const Row& row : rows) {
    uint8_t out[2];
    const size_t n = maskByte(row.byte, flags, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), row.wire) << int(row.byte);
    if (n == 2) {
      EXPECT_EQ(unmaskByte(out[1]), row.byte);
    }
  }
}

TEST(BplusWire, QuoteSetBitSevenIsTheFirstOfItsGroup) {
  // Sets 0-3 cover 0x00-0x1F and sets 4-7 cover 0x80-0x9F. 0x14 is 00010100, so counting from the
  // top bit it flags 3 and 5; the 0x01 in set 7 flags 0x98 + 7 = 0x9F.
  const uint8_t sets[8] = {0x14, 0x00, 0xD4, 0x00, 0x80, 0x00, 0x00, 0x01};
  int32_t flags[256] = {};
  quoteFlagsFromSets(sets, flags);
  std::vector<int> flagged;
  for (int b = 0; b < 256; ++b)
    if (flags[b]) flagged.push_back(b);
  // ETX, ENQ, DLE, XON, XOFF, NAK; 0x80; 0x9F.
  EXPECT_EQ(flagged, (std::vector<int>{0x03, 0x05, 0x10, 0x11, 0x13, 0x15, 0x80, 0x9F}));
}

TEST(BplusWire, PacketLayoutWithTypeAfterT) {
  int32_t flags[256];
  startingQuoteFlags(flags);
  const uint8_t data[] = {0x03, 'a'};
  uint8_t out[kMaxPacket];
  const size_t n = buildPacket(out, '5', true, 'D', data, sizeof data, false, flags);
  uint8_t sum = 0;
  // The sum covers the sequence digit through ETX, with data bytes in unmasked form; the leading
  // DLE 'B' and the DLE that masks 0x03 stay out of it.
  for (uint8_t b : {uint8_t('5'), uint8_t('T'), uint8_t('D'), uint8_t(0x03), uint8_t('a'), ETX})
    sum = checksumByte(sum, b);
  std::vector<uint8_t> want = {DLE, 'B', '5', 'T', 'D', DLE, 0x43, 'a', ETX};
  uint8_t masked[2];
  // The check byte goes through masking too, since its value could be a control byte.
  const size_t m = maskByte(sum, flags, masked);
  want.insert(want.end(), masked, masked + m);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), want);
}

struct Negotiation {
  const char* name;
  std::vector<uint8_t> host;
  bool useCrc;
  int32_t blockSize;
  bool resume;
  uint8_t set0, set2;  // the quote bytes for 0x00-0x07 and 0x10-0x17
};

TEST(BplusWire, AnswerAndAgreement) {
  const std::vector<uint8_t> none(17, 0);
  // Index 2 is the block size, index 3 the check method, and 6 to 13 are the eight quote sets. The
  // host's 0x01 is merged into our own sets: 0x14 | 0x01 = 0x15 and 0xD4 | 0x01 = 0xD5.
  std::vector<uint8_t> full = {9, 9, 9, 9, 9, 9, 0x01, 0, 0x01, 0, 0, 0, 0, 0, 9, 9, 9};
  std::vector<uint8_t> bs4 = full;
  // Block sizes count in units of 128 bytes: 4 gives 512, and 9 is cut to our 8, giving 1024. A 0
  // also ends up as 512.
  bs4[2] = 4;
  std::vector<uint8_t> cm0 = full;
  cm0[3] = 0;
  const Negotiation cases[] = {
      {"all zero", none, false, 512, false, 0x14, 0xD4},
      {"host above ours", full, true, 1024, true, 0x15, 0xD5},
      {"block size 4", bs4, true, 512, true, 0x15, 0xD5},
      {"checksum", cm0, false, 1024, true, 0x15, 0xD5},
      {"only six bytes", {2, 2, 8, 1, 1, 0}, true, 1024, false, 0x14, 0xD4},
  };
  for (const Negotiation& c : cases) {
    SCOPED_TRACE(c.name);
    // agreedFrom gets no length, so the array starts zeroed to give defined values beyond what a
    // short answer fills.
    uint8_t answer[64] = {};
    answerParameters(c.host.data(), c.host.size(), answer);
    const Agreed agreed = agreedFrom(answer);
    EXPECT_EQ(agreed.useCrc, c.useCrc);
    EXPECT_EQ(agreed.blockSize, c.blockSize);
    EXPECT_EQ(agreed.resumeAllowed, c.resume);
    EXPECT_EQ(agreed.quoteSets[0], c.set0);
    EXPECT_EQ(agreed.quoteSets[2], c.set2);
  }
  // Beyond our parameters the answer is 0.
  std::vector<uint8_t> longer(20, 0xFF);
  uint8_t answer[64] = {};
  EXPECT_EQ(answerParameters(longer.data(), longer.size(), answer), 20u);
  EXPECT_EQ(answer[17], 0);
  EXPECT_EQ(answer[19], 0);
  EXPECT_EQ(answer[2], 8);
}

}  // namespace
}  // namespace bplus
