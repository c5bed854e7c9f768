// The image's accessors stay inside it, and slot numbers read as the
// macro language reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "macro/image.h"

namespace {

// Pins down how numbers and offsets behave at their limits. Slot numbers are parsed from leading
// digits and wrap at 16 or 32 bits. Values and operand fetches that cross the image's last byte go
// on at offset 0, while plain texts stop there. Slot operands are turned into offsets either
// directly or through the image's local area, whose base and capacity the tests set by hand.
struct NumberCase {
  const char* text;
  uint16_t value16;
  uint32_t value32;
};

// Overflow wraps and does not saturate: 70000 - 65536 = 4464. A sign or a leading blank is no
// digit, so parsing ends at once with 0.
TEST(MacroNumbers, LeadingDigitsWithWraparound) {
  const NumberCase cases[] = {
      {"", 0, 0},
      {"0", 0, 0},
      {"12ab", 12, 12},
      {"ab12", 0, 0},
      {"65535", 65535, 65535},
      {"65536", 0, 65536},
      {"65537", 1, 65537},
      {"70000", 4464, 70000},
      {"-5", 0, 0},
      {"+5", 0, 0},
      {" 5", 0, 0},
      {"4294967295", 65535, 4294967295u},
      {"4294967296", 0, 0},
      {"4294967301", 5, 5},
      {"99999999999999999999", 65535, 1661992959u},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(parseNumber16(c.text), c.value16) << c.text;
    EXPECT_EQ(parseNumber32(c.text), c.value32) << c.text;
  }
}

// Values are stored low byte first: 0x1234 at 0xFFFF puts 0x34 there and 0x12 at 0.
TEST(MacroImageAccess, ValuesWrapAtTheImageEnd) {
  MacroImage image;
  image.setWord(0xFFFF, 0x1234);
  EXPECT_EQ(image.byte(0xFFFF), 0x34);
  EXPECT_EQ(image.byte(0x0000), 0x12);
  EXPECT_EQ(image.word(0xFFFF), 0x1234);
  image.setDword(0xFFFE, 0xA1B2C3D4);
  EXPECT_EQ(image.dword(0xFFFE), 0xA1B2C3D4u);
  EXPECT_EQ(image.byte(0x0001), 0xA1);
  EXPECT_EQ(image.bytes()[kMacroImageBytes], 0) << "the guard is not written by values";
}

TEST(MacroImageAccess, TextsStopAtTheImageEndAndSlotsAt127Bytes) {
  MacroImage image;
  for (std::size_t i = 0xFF00; i < kMacroImageBytes; ++i) image.setByte(uint16_t(i), 'x');
  EXPECT_EQ(image.text(0xFF00).size(), 0x100u);
  EXPECT_EQ(image.text(0xFFFF).size(), 1u);
  EXPECT_EQ(image.text(0xFF00, 10).size(), 10u);
  EXPECT_EQ(image.slotText(0xFF00).size(), kMacroSlotTextMax);

  // Slots, unlike plain texts, run on past the image's end: the closing NUL goes to 0xFFF0 + 127 =
  // 0x1006F, so the buffer must have room there.
  image.storeSlot(0xFFF0, std::string(300, 'y'));
  EXPECT_EQ(image.slotText(0xFFF0), std::string(127, 'y'));
  EXPECT_EQ(image.bytes()[0xFFF0 + 127], 0);
  image.storeSlot(MacroImage::globalSlotOffset(3), "abc");
  EXPECT_EQ(image.slotText(3 * 128), "abc");
}

// Slots are 128 bytes apart, so slot 1 starts at 0x2003 + 0x80 = 0x2083.
TEST(MacroImageAccess, LocalSlotsOnlyBelowTheCapacity) {
  MacroImage image;
  image.localBase = 0x2003;
  image.localCapacity = 2;
  EXPECT_EQ(image.localSlotOffset(0), 0x2003);
  EXPECT_EQ(image.localSlotOffset(1), 0x2083);
  EXPECT_FALSE(image.localSlotOffset(2));
  EXPECT_FALSE(image.localSlotOffset(255));
}

TEST(MacroImageAccess, OperandFetchesWrapAtTheImageEnd) {
  MacroImage image;
  image.setByte(0xFFFD, 7);
  image.setWord(0xFFFE, 0xBEEF);
  uint16_t pc = 0xFFFD;
  EXPECT_EQ(image.fetchByte(pc), 7);
  EXPECT_EQ(image.fetchWord(pc), 0xBEEF);
  // One byte and one word advance pc by 3, from 0xFFFD round to 0.
  EXPECT_EQ(pc, 0x0000);

  std::memcpy(image.bytes() + 0x2000, "ab\0c", 4);
  pc = 0x2000;
  EXPECT_EQ(image.fetchText(pc), "ab");
  EXPECT_EQ(pc, 0x2003);
  image.setByte(0xFFFE, 'x');
  image.setByte(0xFFFF, 'y');
  pc = 0xFFFE;
  EXPECT_EQ(image.fetchText(pc), "xy") << "a text without its NUL stops at the image's end";
  // pc moves on by the two characters and one more for the NUL, although none was there: 0xFFFE +
  // 3 wraps to 1.
  EXPECT_EQ(pc, 0x0001);
}

struct SlotCase {
  uint8_t slot;
  unsigned firstLocal;
  std::optional<uint16_t> offset;
};

// Operands below 0x40 are global slots and ignore firstLocal. From 0x40 on, the local index is
// slot - 0x40 + firstLocal: 0x41 with 2 gives 3, the last of four, and 0x42 with 2 gives 4, which
// has no offset.
TEST(MacroImageAccess, SlotOperandsByFrame) {
  MacroImage image;
  image.localBase = 0x4003;
  image.localCapacity = 4;
  const SlotCase cases[] = {
      {0x00, 0, 0x0000},       {0x34, 3, 52 * 128},         {0x3F, 0, 0x1F80},
      {0x40, 0, 0x4003},       {0x41, 2, 0x4003 + 3 * 128}, {0x42, 2, std::nullopt},
      {0xFF, 0, std::nullopt},
  };
  for (const SlotCase& c : cases) {
    EXPECT_EQ(image.slotOffset(c.slot, c.firstLocal), c.offset)
        << int(c.slot) << " " << c.firstLocal;
  }
}

}  // namespace
