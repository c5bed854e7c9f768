// The transfer window's face: a raised frame with a shadow strip, a sunken
// box for the progress bar, the row captions, then the values of the
// file under way (name, bytes, size, elapsed and remaining time, the bar
// and the status line) in the binary font.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/transfer_window.h"

namespace {

// Draws the transfer window in two layers. onEraseBackground paints what stays put: frame, shadow
// strip, progress box and captions. onPaint lays the current file's values over it, asking the
// plug-in for its status block anew each time. Both take their row pitch from binaryMetrics and
// write through drawText, so a row's caption and value share one y. showStatus invalidates without
// erasing, so values must cover their predecessors themselves; fileDone and applyFont ask for the
// erase as well.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBarAborted = RGB(255, 0, 0);
constexpr COLORREF kBar = RGB(0, 128, 255);
constexpr COLORREF kStatusShadow = RGB(100, 100, 0);
constexpr COLORREF kStatusText = RGB(255, 255, 0);
constexpr COLORREF kProgressShadow = RGB(0, 100, 100);
constexpr COLORREF kProgressText = RGB(0, 255, 255);
constexpr int kStatusBytes = 80;
// "       " then "unknown" in the program's code page.
constexpr char kUnknownSize[] = "       \x95\x73\x96\xbe";
const char* const kCaptions[] = {"NowSize: ", "MaxSize: ", "Elapse:  ", "Remain:  ", "Status:  "};

// LineTo leaves out the end point, so callers pass one pixel beyond the last they want. The old
// pen goes back first because a pen still selected into a DC must not be deleted.
void line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

struct Metrics {
  int h;  // character height
  int c;  // average character width
  int a;  // row pitch
};

// The 8 by 16 fallback is the one fixedSize uses; the two must agree or the rows no longer fit the
// window's height.
Metrics binaryMetrics() {
  TEXTMETRIC tm{};
  if (measureFont(Settings.Fonts.BinaryFont, &tm) == 0 || tm.tmHeight <= 0) {
    tm.tmAveCharWidth = 8;
    tm.tmHeight = 16;
  }
  return Metrics{tm.tmHeight, tm.tmAveCharWidth, tm.tmHeight + 4};
}

// 3725 seconds give 01:02:05. Hours are not wrapped at 24 and widen past two digits from 100 on.
void formatClock(char* out, size_t size, long seconds) {
  std::snprintf(out, size, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

// Every text twice: a white shadow, opaque on the background, one pixel
// right and down, then the text itself, transparent.
void PluginTransferWindow::drawText(HDC dc, int x, int y, LPCSTR text, COLORREF shadow,
                                    COLORREF colour, const RECT& clip) const {
  const UINT length = static_cast<UINT>(std::strlen(text));
  // The opaque pass wipes the old text under the new one when nothing was erased; the second pass
  // must be transparent or it would wipe the shadow.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, Settings.Color.BinaryBack);
  SetTextColor(dc, shadow);
  ExtTextOut(dc, x + 1, y + 1, ETO_CLIPPED, &clip, text, length, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  ExtTextOut(dc, x, y, ETO_CLIPPED, &clip, text, length, nullptr);
}

int PluginTransferWindow::onEraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  const Metrics m = binaryMetrics();
  SetMapMode(dc, MM_TEXT);
  fill(dc, RECT{L + 1, T + 1, R - 5, B - 5}, Settings.Color.BinaryBack);
  // The strips take the last four pixels on the right and at the bottom; the frame ends at R - 5
  // and B - 5.
  fill(dc, RECT{R - 4, T, R, B}, Settings.Color.BinaryBackShadow);
  fill(dc, RECT{L, B - 4, R, B}, Settings.Color.BinaryBackShadow);
  line(dc, kWhite, L, T, R - 5, T);
  line(dc, kWhite, L, T, L, B - 5);
  line(dc, kBlack, R - 5, T, R - 5, B - 4);
  line(dc, kBlack, L, B - 5, R - 4, B - 5);
  line(dc, kBlack, R - 4, B - 4, R, B);
  // The sunken box of the progress bar.
  const RECT box{L + 4, T + 6 * m.h + 25, R - 9, T + 7 * m.h + 29};
  fill(dc, box, kBlack);
  line(dc, kWhite, box.left, box.bottom, box.left, box.top);
  line(dc, kWhite, box.left, box.top, box.right, box.top);
  line(dc, kBlack, box.right, box.top, box.right, box.bottom);
  line(dc, kBlack, box.right, box.bottom, box.left, box.bottom);
  HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
  const RECT inner{L + 1, T + 1, R - 5, B - 5};
  // Row 0 is left free for the file name, which onPaint draws.
  for (int n = 1; n <= 5; ++n) {
    drawText(dc, L + 1 + m.c, T + 1 + n * m.a, kCaptions[n - 1], kWhite, kBlack, inner);
  }
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  return 1;
}

// Null before the plug-in has a context and again once run clears getInfoAddr_, which it does
// before unloading the library, so a late paint never calls into unloaded code.
TransferStatus* PluginTransferWindow::status() const {
  if (getInfoAddr_ == nullptr || context_ == nullptr) return nullptr;
  return static_cast<TransferStatus*>(getInfoAddr_(context_, 0));
}

void PluginTransferWindow::onPaint(HDC dc) {
  const TransferStatus* s = status();
  if (s == nullptr) return;
  RECT client{};
  GetClientRect(window(), &client);
  const int L = client.left, T = client.top, R = client.right, B = client.bottom;
  const int left = L + 1;
  const Metrics m = binaryMetrics();
  const RECT inner{L + 1, T + 1, R - 5, B - 5};
  auto rowY = [&](int n) { return T + 1 + n * m.a; };
  SetMapMode(dc, MM_TEXT);
  HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
  char text[kThousandsBytes + 64];
  if (s->displayName[0] != '\0') {
    copyEllipsis(text, s->displayName, 12);
    // Centres a slot of 12 average characters, not the name itself: a shorter name starts at the
    // same x.
    int x = (R - 5 - 12 * m.c - left) / 2;
    if (x < 0) x = 0;
    drawText(dc, x, rowY(0), text, kWhite, kBlack, inner);
  }
  const int valueX = left + 10 * m.c + 40;
  drawText(dc, valueX, rowY(1), formatThousands(text, s->bytesDone, 11), kWhite, kBlack, inner);
  if (s->fileSize != 0) {
    drawText(dc, valueX, rowY(2), formatThousands(text, s->fileSize, 11), kWhite, kBlack, inner);
  } else {
    // Seven blanks and four bytes make 11, the width passed to formatThousands for a known size.
    drawText(dc, valueX, rowY(2), kUnknownSize, kWhite, kBlack, inner);
  }
  const long elapsed = static_cast<long>(time(nullptr) - static_cast<time_t>(s->startTime));
  // With 8-pixel characters the clock starts at left + 144 and its eight characters end at left +
  // 208, as do 11 characters from valueX, left + 120.
  const int clockX = left + 12 * m.c + 48;
  // No time before the file has started (a transfer that stopped first).
  if (s->startTime != 0 && elapsed > 0 && s->fileSize != 0) {
    formatClock(text, sizeof text, elapsed);
    drawText(dc, clockX, rowY(3), text, kWhite, kBlack, inner);
    const long rate = static_cast<long>(s->bytesDone / static_cast<uint32_t>(elapsed));
    // The rate is in whole bytes per second; below one it is 0, and the division by it must be
    // skipped.
    if (rate > 0) {
      // 1,000,000 of 3,000,000 bytes after 10 seconds: rate 100,000, so 20 seconds remain. A count
      // beyond the size gives 0. This left hides the margin of the same name.
      const long left =
          s->fileSize > s->bytesDone ? static_cast<long>((s->fileSize - s->bytesDone) / rate) : 0;
      formatClock(text, sizeof text, left);
      drawText(dc, clockX, rowY(4), text, kWhite, kBlack, inner);
    }
  }
  if (s->fileSize != 0) {
    const int width = (R - 10) - (L + 5);
    // Widened to 64 bits because a 32-bit product would wrap above 42,949,672 bytes. 25 percent of
    // a 240-pixel width gives a bar of 60; below one percent there is none.
    const long percent = static_cast<long>(static_cast<uint64_t>(s->bytesDone) * 100 / s->fileSize);
    long length = percent * width / 100;
    if (length > width) length = width;
    if (length > 0) {
      // One pixel inside the box on each side: at height 16 the box spans T + 121 to T + 141, the
      // bar T + 122 to T + 140. A shorter bar does not clear a longer one; that takes an erase.
      const RECT bar{L + 5, T + 6 * m.a + 2, L + 5 + static_cast<int>(length), T + 7 * m.a};
      fill(dc, bar, s->statusCode == XST_ABORTED ? kBarAborted : kBar);
    }
  }
  char statusText[kStatusBytes] = "";
  loadText(IDS_TRANSFER_STATUS + static_cast<UINT>(s->statusCode), statusText, sizeof statusText);
  // The line is cleared first: a shorter text leaves nothing of the last.
  fill(dc, RECT{valueX, rowY(5), R - 5, rowY(5) + m.h + 2}, Settings.Color.BinaryBack);
  // Code 0 gets the cyan progress colours, any other code the yellow ones.
  if (s->statusCode != 0) {
    drawText(dc, valueX, rowY(5), statusText, kStatusShadow, kStatusText, inner);
  } else {
    drawText(dc, valueX, rowY(5), statusText, kProgressShadow, kProgressText, inner);
  }
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}
