// The status and command-icon bar: creation, the timer, the commands, the
// buttons and their pages.
#include "terminal/icon_bar.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "terminal/commands.h"
#include "terminal/icon_button.h"
#include "terminal/terminal_observer.h"
#include "terminal/terminal_window.h"
#include "win/class_values.h"

namespace {

constexpr int kClassBytes = 128;
constexpr int kTitleBytes = 80;
constexpr UINT kBarTimerTicks = 10;
constexpr int kBlinkTicks = 6;

// Shared by all bars and handed to the window class code by address. While it is 0, create() makes
// the background brush that the class will take over.
int classRegistered = 0;

DWORD WINAPI systemTicks() { return GetTickCount(); }
time_t systemTime() { return time(nullptr); }
int systemScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

// Clamped because the count indexes both the settings entries and the button slots.
int userIconCount() { return std::clamp(Settings.SmartIcon.Max, 0, kSmartIconUserMax); }

}  // namespace

// The bar reads ticks, time and screen width through these pointers, so another source can be put
// in without changing the code that uses them.
DWORD (*SmartIconBar::tickClock)() = systemTicks;
time_t (*SmartIconBar::timeClock)() = systemTime;
int (*SmartIconBar::screenWidth)() = systemScreenWidth;

bool SmartIconBar::big() const { return screenWidth() >= kBigScreenWidth; }

// Works out the sizes that layout and drawing share, so it must run before either. With 8-pixel
// characters the short clock is 8 * 8 + 14 = 78 wide and the long one 21 * 8 + 14 = 182. 21
// characters are what "now login... 00:00:00" takes.
void SmartIconBar::measure() {
  TEXTMETRIC metrics{};
  measureFont(Settings.Fonts.StatusFont, &metrics);
  charWidth = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 8;
  clockWidth = (Settings.Startup.TimeLong ? 21 : 8) * charWidth + 14;
  rateBoxWidth = 5 * charWidth + 14;
  lampWidth = big() ? 16 : 12;
  lampHeight = big() ? 7 : 5;
  clockLeft = 2 * lampWidth + 14;
  // The menu font is measured only while its widest character is still 0; the status font is
  // measured on every call.
  if (menuFontMetrics.tmMaxCharWidth == 0) measureFont(Settings.Fonts.MenuFont, &menuFontMetrics);
}

// Returns 1 when the window stands. On 0 the caller must look at *deleted: if it is true, the
// object was already destroyed during creation and must not be deleted again.
int SmartIconBar::create(TerminalWindow* parent, PortRecord* portRecord, ActivityFlags* flags,
                         bool* deleted) {
  if (deleted != nullptr) *deleted = false;
  char className[kClassBytes] = "";
  char title[kTitleBytes] = "";
  loadText(IDS_ICON_BAR_CLASS, className, sizeof className);
  if (className[0] == '\0') lstrcpyn(className, "QORSmartIconBar", sizeof className);
  loadText(IDS_ICON_BAR_TITLE, title, sizeof title);
  terminal = parent;
  port = portRecord;
  // These point at the live flags, so the flags must outlive the bar. Their order is that of the
  // letters A, B, D, L, M wherever those are written.
  activity[0] = &flags->autoLogin;
  activity[1] = &flags->transfer;
  activity[2] = &flags->dialling;
  activity[3] = &flags->logging;
  activity[4] = &flags->macro;
  // The first rate sample counts from here, not from tick 0.
  lastSample = tickClock();
  HWND owner = parent->window();
  RECT area{};
  SendMessage(owner, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
  barHeight = big() ? 34 : 26;
  // Two rows of lamps share the height with three gaps: (34 - 14) / 3 = 6 on a big screen, (26 -
  // 14) / 3 = 4 on a small one. The icon top is 1 on a big screen and is held at 0 on a small one.
  lampGap = std::max(0, (barHeight - 14) / 3);
  iconTop = std::max(0, (barHeight - 32) / 2);
  x = 0;
  y = area.top;
  width = std::max(1, static_cast<int>(area.right));
  height = barHeight;
  SendMessage(owner, WM_COMMAND, CMD_RESERVE_TOP, barHeight);
  HBRUSH background = nullptr;
  // Only the first bar makes a brush, since the registered class keeps it for later ones.
  if (!classRegistered) {
    background = CreateSolidBrush(Settings.Color.StatusBack);
    backgroundBrush = background;
  }
  // Must stand before the window is made, so it can tell whether a failed creation took this
  // object with it.
  const CreationWatch watch(this);
  const bool made = VQLWindow::create(&classRegistered, className, IDC_ARROW, background, title,
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, owner,
                                      kSmartIconBarId) != nullptr;
  // From here to the return no member is touched, since the object may be gone.
  if (!made) {
    if (deleted != nullptr) *deleted = watch.gone();
    // Once the class is registered the brush belongs to it, so it is deleted here only if
    // registration did not happen.
    if (!classRegistered && background != nullptr) DeleteObject(background);
    return 0;
  }
  ShowWindow(window(), SW_SHOW);
  UpdateWindow(window());
  if (port != nullptr) {
    port->rxCount = 0;
    port->txCount = 0;
    port->rxRate = 0;
    port->txRate = 0;
  }
  // A registration the core refuses is not checked: the bar then draws
  // when painted and when the receive pump ticks it.
  if (coreInstance != nullptr) core.SetTimerWnd(window(), kBarTimerTicks);
  return 1;
}

int SmartIconBar::onCreated() {
  // The buttons are created at 0, 0 and hidden or placed by the next layoutButtons(), for instance
  // on WM_SIZE.
  buildButtons();
  return 0;
}

// The window owns the object: it must come from new, and nothing may use it after this.
void SmartIconBar::onNcDestroy() { delete this; }

LRESULT SmartIconBar::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      timerStep();
      return 0;
    case WM_SIZE:
      layoutButtons();
      break;
    case WM_DESTROY:
      // The timer is given back while the window handle is still valid.
      if (coreInstance != nullptr) core.ResetTimerWnd(window());
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

// The blink phase flips between 0 and 1 on every sixth timer step. A tick() called from elsewhere
// redraws without moving the blink on.
void SmartIconBar::timerStep() {
  if (++blinkCount == kBlinkTicks) {
    blinkCount = 0;
    blinkPhase ^= 1;
  }
  tick();
}

void SmartIconBar::iconNotice(UINT notice, UINT command) {
  const int count = userIconCount();
  for (int i = 0; i < count; ++i) {
    // Entries 0 and 1 are the page buttons, so user icon i is entry 2 + i. The first entry with
    // the command takes the notice, even if its button was never built.
    if (static_cast<UINT>(Settings.SmartIcon.Entries[2 + i].command) != LOWORD(command)) continue;
    if (SmartIconButton* button = iconButtons[i]) {
      if (notice == CMD_ICON_DOWN) {
        button->press();
      } else {
        button->release();
      }
    }
    return;
  }
}

LRESULT SmartIconBar::onCommand(WPARAM wParam, WPARAM id, UINT, HWND control) {
  const UINT command = LOWORD(id);
  const auto lParam = reinterpret_cast<LPARAM>(control);
  switch (command) {
    case CMD_ICON_PAGE_LEFT:
      page = std::max(0, page - 1);
      layoutButtons();
      return 0;
    case CMD_ICON_PAGE_RIGHT:
      // No upper bound is applied here; the layout shows the right button only while a later page
      // exists.
      ++page;
      layoutButtons();
      return 0;
    case CMD_ICON_DOWN:
    case CMD_ICON_UP:
      iconNotice(command, static_cast<UINT>(lParam));
      return 0;
    default:
      // Other commands go on to the terminal with the first parameter untouched, not cut to its
      // low word.
      return SendMessage(terminal->window(), WM_COMMAND, wParam, lParam);
  }
}

// Returns null on two kinds of failure. Running out of memory also sets *stop, which ends the
// building of icons; a button whose window fails leaves only its own slot empty.
SmartIconButton* SmartIconBar::buildButton(const SmartIconEntry& entry, bool* stop) {
  auto* button = new (std::nothrow) SmartIconButton;
  if (button == nullptr) {
    *stop = true;
    return nullptr;
  }
  bool gone = false;
  if (button->create(window(), 0, 0, entry, !big(), false, &gone) == nullptr) {
    // As with the bar itself, a button that went away with its failed window must not be deleted
    // twice.
    if (!gone) delete button;
    return nullptr;
  }
  return button;
}

void SmartIconBar::buildButtons() {
  // Buttons still standing are closed first, so none is left behind.
  destroyButtons();
  measure();
  bool stop = false;
  pageLeftButton = buildButton(Settings.SmartIcon.Entries[0], &stop);
  // The page buttons come first: without both of them no user icon is built.
  if (pageLeftButton == nullptr) return;
  pageRightButton = buildButton(Settings.SmartIcon.Entries[1], &stop);
  if (pageRightButton == nullptr) return;
  const int count = userIconCount();
  for (int i = 0; i < count && !stop; ++i) {
    iconButtons[i] = buildButton(Settings.SmartIcon.Entries[2 + i], &stop);
  }
}

void SmartIconBar::destroyButtons() {
  // The slot is cleared before WM_CLOSE is sent, so anything that runs during the close finds an
  // empty slot, not a button being destroyed. The handle is copied first for that reason.
  auto close = [](SmartIconButton*& button) {
    if (button == nullptr) return;
    HWND hwnd = button->window();
    button = nullptr;
    SendMessage(hwnd, WM_CLOSE, 0, 0);
  };
  // Goes through every slot, not just userIconCount(), which may have dropped since the buttons
  // were built.
  for (SmartIconButton*& button : iconButtons) close(button);
  close(pageLeftButton);
  close(pageRightButton);
}

void SmartIconBar::rebuildButtons() {
  buildButtons();
  layoutButtons();
}

int SmartIconBar::widestIcon() const {
  int widest = 0;
  for (const SmartIconButton* button : iconButtons) {
    if (button != nullptr) widest = std::max(widest, button->buttonWidth());
  }
  return widest;
}

// Measures, hands plain numbers to layoutIconPages() and applies its answer to the windows. It
// changes the page count but not the current page.
void SmartIconBar::layoutButtons() {
  measure();
  const int menuWidth = static_cast<int>(menuFontMetrics.tmMaxCharWidth);
  iconsLeft = clockLeft + 5 * menuWidth + clockWidth + 16;
  RECT client{};
  GetClientRect(window(), &client);
  // A slot without a button keeps width 0, which the page layout skips.
  int widths[kIconSlots] = {};
  const int count = userIconCount();
  for (int i = 0; i < count; ++i) {
    if (iconButtons[i] != nullptr) widths[i] = iconButtons[i]->buttonWidth();
  }
  IconPageInput input;
  input.count = count;
  input.widths = widths;
  input.iconsLeft = iconsLeft;
  // Icons must end before the two rate boxes at the right, each with 4 pixels of room.
  input.limit = static_cast<int>(client.right) - 2 * (rateBoxWidth + 4);
  // Keeps the page buttons at least one widest icon from the left, so a page of narrow icons does
  // not pull them further in.
  input.pageButtonsMin = iconsLeft + widestIcon() + 4;
  input.leftWidth = pageLeftButton != nullptr ? pageLeftButton->buttonWidth() : 0;
  input.rightWidth = pageRightButton != nullptr ? pageRightButton->buttonWidth() : 0;
  input.page = page;
  const IconPageLayout layout = layoutIconPages(input);
  pageCount = layout.pageCount;
  const UINT place = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  for (int i = 0; i < count; ++i) {
    SmartIconButton* button = iconButtons[i];
    if (button == nullptr) continue;
    SetWindowPos(button->window(), nullptr, layout.x[i], iconTop, 0, 0, place);
    button->show(layout.shown[i]);
  }
  if (pageLeftButton == nullptr || pageRightButton == nullptr) return;
  // When the current page is not cut short there is no new place, and the page buttons stay where
  // an earlier layout put them.
  if (layout.pageButtonsMoved) {
    SetWindowPos(pageLeftButton->window(), nullptr, layout.leftX, iconTop, 0, 0, place);
    SetWindowPos(pageRightButton->window(), nullptr, layout.rightX, iconTop, 0, 0, place);
  }
  pageLeftButton->show(layout.leftShown);
  pageRightButton->show(layout.rightShown);
}

void SmartIconBar::fitToTerminal() {
  page = 0;
  measure();
  const int menuWidth = static_cast<int>(menuFontMetrics.tmMaxCharWidth);
  iconsLeft = clockLeft + 5 * menuWidth + clockWidth + 16;
  RECT area{};
  SendMessage(terminal->window(), WM_COMMAND, CMD_GET_TERMINAL_RECT,
              reinterpret_cast<LPARAM>(&area));
  const int pageButtons = (pageLeftButton != nullptr ? pageLeftButton->buttonWidth() : 0) +
                          (pageRightButton != nullptr ? pageRightButton->buttonWidth() : 0);
  // The bar never gets narrower than one widest icon with both page buttons, the clock side and
  // both rate boxes, even if the terminal is.
  const int minimum = widestIcon() + pageButtons + iconsLeft + 2 * rateBoxWidth + 24;
  const int barWidth = std::max(static_cast<int>(area.right - area.left), minimum);
  MoveWindow(window(), 0, 0, barWidth, barHeight, TRUE);
  // MoveWindow sends no WM_SIZE when the size stays the same, so the layout is asked for here as
  // well.
  layoutButtons();
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
}

void SmartIconBar::relayout() {
  layoutButtons();
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
}

void SmartIconBar::refreshBackground() {
  HBRUSH brush = CreateSolidBrush(Settings.Color.StatusBack);
  auto previous = reinterpret_cast<HBRUSH>(
      SetClassLongPtr(window(), GCL_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush)));
  // The new brush is already in the class, so the old one can go. The swap works on the class and
  // so reaches every bar.
  if (previous != nullptr && previous != brush) DeleteObject(previous);
  if (previous == backgroundBrush) backgroundBrush = nullptr;
  if (pageLeftButton != nullptr) pageLeftButton->invalidate();
  if (pageRightButton != nullptr) pageRightButton->invalidate();
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
}

void SmartIconBar::startConnectionClock() {
  connected = 1;
  connectStart = timeClock();
}

void SmartIconBar::stopConnectionClock() {
  connected = 0;
  // A drawing already under way must not be entered again. Otherwise the clock is redrawn at once
  // instead of at the next tick.
  if (painting) return;
  HDC dc = GetDC(window());
  if (dc == nullptr) return;
  SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  drawClock(dc);
  ReleaseDC(window(), dc);
}

void SmartIconBar::drawActivity() {
  if (painting) return;
  HDC dc = GetDC(window());
  if (dc == nullptr) return;
  SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  drawLetters(dc);
  ReleaseDC(window(), dc);
}

void SmartIconBar::tick() {
  if (!painting) {
    painting = 1;
    HDC dc = GetDC(window());
    if (dc != nullptr) {
      SetMapMode(dc, MM_TEXT);
      SetBkMode(dc, TRANSPARENT);
      drawLive(dc, true);
      ReleaseDC(window(), dc);
    }
    painting = 0;
  }
  // The observer is told even when the drawing was skipped.
  if (terminalObserver != nullptr) terminalObserver->statusTicked(terminal);
}

// Writes the bar's state as one line of text and returns the length actually stored. No rate
// sample is taken, so the rates are those of the last one.
int SmartIconBar::statusLine(LPSTR output, int size) {
  if (output == nullptr || size <= 0) return 0;
  const BYTE flags = port != nullptr ? port->lineFlags : 0;
  char letters[6] = "";
  int n = 0;
  for (int i = 0; i < 5; ++i) {
    if (activity[i] != nullptr && *activity[i] != 0) letters[n++] = "ABDLM"[i];
  }
  letters[n] = '\0';
  formatClockText(clockText, Settings.Startup.TimeLong != 0, connected != 0, blinkPhase,
                  timeClock(), connectStart);
  const int length = std::snprintf(
      output, static_cast<size_t>(size), "rx=%lu tx=%lu lamps=%d%d%d%d clock=%s activity=%s",
      static_cast<unsigned long>(port != nullptr ? port->rxRate : 0),
      static_cast<unsigned long>(port != nullptr ? port->txRate : 0), (flags & 0x80) ? 1 : 0,
      (flags & 0x40) ? 1 : 0, (flags & 0x20) ? 1 : 0, (flags & 0x10) ? 1 : 0, clockText, letters);
  // snprintf returns the length it wanted: 60 characters into a size of 10 store 9, and 9 is
  // returned. A negative error becomes 0.
  return std::clamp(length, 0, size - 1);
}

CommandIconBar* makeSmartIconBar(TerminalWindow* window) {
  auto* bar = new (std::nothrow) SmartIconBar;
  if (bar == nullptr) return nullptr;
  bool deleted = false;
  if (!bar->create(window, window->port, &window->activity, &deleted)) {
    if (!deleted) delete bar;
    return nullptr;
  }
  return bar;
}
