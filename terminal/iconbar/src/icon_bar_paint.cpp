// The status and command-icon bar's drawing: sunken frames, the lamps, the
// rates, the clock and the activity letters.  Fonts and brushes are made
// and deleted per drawing call.
#include <algorithm>
#include <cstring>

#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "terminal/icon_bar.h"
#include "terminal/terminal_window.h"

namespace {

constexpr COLORREF kLampLit = RGB(115, 254, 0);
constexpr COLORREF kLampUnlit = RGB(58, 197, 121);
constexpr COLORREF kLetterShadow = RGB(0, 0, 128);
constexpr COLORREF kLetterFace = RGB(0, 255, 255);
constexpr BYTE kLampBits[4] = {0x80, 0x40, 0x20, 0x10};  // CD, RI, DSR, CTS
// In the order of the activity pointers set in create().
constexpr char kLetters[] = "ABDLM";

// A sunken box: filled, black top and left edges, white right and bottom.
void sunkenBox(HDC dc, int left, int top, int right, int bottom, COLORREF fill) {
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  // LineTo leaves out its end point, so each line goes on from the last without drawing a corner
  // twice. The top right corner comes out white and the bottom left one stays black. FillRect
  // leaves out the right and bottom edges, hence the - 1 on both.
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, left, bottom - 1, nullptr);
  LineTo(dc, left, top);
  LineTo(dc, right - 1, top);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  LineTo(dc, right - 1, bottom - 1);
  LineTo(dc, left, bottom - 1);
  SelectObject(dc, old);
}

void fillRect(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Text in the status font, each character advanced by `advance`, clipped
// to the rectangle (filled first with the box colour).
void statusText(HDC dc, const RECT& r, LPCSTR text, int advance) {
  // The text background is transparent, so without this fill the old characters would show through
  // the new ones.
  fillRect(dc, r, Settings.Color.StatusBox);
  HFONT font = CreateFontIndirect(&Settings.Fonts.StatusFont);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, Settings.Color.StatusText);
  const int length = lstrlen(text);
  // One advance for each character, so the text must not be longer than the clock buffer. The even
  // spacing keeps digits from shifting as they change.
  INT advances[kClockTextBytes];
  for (int& a : advances) a = advance;
  ExtTextOut(dc, r.left, r.top, ETO_CLIPPED, &r, text, static_cast<UINT>(length), advances);
  // The font must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

// The frames fill their boxes, so they come first and the lamps, texts and letters go on top. The
// flag keeps tick() and the direct redraws out until the painting is done.
void SmartIconBar::onPaint(HDC dc) {
  if (painting) return;
  painting = 1;
  SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  measure();
  drawFrames(dc);
  drawLive(dc, true);
  drawLetters(dc);
  painting = 0;
}

// The part that changes with time, shared by painting and the timer. Sampling comes first so the
// rates drawn are the new ones.
void SmartIconBar::drawLive(HDC dc, bool sample) {
  if (sample && port != nullptr) {
    // The port record is packed: its counters are read and written whole,
    // never through a pointer that may be unaligned.
    DWORD rxCount = port->rxCount, txCount = port->txCount;
    DWORD rxRate = port->rxRate, txRate = port->txRate;
    if (takeRateSample(tickClock(), &lastSample, &rxCount, &txCount, &rxRate, &txRate)) {
      // Written back only when a full second has passed; before that the copies are unchanged.
      port->rxCount = rxCount;
      port->txCount = txCount;
      port->rxRate = rxRate;
      port->txRate = txRate;
    }
  }
  // The signals are asked for just before the lamps read the port's flags.
  if (port != nullptr && coreInstance != nullptr) core.GetSerialSignal(port);
  drawLamps(dc);
  drawRates(dc);
  drawClock(dc);
}

// The clock and letters are placed from the left, the rates from the right edge. With a bar 600
// wide and boxes of 54, the send box runs from 542 to 596 and the receive box from 484 to 538.
void SmartIconBar::drawFrames(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  const int w = client.right;
  const int h = client.bottom;
  const bool b = big();
  const int menuWidth = static_cast<int>(menuFontMetrics.tmMaxCharWidth);
  sunkenBox(dc, clockLeft, b ? 8 : 6, clockLeft + clockWidth, h - (b ? 8 : 6),
            Settings.Color.StatusBox);
  const int activityLeft = clockLeft + clockWidth + 6;
  sunkenBox(dc, activityLeft, 6, activityLeft + 5 * menuWidth + 4, h - 6, Settings.Color.StatusBox);
  const int top = b ? 8 : 6;
  const int boxHeight = h - (b ? 16 : 12);
  const int sendLeft = w - rateBoxWidth - 4;
  sunkenBox(dc, sendLeft, top, sendLeft + rateBoxWidth, top + boxHeight, Settings.Color.StatusBox);
  const int receiveLeft = sendLeft - rateBoxWidth - 4;
  sunkenBox(dc, receiveLeft, top, receiveLeft + rateBoxWidth, top + boxHeight,
            Settings.Color.StatusBox);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, w - 1, 0, nullptr);
  LineTo(dc, w - 1, h - 1);
  // The line runs to -1 because its end point is left out; pixel 0 is then drawn too.
  LineTo(dc, -1, h - 1);
  SelectObject(dc, old);
}

// Two rows of two: CD and RI above, DSR and CTS below. On a big screen the columns start at 4 and
// 24 and the rows at 6 and 19; on a small one at 4 and 20, and at 4 and 13. Without a port all
// four are unlit.
void SmartIconBar::drawLamps(HDC dc) {
  const BYTE flags = port != nullptr ? port->lineFlags : 0;
  for (int lamp = 0; lamp < 4; ++lamp) {
    const int left = lamp % 2 == 0 ? 4 : 4 + lampWidth + 4;
    const int top = lamp < 2 ? lampGap : 2 * lampGap + lampHeight;
    const COLORREF colour = (flags & kLampBits[lamp]) ? kLampLit : kLampUnlit;
    sunkenBox(dc, left, top, left + lampWidth, top + lampHeight, colour);
  }
}

void SmartIconBar::drawRates(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  const bool b = big();
  const int top = b ? 9 : 7;
  // The text starts 7 pixels in from the left of the send box: the box begins at the right edge
  // less its width and 4, the text at the right edge less its width plus 3.
  RECT send{static_cast<LONG>(client.right - rateBoxWidth + 3), top,
            static_cast<LONG>(client.right - 5),
            top + static_cast<LONG>(client.bottom) - (b ? 17 : 13)};
  RECT receive = send;
  // The same step of one box and a gap of 4 that drawFrames() uses, so the two must change
  // together.
  OffsetRect(&receive, -(rateBoxWidth + 4), 0);
  char text[kRateTextBytes];
  formatRate(text, port != nullptr ? port->txRate : 0);
  statusText(dc, send, text, charWidth);
  formatRate(text, port != nullptr ? port->rxRate : 0);
  statusText(dc, receive, text, charWidth);
}

void SmartIconBar::drawClock(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  const bool b = big();
  // The text is made anew at each drawing, so a change of the connection, blink or settings shows
  // at the next one.
  formatClockText(clockText, Settings.Startup.TimeLong != 0, connected != 0, blinkPhase,
                  timeClock(), connectStart);
  RECT r{clockLeft + 7, b ? 9 : 7, clockLeft + clockWidth,
         static_cast<LONG>(client.bottom) - (b ? 8 : 6)};
  statusText(dc, r, clockText, charWidth);
}

// Clears the whole strip and writes the letters whose flags are set, so a letter goes away once
// its flag is 0 and this runs again.
void SmartIconBar::drawLetters(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  const int maxWidth = static_cast<int>(menuFontMetrics.tmMaxCharWidth);
  const int advance = static_cast<int>(menuFontMetrics.tmAveCharWidth);
  const int left = clockLeft + clockWidth + 8;
  RECT r{left, 7, left + 5 * maxWidth, static_cast<LONG>(client.bottom) - 7};
  fillRect(dc, r, Settings.Color.StatusBox);
  HFONT font = CreateFontIndirect(&Settings.Fonts.MenuFont);
  HGDIOBJ old = SelectObject(dc, font);
  for (int i = 0; i < 5; ++i) {
    if (activity[i] == nullptr || *activity[i] == 0) continue;
    // Each letter has a fixed place by its index: with only D and M set, they stand at 2 and 4
    // advances and the gaps stay empty.
    const int at = r.left + i * advance;
    SetTextColor(dc, kLetterShadow);
    // The shadow goes one pixel right and down, and the face is drawn over it; the other order
    // would cover the face. The length of 1 picks a single letter out of the string.
    ExtTextOut(dc, at + 1, r.top + 1, ETO_CLIPPED, &r, &kLetters[i], 1, nullptr);
    SetTextColor(dc, kLetterFace);
    ExtTextOut(dc, at, r.top, ETO_CLIPPED, &r, &kLetters[i], 1, nullptr);
  }
  SelectObject(dc, old);
  DeleteObject(font);
}
