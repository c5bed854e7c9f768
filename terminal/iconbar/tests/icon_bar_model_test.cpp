// The status bar's rate samples, rate and clock texts and icon pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "terminal/icon_bar.h"

namespace {

// Checks the bar's calculations without opening a window: rate samples, rate and clock texts, and
// the layout of icon pages. Nearly all cases are table rows of inputs and wanted results, and a
// failure reports the row's name or value. takeRateSample changes its arguments through pointers,
// so its tests also check what a refused sample must leave alone. The clock tests run under a
// fixed time zone, because the text depends on local time.
struct SampleCase {
  const char* name;
  DWORD last, now;
  DWORD rxCount, txCount, rxRate, txRate;
  bool taken;
  DWORD wantRxRate, wantTxRate;
};

// The new rate is the mean of the old rate and the bytes per second since the last sample, rounded
// down. Exactly 1000 ms is enough for a sample: 300 bytes make 300 a second, and with 100 before
// the mean is 200. From 0xFFFFFF00 to 0x2E8 is also 1000 ms, since unsigned subtraction carries
// over the wrap.
TEST(RateSample, Table) {
  // In the row near the top, the old rate and the new speed are both 4000000000. Their sum of
  // 8000000000 does not fit in 32 bits, though their mean does.
  const SampleCase cases[] = {
      // 3000 bytes in 1500 ms is 2000 a second; with a rate of 1000 before
      // the mean is 1500.
      {"1500 ms apart", 0, 1500, 3000, 0, 1000, 0, true, 1500, 0},
      {"elapsed 0", 5000, 5000, 3000, 300, 10, 20, false, 10, 20},
      {"999 ms", 5000, 5999, 3000, 300, 10, 20, false, 10, 20},
      {"exactly a second", 5000, 6000, 3000, 300, 0, 100, true, 1500, 200},
      {"tick count wraps", 0xFFFFFF00u, 0x2E8u, 2000, 4000, 0, 0, true, 1000, 2000},
      // 10 MB in two seconds: the count times 1000 needs more than 32 bits.
      {"counts above 4.29 MB", 0, 2000, 10000000, 4300000, 0, 0, true, 2500000, 1075000},
      {"rate and count near the top", 0, 1000, 4000000000u, 0, 4000000000u, 1, true, 4000000000u,
       0},
      {"long silence halves", 0, 60000, 0, 0, 1000, 3, true, 500, 1},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD last = c.last, rx = c.rxCount, tx = c.txCount, rxRate = c.rxRate, txRate = c.txRate;
    EXPECT_EQ(takeRateSample(c.now, &last, &rx, &tx, &rxRate, &txRate), c.taken);
    EXPECT_EQ(rxRate, c.wantRxRate);
    EXPECT_EQ(txRate, c.wantTxRate);
    // A taken sample moves the start time and empties both counts. A refused one keeps them, so
    // that the bytes go into the next sample.
    if (c.taken) {
      EXPECT_EQ(last, c.now);
      EXPECT_EQ(rx, 0u);
      EXPECT_EQ(tx, 0u);
    } else {
      EXPECT_EQ(last, c.last);
      EXPECT_EQ(rx, c.rxCount);
      EXPECT_EQ(tx, c.txCount);
    }
  }
}

TEST(RateSample, SecondSampleInTheSameSecondDoesNothing) {
  DWORD last = 0, rx = 3000, tx = 0, rxRate = 1000, txRate = 0;
  ASSERT_TRUE(takeRateSample(1500, &last, &rx, &tx, &rxRate, &txRate));
  // Only 600 ms have passed since the sample at 1500, so these bytes have to stay in rx.
  rx = 700;
  EXPECT_FALSE(takeRateSample(2100, &last, &rx, &tx, &rxRate, &txRate));
  EXPECT_EQ(rxRate, 1500u);
  EXPECT_EQ(rx, 700u);
}

TEST(RateText, FiveCharactersAlways) {
  // Up to 99999 the number stands whole, from 100000 it is cut to thousands and from 10000000 to
  // millions. The cut rounds down, so 123456 gives 123K, and the largest DWORD still fits as
  // 4294M.
  const struct {
    DWORD rate;
    const char* text;
  } cases[] = {
      {0, "    0"},      {1500, " 1500"},    {99999, "99999"},    {100000, " 100K"},
      {123456, " 123K"}, {9999999, "9999K"}, {10000000, "  10M"}, {4294967295u, "4294M"},
  };
  for (const auto& c : cases) {
    char text[kRateTextBytes];
    formatRate(text, c.rate);
    EXPECT_STREQ(text, c.text) << c.rate;
  }
}

class ClockText : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied, because the pointer from getenv may not outlive the setenv below. hadTz_ keeps an
    // unset variable apart from an empty one.
    savedTz_ = tz != nullptr ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the changed variable; TearDown does the same after putting the
    // old one back.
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

// 2024-03-05 14:07:09 UTC.
// Whether `text` is `pattern`, where '*' stands for any run of bytes.
bool matches(const char* text, const char* pattern) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') {
    // Tries each tail of the text down to the empty one, so '*' may also stand for nothing.
    for (const char* rest = text;; ++rest) {
      if (matches(rest, pattern + 1)) return true;
      if (*rest == '\0') return false;
    }
  }
  // At the end of the text the zero differs from the pattern's character, so the recursion does
  // not read past it.
  return *text == *pattern && matches(text + 1, pattern + 1);
}

constexpr time_t kNow = 1709647629;

TEST_F(ClockText, Table) {
  // The phase matters only for the long, connected clock. 3661 seconds are 3600 + 60 + 1, hence
  // 01:01:01, and 360000 seconds are 100 hours, where the hours grow to three digits instead of
  // wrapping.
  const struct {
    const char* name;
    bool timeLong, connected;
    int phase;
    time_t start;
    const char* pattern;
  } cases[] = {
      {"short, offline: time of day", false, false, 0, 0, "14:07:09"},
      {"short, offline ignores the phase", false, false, 1, 0, "14:07:09"},
      {"short, connected: duration", false, true, 0, kNow - 7, "00:00:07"},
      {"short, connected an hour", false, true, 1, kNow - 3661, "01:01:01"},
      {"long, connected, phase 1", true, true, 1, kNow - 7, "now login... 00:00:07"},
      {"long, 100 hours and more", true, true, 1, kNow - 360000 - 59, "now login... 100:00:59"},
      {"long, connected, phase 0: date and time", true, true, 0, kNow - 7, "24/03/05(*) 14:07:09"},
      {"long, offline: date and time", true, false, 1, 0, "24/03/05(*) 14:07:09"},
  };
  for (const auto& c : cases) {
    char text[kClockTextBytes];
    formatClockText(text, c.timeLong, c.connected, c.phase, kNow, c.start);
    EXPECT_TRUE(matches(text, c.pattern)) << c.name << ": " << text;
  }
}

// Icon pages: icons 32 wide from x 100, page buttons 16 wide.
struct PageCase {
  const char* name;
  std::vector<int> widths;
  int limit;
  int page;
  std::vector<int> x;      // per slot holding a button
  std::vector<int> shown;  // per slot holding a button
  int pageCount;
  bool moved;
  int leftX;
  bool leftShown, rightShown;
};

TEST(IconPages, Table) {
  const std::vector<int> eight(8, 32);
  // Icons advance by 32 + 4 = 36, so a page runs 100, 136, 172, 208 and the next starts at 100
  // again. pageCount is the index of the last page: 0 for a single page, 1 for two.
  const PageCase cases[] = {
      {"no icons", {}, 1000, 0, {}, {}, 0, false, 0, false, false},
      {"all fit", {32, 32, 32}, 1000, 0, {100, 136, 172}, {1, 1, 1}, 0, false, 0, false, false},
      {"an empty slot is skipped",
       {32, 0, 32},
       1000,
       0,
       {100, 0, 136},
       {1, 0, 1},
       0,
       false,
       0,
       false,
       false},
      {"the last icon of a single page sticks out",
       {32},
       110,
       0,
       {100},
       {1},
       0,
       false,
       0,
       false,
       false},
      {"first of two pages",
       eight,
       300,
       0,
       {100, 136, 172, 208, 100, 136, 172, 208},
       {1, 1, 1, 1, 0, 0, 0, 0},
       1,
       true,
       240,
       false,
       true},
      {"last of two pages",
       eight,
       300,
       1,
       {100, 136, 172, 208, 100, 136, 172, 208},
       {0, 0, 0, 0, 1, 1, 1, 1},
       1,
       false,
       0,
       true,
       false},
      {"page buttons no further left than the widest icon",
       {32, 32, 32},
       150,
       0,
       {100, 100, 100},
       {1, 0, 0},
       2,
       true,
       136,
       false,
       true},
      {"middle of three pages",
       {32, 32, 32},
       150,
       1,
       {100, 100, 100},
       {0, 1, 0},
       2,
       true,
       136,
       true,
       true},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    IconPageInput in;
    in.count = static_cast<int>(c.widths.size());
    in.widths = c.widths.data();
    in.iconsLeft = 100;
    in.limit = c.limit;
    // The first icon's left edge, the widest icon and a gap of 4 give 136, the leftX wanted in the
    // rows with a limit of 150.
    in.pageButtonsMin = 100 + 32 + 4;
    in.leftWidth = 16;
    in.rightWidth = 16;
    in.page = c.page;
    const IconPageLayout out = layoutIconPages(in);
    for (size_t i = 0; i < c.widths.size(); ++i) {
      // A width of 0 marks a slot without a button; its x and shown values in the row are only
      // filler.
      if (c.widths[i] == 0) continue;
      EXPECT_EQ(out.x[i], c.x[i]) << "slot " << i;
      EXPECT_EQ(out.shown[i], c.shown[i] != 0) << "slot " << i;
    }
    EXPECT_EQ(out.pageCount, c.pageCount);
    EXPECT_EQ(out.pageButtonsMoved, c.moved);
    // The positions count only when the buttons were moved. The right one follows the left after
    // its 16 pixels and a gap of 4.
    if (c.moved) {
      EXPECT_EQ(out.leftX, c.leftX);
      EXPECT_EQ(out.rightX, c.leftX + 16 + 4);
    }
    EXPECT_EQ(out.leftShown, c.leftShown);
    EXPECT_EQ(out.rightShown, c.rightShown);
  }
}

}  // namespace
