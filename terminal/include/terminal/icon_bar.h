// The status and command-icon bar of a terminal window: a strip across the
// top of its client area with the port's modem lamps, a clock box, the
// five activity letters, the command icons in pages with two page buttons
// and the smoothed receive and send rates.  The bar owns its buttons
// (SmartIconButton, icon_button.h) and is refreshed once a second by the
// core's timer service.  The program installs makeSmartIconBar as
// paneMakers.commandIconBar; the terminal window then creates the bar
// before its screen pane.
#pragma once

#include <cstdint>
#include <ctime>

#include "core.h"
#include "shell/framework.h"
#include "shell/settings.h"
#include "terminal/panes.h"
#include "win.h"

class SmartIconButton;
class TerminalWindow;
struct ActivityFlags;

inline constexpr int kSmartIconBarId = 261;
// The screen width from which the bar and its icons are drawn full size.
inline constexpr int kBigScreenWidth = 800;
inline constexpr int kIconSlots = kSmartIconRecords;
// Room for the clock text: "now login... " and a duration of any number
// of hours, or the date and the time of day.
inline constexpr int kClockTextBytes = 64;
inline constexpr int kRateTextBytes = 8;  // five characters and the terminator

// One rate sample of a port's counters: when at least 1000 ms have passed
// since *lastSample, the counts become bytes per second over the interval
// (in 64 bits, so counts above 4.29 MB a sample do not wrap), each rate
// the mean of itself and that value, the counts 0, and *lastSample now.
// The tick count may wrap.  True when a sample was taken.
bool takeRateSample(DWORD now, DWORD* lastSample, DWORD* rxCount, DWORD* txCount, DWORD* rxRate,
                    DWORD* txRate);
// A rate in exactly five characters: right-aligned digits up to 99999,
// then thousands with K ("12345K" never: " 123K"), then millions with M.
void formatRate(LPSTR output, DWORD rate);
// The clock box's text.  timeLong: the long form (date and time, or
// "now login... " and the duration on blinkPhase 1); else the time of day,
// or the duration while connected.
void formatClockText(LPSTR output, bool timeLong, bool connected, int blinkPhase, time_t now,
                     time_t connectStart);

// The layout of the icon pages: widths[i] the width of the button in slot
// i, or 0 when the slot holds none.
struct IconPageInput {
  int count = 0;  // slots (Settings.SmartIcon.Max)
  const int* widths = nullptr;
  int iconsLeft = 0;
  int limit = 0;           // client width - 2 x (rate box width + 4)
  int pageButtonsMin = 0;  // iconsLeft + widest icon + 4
  int leftWidth = 0;       // the page buttons' widths
  int rightWidth = 0;
  int page = 0;
};
struct IconPageLayout {
  int x[kIconSlots] = {};
  bool shown[kIconSlots] = {};
  int pageCount = 0;
  // The page buttons' places, when the shown page breaks (else they keep
  // the places they had).
  bool pageButtonsMoved = false;
  int leftX = 0, rightX = 0;
  bool leftShown = false, rightShown = false;
};
IconPageLayout layoutIconPages(const IconPageInput& input);

class SmartIconBar final : public VQLWindow, public CommandIconBar {
 public:
  // Creates the bar over the top of the terminal area of `parent` and
  // reserves its height there: 1, or 0 when the window could not be made
  // (*deleted then says whether the object is already gone).
  int create(TerminalWindow* parent, PortRecord* port, ActivityFlags* flags, bool* deleted);

  int onCreated() override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onPaint(HDC dc) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  void onNcDestroy() override;

  // CommandIconBar.
  void drawActivity() override;
  void startConnectionClock() override;
  void stopConnectionClock() override;
  void iconNotice(UINT notice, UINT command) override;
  void destroyButtons() override;
  void rebuildButtons() override;
  void relayout() override;
  void refreshBackground() override;
  void tick() override;
  void fitToTerminal() override;
  int statusLine(LPSTR output, int size) override;

  void buildButtons();
  void layoutButtons();
  // The timer step of each WM_TIMER.
  void timerStep();

  // The clocks and the screen width the bar reads (GetTickCount, time(),
  // GetSystemMetrics(SM_CXSCREEN); tests put others in).
  static DWORD (*tickClock)();
  static time_t (*timeClock)();
  static int (*screenWidth)();

  TerminalWindow* terminal = nullptr;
  PortRecord* port = nullptr;
  DWORD lastSample = 0;
  int32_t painting = 0;
  int32_t connected = 0;
  time_t connectStart = 0;
  HBRUSH backgroundBrush = nullptr;
  int32_t page = 0;
  int32_t pageCount = 0;
  int32_t rateBoxWidth = 0;
  int32_t barHeight = 0;
  int32_t lampWidth = 0, lampHeight = 0;
  int32_t clockWidth = 0;
  int32_t clockLeft = 0;
  int32_t iconsLeft = 0;
  int32_t iconTop = 0;
  int32_t lampGap = 0;
  int32_t charWidth = 0;  // the status font's average character width
  SmartIconButton* pageLeftButton = nullptr;
  SmartIconButton* pageRightButton = nullptr;
  SmartIconButton* iconButtons[kIconSlots] = {};
  int32_t* activity[5] = {};
  int32_t blinkPhase = 0;
  int32_t blinkCount = 0;
  char clockText[kClockTextBytes] = "";

 private:
  bool big() const;
  void measure();
  void drawLive(HDC dc, bool sample);
  void drawFrames(HDC dc);
  void drawLamps(HDC dc);
  void drawRates(HDC dc);
  void drawClock(HDC dc);
  void drawLetters(HDC dc);
  SmartIconButton* buildButton(const SmartIconEntry& entry, bool* stop);
  int widestIcon() const;
};

// The maker the program installs: the bar of the window, or null when it
// could not be made (the window then fails its creation).
CommandIconBar* makeSmartIconBar(TerminalWindow* window);
