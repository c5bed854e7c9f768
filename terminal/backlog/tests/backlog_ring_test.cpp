// The line ring: byte rules, wrapping, TAB fillers against expand,
// recording, the ring's size and the lines that fall out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backlog_test_support.h"
#include "terminal/backlog_ring.h"

using backlog_test::lines;
using backlog_test::sjis;

namespace {

struct Recorder : BacklogRingListener {
  std::vector<int> dropped;
  int added = 0;
  void onLinesDropped(int count) override { dropped.push_back(count); }
  void onLineAdded() override { ++added; }
};

std::unique_ptr<BacklogRing> makeRing(int width, int units = 20, int tab = 8) {
  auto ring = std::make_unique<BacklogRing>();
  EXPECT_TRUE(ring->allocate({width, units, tab}));
  return ring;
}

std::vector<std::string> sjisLines(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const auto& line : utf8) out.push_back(sjis(line));
  return out;
}

// Input and expected lines as UTF-8, converted to Shift-JIS by iconv.
struct TextCase {
  const char* name;
  int width;
  std::string input;
  std::vector<std::string> committed;
  std::string pending;
};

TEST(BacklogRing, ByteRulesOnShiftJisText) {
  BACKLOG_NEEDS_ICONV();
  const std::vector<TextCase> cases = {
      {"crlf and lf alike", 80, "abc\r\ndef\n", {"abc", "def"}, ""},
      {"cr alone never ends a line", 80, "abc\rdef", {}, "abcdef"},
      {"bs removes a byte", 80, "ab\bc\n", {"ac"}, ""},
      {"bs at line start does nothing", 80, "\b\bx\n", {"x"}, ""},
      {"bs after a pair blanks its lead", 80, "表\bx\n", {" x"}, ""},
      {"del as bs", 80, "ab\x7f\n", {"a"}, ""},
      {"controls dropped",
       80,
       "a\x01\x1b\x0c\x0b\x1f"
       "b\n",
       {"ab"},
       ""},
      {"half-width katakana kept", 80, "ｱｲ\n", {"ｱｲ"}, ""},
      {"wraps at the width", 4, "abcdefghi\n", {"abcd", "efgh", "i"}, ""},
      {"a pair that would pass the width wraps", 4, "abc表\n", {"abc", "表"}, ""},
      {"a pair that fits stays", 4, "ab表x", {"ab表"}, "x"},
      {"full line then lf gives no empty line", 4, "abcd\n", {"abcd"}, ""},
      {"japanese and ascii mixed", 80, "テスト test 表示\n漢字", {"テスト test 表示"}, "漢字"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = makeRing(c.width);
    ring->put(sjis(c.input));
    EXPECT_EQ(lines(*ring), sjisLines(c.committed));
    EXPECT_EQ(std::string(ring->pendingLine()), sjis(c.pending));
    // The same bytes one at a time.
    auto single = makeRing(c.width);
    for (char b : sjis(c.input)) single->putChar(static_cast<std::uint8_t>(b));
    EXPECT_EQ(lines(*single), sjisLines(c.committed));
    EXPECT_EQ(std::string(single->pendingLine()), sjis(c.pending));
  }
}

TEST(BacklogRing, ByteRulesOnRawBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> committed;
  };
  const std::vector<Case> cases = {
      {"lead without trail dropped", "\x81\n", {""}},
      {"lead before a non-trail byte dropped, byte kept", "\x81 x\n", {" x"}},
      {"pair outside the table is a full-width space", "\xF0\x40z\n", {"\x81\x40z"}},
      {"bytes FD to FF dropped", "\xFD\xFE\xFFq\n", {"q"}},
      {"nul dropped", std::string("a\0b\n", 4), {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = makeRing(80);
    ring->put(c.input);
    EXPECT_EQ(lines(*ring), c.committed);
  }
}

// The TAB byte with its fillers, shown as a blank, lands where expand puts
// the next tab stop, except a TAB in a tab's last column (it goes a whole
// tab further).
TEST(BacklogRing, TabFillersMatchExpand) {
  if (backlog_test::filter("expand -t 8", "a\tb\n") != "a       b\n") {
    GTEST_SKIP() << "SKIPPED LOUDLY: expand (Debian coreutils) is not installed";
  }
  const std::vector<std::string> inputs = {
      "\tx",        "a\tb",      "abcdef\tx",     "abcdefgh\tx",
      "a\tb\tc\td", "\t\t\tend", "1234567890\t2", "a\t\tb \tc",
  };
  for (int tab : {8, 4}) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(input + " tab " + std::to_string(tab));
      auto ring = makeRing(200, 20, tab);
      ring->put(input + "\n");
      ASSERT_EQ(ring->lineCount(), 1);
      std::string shown(ring->line(0));
      for (char& c : shown) c = c == '\t' ? ' ' : c;
      const std::string expanded =
          backlog_test::filter("expand -t " + std::to_string(tab), input + "\n");
      EXPECT_EQ(shown + "\n", expanded);
    }
  }
  // A TAB in the last column of a tab.
  auto ring = makeRing(80);
  ring->put("abcdefg\tx\n");
  EXPECT_EQ(std::string(ring->line(0)), std::string("abcdefg\t") + std::string(8, ' ') + "x");
  // Fillers wrap like any byte.
  auto narrow = makeRing(6);
  narrow->put("abcd\tx\n");
  EXPECT_EQ(lines(*narrow), (std::vector<std::string>{"abcd\t ", "  x"}));
}

TEST(BacklogRing, SizeFromWidthAndUnits) {
  struct Case {
    int width, units;
    long long capacity;
  };
  const std::vector<Case> cases = {
      {80, 20, 4040}, {80, 1, 202},      {16383, 1, 1},
      {16383, 3, 3},  {2, 1, 5461},      {1, 1, 5461},  // width clamped to 2
      {99999, 2, 2},                                    // and to 16383
      {80, 0, 0},     {80, 20000000, 0},                // more lines than an index counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.units));
    EXPECT_EQ(BacklogRing::capacityFor(c.width, c.units), c.capacity);
  }
}

TEST(BacklogRing, WithoutABlockNothingIsStored) {
  for (int units : {0, 20000000}) {
    auto ring = makeRing(80, units);
    EXPECT_FALSE(ring->hasBlock());
    ring->put("abc\ndef\n");
    EXPECT_EQ(ring->lineCount(), 0);
    EXPECT_EQ(std::string(ring->line(0)), "");
  }
  // A one-slot ring keeps no line.
  auto ring = makeRing(16383, 1);
  ring->put("abc\n");
  EXPECT_EQ(ring->lineCount(), 0);
}

TEST(BacklogRing, ABlockTooBigForMemoryStoresNothing) {
  // 2,147,483,647 lines of 16,383 bytes: 32 TB.
  auto ring = makeRing(16383, 0x7FFFFFFF);
  if (ring->hasBlock()) GTEST_SKIP() << "the system lends 32 TB it does not have";
  EXPECT_EQ(ring->capacity(), 0);
  EXPECT_EQ(ring->blockBytes(), 0u);
  ring->put("abc\ndef\n");
  EXPECT_EQ(ring->lineCount(), 0);
  EXPECT_EQ(std::string(ring->line(0)), "");
  // The same ring takes a block of a sane size again.
  ASSERT_TRUE(ring->allocate({80, 1, 8}));
  ring->put("abc\n");
  EXPECT_EQ(std::string(ring->line(0)), "abc");
}

TEST(BacklogRing, FullRingDropsOneLinePerNewLine) {
  auto ring = makeRing(80, 1);  // 202 slots, 201 lines
  Recorder recorder;
  ring->setListener(&recorder);
  for (int i = 0; i < 210; ++i) ring->put("line " + std::to_string(i) + "\n");
  EXPECT_EQ(ring->capacity(), 202);
  EXPECT_EQ(ring->lineCount(), 201);
  EXPECT_EQ(recorder.added, 210);
  EXPECT_EQ(recorder.dropped, std::vector<int>(9, 1));
  EXPECT_EQ(std::string(ring->line(0)), "line 9");
  EXPECT_EQ(std::string(ring->line(200)), "line 209");
  // Many times round the ring->
  for (int i = 210; i < 1000; ++i) ring->put("line " + std::to_string(i) + "\n");
  EXPECT_EQ(std::string(ring->line(0)), "line 799");
  EXPECT_EQ(std::string(ring->line(200)), "line 999");
}

TEST(BacklogRing, RecordingOffLeavesRingAndLineUnchanged) {
  auto ring = makeRing(80);
  ring->put("one\ntw");
  ring->setRecording(false);
  ring->put("o\nthree\n\b\b");
  EXPECT_EQ(lines(*ring), std::vector<std::string>{"one"});
  EXPECT_EQ(std::string(ring->pendingLine()), "tw");
  ring->setRecording(true);
  ring->put("o\n");
  EXPECT_EQ(lines(*ring), (std::vector<std::string>{"one", "two"}));
}

TEST(BacklogRing, TabWidthAtLeastOne) {
  auto ring = makeRing(80, 20, 0);
  EXPECT_EQ(ring->tab(), 1);
  // Every column is a tab's last: one filler.
  ring->put("a\tb\n");
  EXPECT_EQ(std::string(ring->line(0)), "a\t b");
}

// Bytes of every kind (printable runs long and short, pairs in and outside
// the shown table, half-width katakana, lone and unpaired lead bytes, TABs,
// line ends, back spaces, controls, bytes never shown) in random orders,
// given in random pieces: the same lines and line being built as when each
// byte is given alone, at widths around the tab stops and the runs' lengths.
TEST(BacklogRing, PutInAnyPiecesMatchesOneByteAtATime) {
  const std::vector<std::string> fragments = {
      "a",
      "xyz12345",
      "Hello, world 0123456789 abcdefghijklmnopqrstuvwxyz ~!",
      "0123456789abc\x1F"
      "defghijklmnopqrstuvwxyz\x7F"
      "ABCDEFGHIJKLMNOP\x80QRSTUVWXYZ",
      "\x81\x40",
      "\x95\x5C",
      "\xE0\x9F",
      "\xEF\xFC",
      "\xF0\x40",
      "\xFC\xFC",
      "\xB1\xB2\xB3",
      "\x80",
      "\xA0\xDF",
      "\t",
      "\n",
      "\r\n",
      "\r",
      "\b",
      "\x7F",
      "\x01\x1B",
      std::string(1, '\0'),
      "\xFD\xFF",
      "\x81",
      "\x9F?",
      "\xE0\x7F",
      "\x88\x0A",
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int width : {2, 3, 5, 8, 9, 15, 16, 17, 31, 33, 80, 200}) {
    for (int tab : {1, 3, 8}) {
      for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const std::uint32_t count = 1 + next(30);
        for (std::uint32_t i = 0; i < count; ++i) bytes += fragments[next(fragments.size())];
        auto whole = makeRing(width, 1, tab);
        auto pieces = makeRing(width, 1, tab);
        auto single = makeRing(width, 1, tab);
        whole->put(bytes);
        for (size_t at = 0; at < bytes.size();) {
          const size_t size = std::min<size_t>(1 + next(24), bytes.size() - at);
          pieces->put(std::string_view(bytes).substr(at, size));
          at += size;
        }
        for (char b : bytes) single->putChar(static_cast<std::uint8_t>(b));
        SCOPED_TRACE("width " + std::to_string(width) + " tab " + std::to_string(tab) + " round " +
                     std::to_string(round));
        const std::vector<std::string> expected = lines(*single);
        ASSERT_EQ(lines(*whole), expected);
        ASSERT_EQ(lines(*pieces), expected);
        ASSERT_EQ(std::string(whole->pendingLine()), std::string(single->pendingLine()));
        ASSERT_EQ(std::string(pieces->pendingLine()), std::string(single->pendingLine()));
        for (const auto& line : expected) ASSERT_LE(line.size(), static_cast<size_t>(width));
      }
    }
  }
}

}  // namespace
