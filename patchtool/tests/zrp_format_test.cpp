// Difference file format: CRC, entry headers, the entry search, length
// forms and the operation bytes of the worked examples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zrp_crc.h"
#include "zrp_format.h"
#include "zrp_test_util.h"

// The published check value of CRC-32/MPEG-2. That form has no final XOR, so empty input gives
// back the start value, all ones.
TEST(ZrpCrc, CheckValueOfTheNineDigits) {
  const char* digits = "123456789";
  EXPECT_EQ(ZrpCrc(reinterpret_cast<const BYTE*>(digits), 9), 0x0376E6E7u);
  EXPECT_EQ(ZrpCrc(nullptr, 0), 0xFFFFFFFFu);
}

// The bytewise form is the yardstick. The lengths lie on both sides of 8 and 16, and the splits
// make the second call start at odd offsets with the state the first one returned. With no final
// XOR, that state can be passed on as it is.
TEST(ZrpCrc, FastFormEqualsTheByteTableAtEveryLengthAndSplit) {
  const Bytes data = RandomBytes(1000, 7);
  for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 999u, 1000u}) {
    const uint32_t expected = ZrpCrcUpdateBytewise(kZrpCrcInit, data.data(), length);
    EXPECT_EQ(ZrpCrc(data.data(), length), expected) << length;
    for (size_t split : {1u, 3u, 8u, 13u}) {
      // Otherwise length - split would wrap round to a huge size.
      if (split > length) continue;
      const uint32_t first = ZrpCrcUpdate(kZrpCrcInit, data.data(), split);
      EXPECT_EQ(ZrpCrcUpdate(first, data.data() + split, length - split), expected)
          << length << " split " << split;
    }
  }
}

// The reference implementation of CRC-32/MPEG-2 in python3-crcmod, on a
// real file.
TEST(ZrpCrc, AgreesWithCrcmodOnARealFile) {
  const std::string probe = "/usr/bin/python3 -c 'import crcmod' 2>/dev/null";
  // Without the module the test is skipped and not failed, so the suite runs on machines that lack
  // it.
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "SKIPPED: python3-crcmod is not installed";
  const std::string file = std::string(QOR_TEST_SOURCE_DIR) + "/zrp_encoder.cpp";
  // The polynomial is written with its leading 1 bit, as crcmod wants it. The other arguments set
  // an all-ones start, highest bit first and no final XOR.
  const std::string command =
      "/usr/bin/python3 -c \"import crcmod,sys; f=crcmod.mkCrcFun(0x104C11DB7, initCrc=0xFFFFFFFF, "
      "rev=False, xorOut=0); print('%08x' % f(open(sys.argv[1],'rb').read()))\" " +
      file;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  const Bytes data = ReadFileBytes(file);
  ASSERT_FALSE(data.empty());
  char mine[16];
  // fgets keeps the line end that print writes, so the text compared with it needs one as well.
  std::snprintf(mine, sizeof mine, "%08x\n", ZrpCrc(data.data(), data.size()));
  EXPECT_STREQ(line, mine);
}

namespace {

// Leaves the header length and header CRC unset: ZrpBuildHeader works them out, and writes the
// length back into the info it is given.
ZrpHeaderInfo sampleHeader(const std::string& source, const std::string& dest) {
  ZrpHeaderInfo info;
  info.fixed.osType = kZrpOsWin32;
  info.fixed.constantOne = 1;
  info.fixed.flags = kZrpFlagMilliseconds;
  info.fixed.writerVersion = kZrpWriterVersion;
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 1;
  t.wDay = 2;
  t.wHour = 3;
  t.wMinute = 4;
  t.wSecond = 5;
  t.wMilliseconds = 678;
  ZrpFormatTime(t, info.fixed.sourceTime);
  ZrpFormatTime(t, info.fixed.destTime);
  info.fixed.sourceSize = 10;
  info.fixed.destSize = 20;
  info.sourceName = source;
  info.destName = dest;
  return info;
}

}  // namespace

// 94 bytes come before the names. Then follow a two-byte length, "a.txt" with its NUL (6) and a
// two-byte length of 0: 94 + 2 + 6 + 2 = 104. An empty destination name gets no NUL of its own.
TEST(ZrpHeader, SameFiveCharacterNamesMakeA104ByteHeader) {
  ZrpHeaderInfo info = sampleHeader("a.txt", "");
  const Bytes header = ZrpBuildHeader(info);
  ASSERT_EQ(header.size(), 104u);
  // The plus makes a temporary value, because gtest takes its arguments by reference and a packed
  // field cannot be bound to one.
  EXPECT_EQ(+info.fixed.headerLength, 104u);
  EXPECT_EQ(header[94], 6);   // source name length with its NUL
  EXPECT_EQ(header[102], 0);  // destination name length 0
  EXPECT_EQ(header[103], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[96])), "a.txt");
  // The fixed bytes behind the CRC. The magic 5a 52 50 stands at offset 10, and 68 00 00 00 at
  // offset 14 is 104, lowest byte first.
  EXPECT_EQ(Hex(Bytes(header.begin() + 4, header.begin() + 18)),
            "02 01 01 00 16 01 5a 52 50 00 68 00 00 00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[18])), "2024/01/02 03:04:05:678");
}

// Here the destination name is stored too: 94 + 2 + 8 + 2 + 8 = 114, which puts its length at 104
// and its text at 106.
TEST(ZrpHeader, TwoSevenCharacterNamesMakeA114ByteHeader) {
  ZrpHeaderInfo info = sampleHeader("old.bin", "new.bin");
  const Bytes header = ZrpBuildHeader(info);
  ASSERT_EQ(header.size(), 114u);
  EXPECT_EQ(header[104], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[106])), "new.bin");
  ZrpHeaderInfo back;
  ASSERT_EQ(ZrpParseHeader(header.data(), header.size(), back), ZrpHeaderStatus::ok);
  EXPECT_EQ(back.sourceName, "old.bin");
  EXPECT_EQ(back.destName, "new.bin");
  // The CRC fills the first four bytes and cannot cover itself, so it starts at offset 4.
  EXPECT_EQ(+back.fixed.headerCrc, ZrpCrc(header.data() + 4, header.size() - 4));
}

// Flips one bit in each byte in turn, the stored CRC and the lengths included. Which status comes
// back depends on the place, so the test only asks that it is not ok.
TEST(ZrpHeader, EveryDamagedByteIsDetected) {
  ZrpHeaderInfo info = sampleHeader("old.bin", "new.bin");
  const Bytes header = ZrpBuildHeader(info);
  for (size_t i = 0; i < header.size(); ++i) {
    Bytes damaged = header;
    damaged[i] ^= 0x01;
    ZrpHeaderInfo back;
    EXPECT_NE(ZrpParseHeader(damaged.data(), damaged.size(), back), ZrpHeaderStatus::ok) << i;
  }
}

// Headers whose CRC is right but whose lengths disagree with the file.
TEST(ZrpHeader, LengthsAreCheckedAgainstTheFile) {
  ZrpHeaderInfo info = sampleHeader("old.bin", "new.bin");
  const Bytes good = ZrpBuildHeader(info);
  struct Case {
    const char* what;
    size_t offset;
    uint16_t value;
    // True writes value as the two bytes of a name length, false as the four bytes of the header
    // length.
    bool wide;
    ZrpHeaderStatus expected;
  };
  // The name rows work on a 114-byte header. A source length of 7 ends on the last letter of
  // "old.bin" and not on its NUL; a destination length of 9 from offset 106 ends at 115, one byte
  // too far.
  const Case cases[] = {
      {"header length past the file", 14, 0x7FFF, false, ZrpHeaderStatus::truncated},
      {"header length below the smallest", 14, 50, false, ZrpHeaderStatus::badLength},
      {"source name length 0", 94, 0, true, ZrpHeaderStatus::badNames},
      {"source name past the header", 94, 200, true, ZrpHeaderStatus::badNames},
      {"source name without its NUL", 94, 7, true, ZrpHeaderStatus::badNames},
      {"destination name past the header", 104, 9, true, ZrpHeaderStatus::badNames},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    bytes.resize(bytes.size() + 64, 0xAA);  // the file goes on after the header
    if (c.wide) {
      bytes[c.offset] = uint8_t(c.value);
      bytes[c.offset + 1] = uint8_t(c.value >> 8);
    } else {
      const uint32_t v = c.value;
      std::memcpy(&bytes[c.offset], &v, 4);
    }
    uint32_t length;
    std::memcpy(&length, &bytes[14], 4);
    // The CRC is renewed over the length the header now claims, so that the length checks and not
    // the CRC must refuse it. For 0x7FFF there are not that many bytes to sum, and below 4 the
    // subtraction would wrap.
    if (length >= 4 && length <= bytes.size()) {
      const uint32_t crc = ZrpCrc(bytes.data() + 4, length - 4);
      std::memcpy(bytes.data(), &crc, 4);
    }
    ZrpHeaderInfo back;
    // For the header length rows the parser also sees the 64 bytes behind the header, 178 in all;
    // the name rows end exactly with the header.
    EXPECT_EQ(ZrpParseHeader(bytes.data(), good.size() + (c.offset == 14 ? 64 : 0), back),
              c.expected)
        << c.what;
  }
  ZrpHeaderInfo back;
  // The header itself is good here and only the data given is too short, down to a single missing
  // byte.
  EXPECT_EQ(ZrpParseHeader(good.data(), 50, back), ZrpHeaderStatus::truncated);
  EXPECT_EQ(ZrpParseHeader(good.data(), good.size() - 1, back), ZrpHeaderStatus::truncated);
}

TEST(ZrpHeader, TimeTextIsParsedByPosition) {
  // The last field has two digits where the writer's sample has three; it is read as the number 7.
  char text[kZrpTimeTextSize] = "1999/12/31 23:59:58:07";
  const SYSTEMTIME t = ZrpParseTime(text);
  EXPECT_EQ(t.wYear, 1999);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wDay, 31);
  EXPECT_EQ(t.wHour, 23);
  EXPECT_EQ(t.wMinute, 59);
  EXPECT_EQ(t.wSecond, 58);
  EXPECT_EQ(t.wMilliseconds, 7);
  char full[kZrpTimeTextSize];
  std::memset(full, '9', sizeof full);  // no NUL anywhere: bounded by the field
  EXPECT_EQ(ZrpTimeText(full).size(), kZrpTimeTextSize);
  // The year wanted is 0xFFFF, the largest WORD, and not the 9999 of the first four digits.
  EXPECT_EQ(ZrpParseTime(full).wYear, 0xFFFF);
}

// Tries are made at 0, 128, 256 and so on, 128 of them, so the last is at 127 * 128 = 16256. An
// entry at 16384 would need one more try, and one at 100 lies between two.
TEST(ZrpSearch, HeaderIsFoundOnTheLastOfTheHundredTwentyEighthTry) {
  ZrpHeaderInfo info = sampleHeader("a.txt", "");
  const Bytes header = ZrpBuildHeader(info);
  for (size_t offset : {size_t(0), size_t(128), size_t(16256), size_t(16384), size_t(100)}) {
    Bytes file(offset, 0x20);
    file.insert(file.end(), header.begin(), header.end());
    const std::optional<size_t> at = ZrpFindEntry(file.data(), file.size(), 0);
    if (offset % 128 == 0 && offset <= 16256) {
      ASSERT_TRUE(at.has_value()) << offset;
      EXPECT_EQ(*at, offset);
    } else {
      EXPECT_FALSE(at.has_value()) << offset;
    }
  }
  // The header length ends with byte 17, so 18 bytes are the least a try can work with.
  EXPECT_FALSE(ZrpFindEntry(header.data(), 17, 0).has_value());  // shorter than a probe
}

// The lengths stand at both ends of each range: one byte up to 15, two up to 2047, three up to
// 65535 and five above.
TEST(ZrpLengthForm, ShortestFormForEachRange) {
  const struct {
    uint32_t n;
    size_t bytes;
  } cases[] = {{1, 1},     {15, 1},    {16, 2},      {2047, 2},       {2048, 3},
               {65535, 3}, {65536, 5}, {1000000, 5}, {0xFFFFFFFFu, 5}};
  for (const auto& c : cases) {
    // These are the operations that carry a length; a modify window has a mask instead.
    for (ZrpOp op : {kZrpCopy, kZrpSkip, kZrpInsert, kZrpReplaceOne}) {
      BYTE out[5];
      const size_t size = ZrpEncodeOp(op, c.n, out);
      EXPECT_EQ(size, c.bytes) << c.n;
      if (size >= 3) {
        EXPECT_EQ(out[0] & 0x0C, 0) << c.n;  // bits 2 and 3 unused
      }
      ZrpOp back;
      uint32_t n = 0;
      // Returns the number of bytes used, which must equal what the encoder wrote.
      EXPECT_EQ(ZrpDecodeOp(out, size, back, n), size) << c.n;
      EXPECT_EQ(n, c.n);
      EXPECT_EQ(back, op);
      // With the last byte missing the answer is 0 and never a shorter length. For the one-byte
      // form this means no input at all.
      EXPECT_EQ(ZrpDecodeOp(out, size - 1, back, n), 0u) << "cut short " << c.n;
    }
  }
}

// The two-byte form spreads the length over both bytes, so all 2032 values are tried. ASSERT stops
// at the first wrong one and so spares the log.
TEST(ZrpLengthForm, EveryTwoByteLengthRoundTrips) {
  for (uint32_t n = 16; n <= 2047; ++n) {
    BYTE out[5];
    ASSERT_EQ(ZrpEncodeOp(kZrpSkip, n, out), 2u);
    ZrpOp op;
    uint32_t back;
    ASSERT_EQ(ZrpDecodeOp(out, 2, op, back), 2u);
    ASSERT_EQ(back, n);
  }
}

TEST(ZrpLengthForm, WorkedExampleBytes) {
  BYTE out[5];
  ASSERT_EQ(ZrpEncodeOp(kZrpCopy, 15, out), 1u);
  // The one-byte form holds the length less one, from bit 2 up: 0x80 + 14 * 4 = 0xB8, with 0 in
  // the low bits for copy.
  EXPECT_EQ(out[0], 0xB8);
  ASSERT_EQ(ZrpEncodeOp(kZrpInsert, 300, out), 2u);
  // 300 is 256 + 44: the second byte holds 44 (0x2c) and the first carries the 256 next to the
  // operation.
  EXPECT_EQ(Hex(Bytes(out, out + 2)), "e2 2c");
}
