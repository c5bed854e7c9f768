// Creating patch data: the worked examples as operation transcripts, and
// round trips through the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "zrp_decoder.h"
#include "zrp_format.h"
#include "zrp_test_util.h"

using Lines = std::vector<std::string>;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void expectRoundTrip(const Bytes& src, const Bytes& dst, const ZrpParams& params = {}) {
  const Bytes patch = EncodePatch(src, dst, params);
  bool ok = false;
  const Bytes back = DecodePatch(patch, src, dst.size(), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(back.size(), dst.size());
  EXPECT_TRUE(back == dst);
}

ZrpParams withWindow(int window) {
  ZrpParams p;
  p.window = window;
  return p;
}

}  // namespace

TEST(ZrpEncode, IdenticalFilesAreOneCopy) {
  const Bytes data = RandomBytes(100000, 1);
  EXPECT_EQ(OpLines(EncodePatch(data, data)), Lines{"copy 100000"});
  EXPECT_EQ(Hex(EncodePatch(text("hello world!!!!"), text("hello world!!!!"))), "b8");
}

TEST(ZrpEncode, EmptySourceIsOneInsertAndEmptyDestinationOneSkip) {
  EXPECT_EQ(OpLines(EncodePatch({}, text("abc"))), Lines{"insert 3 616263"});
  EXPECT_EQ(OpLines(EncodePatch(RandomBytes(70000, 2), {})), Lines{"skip 70000"});
  EXPECT_TRUE(EncodePatch({}, {}).empty());
}

TEST(ZrpEncode, ModifyWindowOfTheWorkedExample) {
  Bytes src = text("ABCDEFGHIJKLMNO");
  Bytes dst = src;
  dst[0] += 1;
  dst[14] -= 1;
  EXPECT_EQ(Hex(EncodePatch(src, dst)), "40 01 01 ff");
}

TEST(ZrpEncode, OneTwoOrNoChangesInAWindow) {
  const Bytes src = RandomBytes(75, 3);
  Bytes one = src;
  one[4] += 7;
  EXPECT_EQ(OpLines(EncodePatch(src, one)), (Lines{"replace 5 +07", "copy 60"}));
  EXPECT_EQ(Hex(EncodePatch(src, one)).substr(0, 6), "93 07 ");
  Bytes two = src;
  two[1] += 1;
  two[2] += 2;
  EXPECT_EQ(OpLines(EncodePatch(src, two)), (Lines{"modify 0006 0102", "copy 60"}));

  // Inside a modify stretch (no realignment found), a window without
  // differences is 00 00.
  Bytes mostly = src;
  for (size_t i = 0; i < mostly.size(); ++i) {
    if (i < 30 || i >= 45) mostly[i] ^= 0x55;
  }
  ZrpParams narrow;
  narrow.wideSearch = false;
  const Lines lines = OpLines(EncodePatch(src, mostly, narrow));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "modify 0000 ");
  EXPECT_EQ(lines[0].substr(0, 12), "modify 7fff ");
}

// Skipping 3 source bytes and inserting 3 destination bytes realign
// equally well (93): the source bytes are skipped.
TEST(ZrpEncode, TieAtOneShiftSkipsSourceBytes) {
  Bytes src;
  for (int i = 0; i < 40; ++i) src.push_back(BYTE('a' + i % 6));
  Bytes dst(src.begin() + 3, src.end());
  dst[5] = 'z';
  const Lines lines = OpLines(EncodePatch(src, dst, withWindow(4)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "skip 3");
  expectRoundTrip(src, dst, withWindow(4));
}

// A destination shift of 2 and a source shift of 3 realign equally well:
// the smaller shift wins.
TEST(ZrpEncode, TieBetweenShiftsTakesTheSmaller) {
  Bytes src;
  for (int i = 0; i < 40; ++i) src.push_back(BYTE('a' + i % 5));
  Bytes dst(src.begin() + 3, src.end());
  dst[5] = 'z';
  const Lines lines = OpLines(EncodePatch(src, dst, withWindow(4)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "insert 2 6465");
  expectRoundTrip(src, dst, withWindow(4));
}

// With M0 the unshifted test still asks for more than 0 %, so a stretch
// without a single equal byte goes on to the shift search: the search
// finds the three extra source bytes and skips them.  (The rule "every
// position counts as aligned at once" holds only where some byte is equal.)
TEST(ZrpEncode, ThresholdZeroStillSearchesWhereNothingIsEqual) {
  Bytes body;
  for (int i = 0; i < 60; ++i) body.push_back(BYTE('A' + i % 26));
  Bytes src = text("\x01\x02\x03");
  src.insert(src.end(), body.begin(), body.end());
  ZrpParams m0;
  m0.threshold = 0;
  const Lines lines = OpLines(EncodePatch(src, body, m0));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "skip 3");
  expectRoundTrip(src, body, m0);
  // Where bytes are partly equal, M0 takes the position as it stands.
  Bytes similar = body;
  for (size_t i = 0; i < similar.size(); i += 2) similar[i] ^= 0x11;
  EXPECT_EQ(OpLines(EncodePatch(body, similar, m0))[0].substr(0, 7), "modify ");
}

// With S0 only the unshifted test and the wide search are left: a block of
// 15 inserted bytes is still found (wide search), a 5-byte one is not.
TEST(ZrpEncode, WindowZeroLeavesTheWideSearch) {
  const Bytes body = RandomBytes(200, 5);
  Bytes grown = RandomBytes(15, 6);
  grown.insert(grown.end(), body.begin(), body.end());
  EXPECT_EQ(OpLines(EncodePatch(body, grown, withWindow(0)))[0].substr(0, 9), "insert 15");
  Bytes five = RandomBytes(5, 7);
  five.insert(five.end(), body.begin(), body.end());
  const Lines lines = OpLines(EncodePatch(body, five, withWindow(0)));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("copy", 0) == 0; }),
            0);
  expectRoundTrip(body, five, withWindow(0));
  EXPECT_EQ(OpLines(EncodePatch(body, five))[0].substr(0, 9), "insert 5 ");
}

TEST(ZrpEncode, WideSearchFindsFarInsertionsAndDeletions) {
  const Bytes body = RandomBytes(3000, 8);
  Bytes grown(body.begin(), body.begin() + 1000);
  const Bytes extra = RandomBytes(300, 9);
  grown.insert(grown.end(), extra.begin(), extra.end());
  grown.insert(grown.end(), body.begin() + 1000, body.end());
  // The block before the change is similar enough to be a modify window;
  // the 300 new bytes are found by the wide search.
  const Bytes ins = EncodePatch(body, grown);
  EXPECT_LT(ins.size(), 300u + 40u);
  EXPECT_EQ(OpLines(ins).front(), "copy 990");
  expectRoundTrip(body, grown);
  Bytes shrunk(body.begin(), body.begin() + 1000);
  shrunk.insert(shrunk.end(), body.begin() + 1300, body.end());
  const Bytes del = EncodePatch(body, shrunk);
  EXPECT_LT(del.size(), 40u);
  expectRoundTrip(body, shrunk);
}

TEST(ZrpEncode, ShortEqualTailAfterADissimilarStretch) {
  Bytes src = RandomBytes(100, 10);
  Bytes dst = RandomBytes(90, 11);
  dst.insert(dst.end(), src.end() - 7, src.end());
  ZrpParams narrow;
  narrow.wideSearch = false;
  for (const ZrpParams& p : {ZrpParams{}, narrow}) expectRoundTrip(src, dst, p);
}

TEST(ZrpEncode, RoundTripsOfTypicalChanges) {
  const Bytes base = RandomBytes(20000, 12);
  std::vector<std::pair<std::string, Bytes>> cases;
  Bytes scattered = base;
  for (size_t i = 0; i < scattered.size(); i += 97) scattered[i] ^= 0x5A;
  cases.push_back({"scattered", scattered});
  Bytes grown = base;
  for (size_t at : {100u, 5000u, 9000u}) {
    const Bytes extra = RandomBytes(at / 50 + 1, uint32_t(at));
    grown.insert(grown.begin() + long(at), extra.begin(), extra.end());
  }
  cases.push_back({"growing", grown});
  Bytes shrunk = base;
  shrunk.erase(shrunk.begin() + 300, shrunk.begin() + 310);
  shrunk.erase(shrunk.begin() + 4000, shrunk.begin() + 4800);
  cases.push_back({"shrinking", shrunk});
  cases.push_back({"unrelated", RandomBytes(15000, 13)});
  cases.push_back({"prefix", Bytes(base.begin(), base.begin() + 777)});
  cases.push_back({"one byte", Bytes{0x42}});
  const ZrpParams variants[] = {ZrpParams{}, ZrpParams{false, 47, 65}, ZrpParams{true, 0, 0},
                                ZrpParams{true, 200, 100}, ZrpParams{true, 3, 90}};
  for (const auto& [name, dst] : cases) {
    for (const ZrpParams& p : variants) {
      SCOPED_TRACE(name + " window " + std::to_string(p.window));
      expectRoundTrip(base, dst, p);
      expectRoundTrip(dst, base, p);
    }
  }
}

TEST(ZrpEncode, RoundTripOfTwoVersionsOfASourceFile) {
  const std::string path = std::string(QOR_TEST_SOURCE_DIR) + "/zrp_encoder.cpp";
  const Bytes original = ReadFileBytes(path);
  ASSERT_GT(original.size(), 1000u);
  std::string edited(original.begin(), original.end());
  size_t at = 0;
  while ((at = edited.find("size_t", at)) != std::string::npos) {
    edited.replace(at, 6, "std::size_t");
    at += 11;
  }
  edited.insert(edited.size() / 2, "// a comment added in the middle of the file\n");
  const Bytes changed(edited.begin(), edited.end());
  expectRoundTrip(original, changed);
  expectRoundTrip(changed, original);
  EXPECT_LT(EncodePatch(original, changed).size(), changed.size() / 2);
}

TEST(ZrpDecode, ReadsAreBoundedByThePatch) {
  const Bytes src = RandomBytes(100, 14);
  // (patch, destination size): each operation runs past the patch's end.
  const std::vector<Bytes> cut = {
      {0x40},                    // mask without its second byte
      {0x40, 0x01, 0x01},        // mask wants two deltas
      {0xE2},                    // two-byte length cut short
      {0xC2, 0x80},              // three-byte length cut short
      {0xC2, 0x80, 0x80, 0x01},  // five-byte length cut short
      {0x8A, 0x41, 0x42},        // insert 3 with two literal bytes
      {0xC2 | 0x10, 0x7F},       // insert 255 with none
      {0x87},                    // replace-one without its delta
  };
  for (const Bytes& patch : cut) {
    bool ok = true;
    DecodePatch(patch, src, 1000, &ok);
    EXPECT_FALSE(ok) << Hex(patch);
  }
}

TEST(ZrpDecode, OperationsStopWhereSourceOrOutputEnds) {
  const Bytes src = text("0123456789");
  bool ok = false;
  // copy 15 of a 10-byte source gives 10 bytes
  EXPECT_EQ(DecodePatch({0xB8}, src, 100, &ok), src);
  // insert 3 into an output of 2 keeps 2 and goes on after the literals
  EXPECT_EQ(DecodePatch({0x8A, 'a', 'b', 'c', 0x80}, src, 3, &ok), text("abc"));
  EXPECT_EQ(DecodePatch({0x8A, 'a', 'b', 'c', 0x84}, src, 2, &ok), text("ab"));
  // a mask window over a 4-byte source covers 4 bytes; deltas past it are dropped
  EXPECT_EQ(DecodePatch({0x86, 'x', 'y', 0x40, 0x01, 0x01, 0x01}, text("abcd"), 6, &ok),
            text("xybbcd"));
}

TEST(ZrpDecode, StructureCheckAgreesWithTheDecoder) {
  const Bytes src = RandomBytes(3000, 15);
  Bytes dst = src;
  dst.insert(dst.begin() + 100, 20, 0x11);
  for (size_t i = 0; i < dst.size(); i += 40) dst[i] ^= 0x3C;
  const Bytes patch = EncodePatch(src, dst);
  EXPECT_TRUE(ZrpCheckPatch(patch.data(), patch.size()));
  for (size_t cut = 0; cut < patch.size(); ++cut) {
    bool ok = true;
    DecodePatch(Bytes(patch.begin(), patch.begin() + long(cut)), src, dst.size(), &ok);
    EXPECT_EQ(ZrpCheckPatch(patch.data(), cut), ok) << cut;
  }
}
