// The dialler's face: a raised frame with an etched line inside it and a
// sunken box for the elapsed time, then three lines in the dialler's font
// (the entry's name, the clock and the time since the attempt began, the
// state in its colour).
#include <cstdio>
#include <cstring>
#include <ctime>

#include "directory/dialer.h"
#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/time_stamps.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr int kStateTextBytes = 64;

void line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Top and left edges in one colour, right and bottom in the other.
void edges(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  line(dc, topLeft, r.left, r.bottom - 1, r.left, r.top);
  line(dc, topLeft, r.left, r.top, r.right - 1, r.top);
  line(dc, bottomRight, r.right - 1, r.top, r.right - 1, r.bottom - 1);
  line(dc, bottomRight, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
}

TEXTMETRIC dialMetrics() {
  TEXTMETRIC tm{};
  if (measureFont(Settings.Fonts.DialFont, &tm) == 0 || tm.tmHeight <= 0) {
    tm.tmAveCharWidth = 8;
    tm.tmHeight = 16;
  }
  return tm;
}

}  // namespace

COLORREF DialerWindow::stateColour(int state) {
  switch (state) {
    case DIAL_START:
    case DIAL_PAUSE:
    case DIAL_REDIAL:
    case DIAL_HOST_FAILED:
    case DIAL_TAPI_BUSY:
    case DIAL_TAPI_REFUSED:
      return kYellow;
    case DIAL_CONNECTED_MORE:
    case DIAL_TAPI_DONE_MORE:
      return kGreen;
    default:
      return kWhite;
  }
}

int DialerWindow::onEraseBackground(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  HBRUSH back = CreateSolidBrush(Settings.Color.DialBack);
  FillRect(dc, &client, back);
  DeleteObject(back);
  // The raised frame.
  edges(dc, client, kWhite, kGrey);
  // The etched line: a white rectangle 7 pixels in, grey lines 6 pixels in
  // on the top and left and 8 pixels in on the right and bottom.
  RECT white{client.left + 7, client.top + 7, client.right - 7, client.bottom - 7};
  edges(dc, white, kWhite, kWhite);
  line(dc, kGrey, client.left + 6, client.top + 6, client.right - 8, client.top + 6);
  line(dc, kGrey, client.left + 6, client.top + 6, client.left + 6, client.bottom - 8);
  line(dc, kGrey, client.right - 8, client.top + 6, client.right - 8, client.bottom - 7);
  line(dc, kGrey, client.left + 6, client.bottom - 8, client.right - 7, client.bottom - 8);
  // The sunken box of the elapsed time.
  const TEXTMETRIC tm = dialMetrics();
  RECT box{};
  box.left = 22 * tm.tmAveCharWidth + 10;
  box.right = box.left + 8 * tm.tmAveCharWidth + 4;
  box.top = 12 + tm.tmHeight;
  box.bottom = box.top + tm.tmHeight + 2;
  edges(dc, box, kGrey, kWhite);
  return 1;
}

void DialerWindow::onPaint(HDC dc) {
  if (request_ == nullptr) return;
  const TEXTMETRIC tm = dialMetrics();
  HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const int step = tm.tmHeight + 2;
  int y = 12;
  const NetEntry& e = request_->entries()[current_];
  SetTextColor(dc, kBlack);
  const size_t nameLength = strnlen(e.Name, sizeof e.Name);
  TextOut(dc, 12, y, e.Name, static_cast<int>(nameLength));
  y += step;
  char clock[kTimeStampBytes + 16] = "";
  const time_t t = time(nullptr);
  formatTimeStamp(clock, t);
  long elapsed = static_cast<long>(t - attemptStart_);
  if (elapsed < 0) elapsed = 0;
  char since[16];
  snprintf(since, sizeof since, " %02ld:%02ld:%02ld", elapsed / 3600 % 100, elapsed / 60 % 60,
           elapsed % 60);
  strncat(clock, since, sizeof clock - strlen(clock) - 1);
  TextOut(dc, 12, y, clock, static_cast<int>(strlen(clock)));
  y += step;
  char text[kStateTextBytes] = "";
  loadText(IDS_DIAL_STATE + static_cast<UINT>(state_), text, sizeof text);
  SetTextColor(dc, stateColour(state_));
  TextOut(dc, 12, y, text, static_cast<int>(strlen(text)));
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}
