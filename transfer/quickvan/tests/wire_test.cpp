// Quick-VAN packets and header fields, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qv_wire.h"

namespace quickvan {
namespace {

// Takes the length explicitly, so NUL bytes inside a packet are compared too.
std::string bytes(const uint8_t* data, size_t length) {
  return std::string(reinterpret_cast<const char*>(data), length);
}

// A control packet is 0x02, the type, the sequence byte, the text, a check byte and a carriage
// return. The check byte is the low 8 bits of the sum of all before it, with the high bit set. For
// 'A' and block 9 that is 0x02 + 0x41 + 0x89 = 0xCC. The literals are split where a digit or an A
// follows a hex escape, which would otherwise swallow it.
TEST(QuickVanWire, ControlPacketsAsTheReceiverSendsThem) {
  const struct {
    uint8_t type;
    int32_t block;
    const char* text;
    std::string wire;
  } cases[] = {
      // The resume point of a local file of 1000 bytes: 7 whole blocks.
      {'P', 0, "7",
       std::string("\x02P\x80"
                   "7") +
           char(((0x02 + 'P' + 0x80 + '7') & 0xFF) | 0x80) + "\r"},
      {'R', 0, "10300",
       std::string("\x02R\x80"
                   "10300") +
           char(((0x02 + 'R' + 0x80 + '1' + '0' + '3' + '0' + '0') & 0xFF) | 0x80) + "\r"},
      {'A', 9, "",
       std::string("\x02"
                   "A\x89") +
           char(((0x02 + 'A' + 0x89) & 0xFF) | 0x80) + "\r"},
      {'N', 130, "", std::string("\x02N\x82") + char(((0x02 + 'N' + 0x82) & 0xFF) | 0x80) + "\r"},
      {'T', 3, "0",
       std::string("\x02T\x83"
                   "0") +
           char(((0x02 + 'T' + 0x83 + '0') & 0xFF) | 0x80) + "\r"},
  };
  for (const auto& c : cases) {
    uint8_t packet[4 + kControlTextMax];
    const size_t length = buildControl(packet, c.type, controlSequence(c.type, c.block), c.text);
    EXPECT_EQ(bytes(packet, length), c.wire) << c.type;
  }
}

// sequenceFits also rewrites the byte it is given. For A, N and T it takes off the high bit, so
// 0x89 becomes block 9; for P and S the byte stays 0x80. A byte without the high bit is refused,
// and so is 0x81 for P.
TEST(QuickVanWire, SequenceBytesFitTheirTypes) {
  const struct {
    uint8_t type;
    uint8_t sequence;
    bool fits;
    uint8_t block;
  } cases[] = {
      {'A', 0x89, true, 9},   {'A', 0x09, false, 0},   {'N', 0x80, true, 0},
      {'T', 0xFF, true, 127}, {'P', 0x80, true, 0x80}, {'P', 0x81, false, 0},
      {'R', 0x00, false, 0},  {'S', 0x80, true, 0x80},
  };
  for (const auto& c : cases) {
    uint8_t sequence = c.sequence;
    EXPECT_EQ(sequenceFits(c.type, &sequence), c.fits) << c.type << int(c.sequence);
    // After a refusal the value left in the byte is not looked at.
    if (c.fits) {
      EXPECT_EQ(sequence, c.block) << c.type;
    }
  }
}

TEST(QuickVanWire, CommandPacketsCarry129TextBytesAndTheSum) {
  const uint8_t text[] = {'2', 0xC8, '0'};
  uint8_t packet[kCommandPacket];
  buildCommand(packet, text, sizeof text);
  EXPECT_EQ(packet[0], SOH);
  EXPECT_EQ(packet[1], 0x00);
  EXPECT_EQ(bytes(packet + 2, 3),
            "2\xC8"
            "0");
  // The unused text is filled with zeros, which add nothing to the sum.
  for (size_t i = 5; i < kCommandPacket - 1; ++i) ASSERT_EQ(packet[i], 0) << i;
  // 0x01 + 0x32 + 0xC8 + 0x30 = 0x12B.
  EXPECT_EQ(packet[131], 0x2B);
  EXPECT_TRUE(commandCheckFits(packet));
  // Even a byte in the filling counts: the sum becomes 0x2C while the packet still says 0x2B.
  packet[100] = 1;
  EXPECT_FALSE(commandCheckFits(packet));
}

TEST(QuickVanWire, BlocksCarryTheirNumberComplementAndDataSum) {
  uint8_t data[kBlockSize];
  // 7 is odd, so the 128 bytes all differ and a shifted copy would show.
  for (size_t i = 0; i < kBlockSize; ++i) data[i] = static_cast<uint8_t>(i * 7);
  const struct {
    int32_t number;
    uint8_t low, complement;
  } cases[] = {{1, 0x01, 0xFE}, {255, 0xFF, 0x00}, {256, 0x00, 0xFF}, {300, 0x2C, 0xD3}};
  // The number travels as its low byte and that byte's complement: 300 is 0x12C, sent as 0x2C and
  // 0xD3. Unlike the sum of a command packet, the block's sum leaves out the leading bytes, so it
  // is the same for all four numbers.
  for (const auto& c : cases) {
    uint8_t packet[kBlockPacket];
    buildBlock(packet, c.number, data);
    EXPECT_EQ(packet[0], SOH);
    EXPECT_EQ(packet[1], c.low) << c.number;
    EXPECT_EQ(packet[2], c.complement) << c.number;
    EXPECT_EQ(bytes(packet + 3, kBlockSize), bytes(data, kBlockSize));
    // The low 8 bits of 7 x (0 + 1 + ... + 127) = 56896.
    EXPECT_EQ(packet[131], 0x40) << c.number;
  }
}

// Fixes the zone, since header times are local, and puts the old one back for the tests that
// follow.
class QuickVanHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer from getenv. hadTz_ tells an empty
    // variable from one that was not set.
    savedTz_ = old ? old : "";
    hadTz_ = old != nullptr;
    setenv("TZ", "JST-9", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(QuickVanHeader, HeaderTextRoundTripsNameSizeAndLocalTime) {
  uint8_t text[kCommandText];
  // 2001-02-03 13:05:06 in Japan.
  const int32_t time = 981173106;
  // The length counts the last NUL: 11 + 1 + 4 + 1 + 14 + 1 = 32.
  const size_t length = buildHeaderText(text, "data.bin", 5000, time);
  const std::string expected =
      std::string("101data.bin") + '\0' + "5000" + '\0' + "20010203130506" + '\0';
  ASSERT_EQ(bytes(text, length), expected);
  for (size_t i = length; i < kCommandText; ++i) ASSERT_EQ(text[i], 0);
  char name[130];
  const HeaderFields fields = parseHeaderText(text, kCommandText, name, sizeof name);
  EXPECT_STREQ(name, "data.bin");
  EXPECT_EQ(fields.size, 5000u);
  EXPECT_EQ(fields.time, time);
  EXPECT_TRUE(fields.complete);
}

TEST_F(QuickVanHeader, ANameThatDoesNotFitTheCommandTextIsRefused) {
  uint8_t text[kCommandText];
  // 3 + name + NUL + "5000" NUL + 14 digits NUL = 129 at most.
  EXPECT_NE(buildHeaderText(text, std::string(105, 'n').c_str(), 5000, 981173106), 0u);
  // One character more makes 130 bytes. The result is then 0 and not a shortened name.
  EXPECT_EQ(buildHeaderText(text, std::string(106, 'n').c_str(), 5000, 981173106), 0u);
  EXPECT_EQ(buildHeaderText(text, std::string(200, 'n').c_str(), 0, 0), 0u);
}

// Digits missing from the time count as zero: without the seconds the result is 6 less, without
// the minutes 306 less. An empty text gives 0.
TEST_F(QuickVanHeader, DatesAreReadWithMissingDigitsAsZero) {
  const struct {
    const char* digits;
    int32_t time;  // -1: today's hour, minute and second
  } cases[] = {
      {"20010203130506", 981173106},
      {"200102031305", 981173100},  // seconds missing
      {"2001020313", 981172800},
      {"", 0},  // no date: no time
  };
  for (const auto& c : cases) EXPECT_EQ(parseLocalTime(c.digits), c.time) << c.digits;
  // A date alone takes the time of day from now.
  const int32_t dateOnly = parseLocalTime("20010203");
  // 981126000 is midnight of that day in Japan. The hour comes from the clock, so the test can ask
  // no more than that the result lies within the day.
  EXPECT_GE(dateOnly, 981126000);
  EXPECT_LT(dateOnly, 981126000 + 86400);
}

TEST_F(QuickVanHeader, FieldsCutOffOrOverlongDegrade) {
  char name[130];
  // No terminating NUL anywhere in the 129 bytes: the name takes them all.
  uint8_t text[kCommandText];
  std::memset(text, 'x', sizeof text);
  HeaderFields fields = parseHeaderText(text, sizeof text, name, sizeof name);
  // 129 bytes less the 3 in front of the name leave 126, which fit the buffer with their NUL.
  EXPECT_EQ(std::strlen(name), kCommandText - 3);
  EXPECT_EQ(fields.size, 0u);
  EXPECT_EQ(fields.time, 0);
  EXPECT_FALSE(fields.complete);
  // A size past 32 bits saturates.
  const std::string header = std::string("101a") + '\0' + "99999999999" + '\0';
  // The zeros after the size read as an empty but ended date, so the time is 0 and the header
  // still counts as complete.
  std::memset(text, 0, sizeof text);
  std::memcpy(text, header.data(), header.size());
  fields = parseHeaderText(text, sizeof text, name, sizeof name);
  EXPECT_EQ(fields.size, 0xFFFFFFFFu);
  EXPECT_EQ(fields.time, 0);
  EXPECT_TRUE(fields.complete);
}

}  // namespace
}  // namespace quickvan
