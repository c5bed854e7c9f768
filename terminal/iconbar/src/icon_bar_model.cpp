// What the status and command-icon bar computes without a window: rate
// samples, the rate and clock texts, the pages of icons.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/time_stamps.h"
#include "terminal/icon_bar.h"

namespace {

constexpr DWORD kSampleMs = 1000;
constexpr DWORD kFiveDigits = 99999;
constexpr DWORD kFourDigits = 9999;
constexpr char kLoginPrefix[] = "now login... ";

// The product is made in 64 bits so a large count cannot overflow: 3000 in 1500 ms gives 2000. The
// caller passes at least 1000 ms, so there is no division by zero.
DWORD perSecond(DWORD count, DWORD elapsed) {
  return static_cast<DWORD>(static_cast<uint64_t>(count) * kSampleMs / elapsed);
}

// The mean of the old rate and the new value (the rates are never
// negative, so this halves as a signed halving would).
DWORD smoothed(DWORD rate, DWORD value) {
  return static_cast<DWORD>((static_cast<uint64_t>(rate) + value) / 2);
}

// Hours are not wrapped at 24: 90061 seconds give "25:01:01". A start later than now gives zero.
void formatDuration(LPSTR output, int size, long seconds) {
  if (seconds < 0) seconds = 0;
  std::snprintf(output, static_cast<size_t>(size), "%02ld:%02ld:%02ld", seconds / 3600,
                (seconds % 3600) / 60, (seconds % 3600) % 60);
}

}  // namespace

bool takeRateSample(DWORD now, DWORD* lastSample, DWORD* rxCount, DWORD* txCount, DWORD* rxRate,
                    DWORD* txRate) {
  // Unsigned subtraction stays right when the tick counter wraps. Under a second nothing changes,
  // so the counts go on adding up. From an old rate of 0, 3000 in 1500 ms gives (0 + 2000) / 2 =
  // 1000.
  const DWORD elapsed = now - *lastSample;
  if (elapsed < kSampleMs) return false;
  *lastSample = now;
  *rxRate = smoothed(*rxRate, perSecond(*rxCount, elapsed));
  *txRate = smoothed(*txRate, perSecond(*txCount, elapsed));
  *rxCount = 0;
  *txCount = 0;
  return true;
}

// Every result is five characters wide: 99999 stays whole, 100000 becomes " 100K" and 10000000
// becomes "  10M". The division drops the remainder.
void formatRate(LPSTR output, DWORD rate) {
  if (rate <= kFiveDigits) {
    std::snprintf(output, kRateTextBytes, "%5lu", static_cast<unsigned long>(rate));
  } else if (rate / 1000 <= kFourDigits) {
    std::snprintf(output, kRateTextBytes, "%4luK", static_cast<unsigned long>(rate / 1000));
  } else {
    std::snprintf(output, kRateTextBytes, "%4luM", static_cast<unsigned long>(rate / 1000000));
  }
}

void formatClockText(LPSTR output, bool timeLong, bool connected, int blinkPhase, time_t now,
                     time_t connectStart) {
  char duration[32];
  formatDuration(duration, sizeof duration, static_cast<long>(now - connectStart));
  if (!timeLong) {
    if (connected) {
      std::snprintf(output, kClockTextBytes, "%s", duration);
    } else {
      formatTimeOfDay(output, now);
    }
    return;
  }
  // The long form swaps between the login time and the date with each blink; the short form does
  // not blink.
  if (connected && blinkPhase == 1) {
    std::snprintf(output, kClockTextBytes, "%s%s", kLoginPrefix, duration);
    return;
  }
  char date[kTimeStampBytes];
  char time[kTimeStampBytes];
  formatDateStamp(date, now);
  formatTimeOfDay(time, now);
  std::snprintf(output, kClockTextBytes, "%s %s", date, time);
}

// With icons of 40 from 100, limit 200 and page buttons of 10, page 0 ends after the first icon:
// 140 + 40 + 28 = 208 is too far. The other two share page 1. pageCount counts the breaks, so 0
// means a single page.
IconPageLayout layoutIconPages(const IconPageInput& in) {
  IconPageLayout out;
  const int count = std::clamp(in.count, 0, kIconSlots);
  auto holds = [&](int i) { return i < count && in.widths[i] > 0; };
  int x = in.iconsLeft;
  for (int i = 0; i < count; ++i) {
    if (!holds(i)) continue;
    out.x[i] = x;
    out.shown[i] = in.page == out.pageCount;
    x += in.widths[i];
    // Looks one icon ahead: the page ends after this icon if the next would not fit, with room for
    // the page buttons when they will be needed.
    int end = x;
    if (holds(i + 1)) {
      end += in.widths[i + 1];
      if (in.page != 0 || holds(i + 2)) end += in.leftWidth + in.rightWidth + 8;
    }
    if (end <= in.limit) {
      x += 4;
      continue;
    }
    // The last icon of a single page may stick out.
    if (out.pageCount == 0 && !holds(i + 1)) continue;
    if (in.page == out.pageCount) {
      out.pageButtonsMoved = true;
      out.leftX = std::max(x, in.pageButtonsMin);
      out.rightX = out.leftX + in.leftWidth + 4;
    }
    x = in.iconsLeft;
    ++out.pageCount;
  }
  if (in.page < out.pageCount) {
    out.leftShown = in.page != 0;
    out.rightShown = true;
  } else {
    out.rightShown = false;
    out.leftShown = out.pageCount != 0;
  }
  return out;
}
