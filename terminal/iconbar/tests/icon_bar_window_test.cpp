// The status and command-icon bar on a terminal window over a pty: its
// geometry on big and small screens, the icon pages, the buttons' presses
// and clicks, the tooltip, the rates, the clock and the activity letters,
// images that do not load; its images in QOR_TEST_PNG_DIR when set.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/core_driver.h"
#include "shell/settings.h"
#include "shell/tip_window.h"
#include "terminal/commands.h"
#include "terminal/icon_bar.h"
#include "terminal/icon_button.h"
#include "terminal_test_support.h"
#include "win/class_values.h"
#include "win/testing.h"

namespace {

// A 24-bit bottom-up bitmap file of one colour (blue, green, red).
std::string bitmapFile(int width, int height, BYTE b, BYTE g, BYTE r) {
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 1 needs 3 bytes and takes (3 + 3)
  // / 4 * 4 = 4, while a width of 32 takes exactly 96.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const uint32_t pixels = static_cast<uint32_t>(rowBytes * (height < 0 ? -height : height));
  // The pixels follow a 14-byte file header and a 40-byte information header, which is why 54 is
  // also stored as their offset.
  const uint32_t size = 54 + pixels;
  std::string f(54, '\0');
  // Writes the low byte first, as the format wants it, whatever the byte order of the machine.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A negative height keeps its sign here, where it marks a top-down image; the sizes and the row
  // loop use its absolute value.
  put32(22, static_cast<uint32_t>(height));
  // One plane and 24 bits per pixel are 16-bit fields whose high bytes are already zero, as is the
  // compression field, which means plain pixels.
  f[26] = 1;
  f[28] = 24;
  put32(34, pixels);
  std::string row(static_cast<size_t>(rowBytes), '\0');
  for (int x = 0; x < width; ++x) {
    row[x * 3] = static_cast<char>(b);
    row[x * 3 + 1] = static_cast<char>(g);
    row[x * 3 + 2] = static_cast<char>(r);
  }
  for (int y = 0; y < (height < 0 ? -height : height); ++y) f += row;
  return f;
}

// A file that cannot be opened is passed over without a message; the tests would then see an image
// that does not load.
void writeFile(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// The bar reads ticks, time and screen width through hooks that return these values, so a test
// makes time pass by adding to them. SetUp resets ticks and screen but not seconds, so tests may
// rely only on differences in seconds.
DWORD ticks = 100000;
time_t seconds = 1709647629;
int screen = 1024;
DWORD WINAPI testTicks() { return ticks; }
time_t testTime() { return seconds; }
int testScreen() { return screen; }

// Opens terminal windows with a bar of known images and commands. Tests change the entries first
// and then call openBar, because the buttons are built from the settings as the window opens.
class IconBarTest : public termtest::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    // A fatal failure in the base only leaves the base's SetUp, so it has to be asked for here
    // before folder_ is used.
    if (HasFatalFailure()) return;
    defaults_ = Settings.SmartIcon;  // as the settings installed them
    // The closing slash is needed: the button code puts the image name directly behind the folder.
    icons_ = *folder_ / "icons/";
    mkdir(icons_.c_str(), 0700);
    // The colour arguments run blue, green, red, so the off image reads back as RGB(0x40, 0x40,
    // 0xC0) and the on image as RGB(0xC0, 0x40, 0x40).
    writeFile(icons_ + "ICON.BMP", bitmapFile(32, 32, 0xC0, 0x40, 0x40));
    writeFile(icons_ + "ICON_ON.BMP", bitmapFile(32, 32, 0x40, 0x40, 0xC0));
    writeFile(icons_ + "PAGE.BMP", bitmapFile(16, 32, 0x40, 0xC0, 0x40));
    writeFile(icons_ + "PAGE_ON.BMP", bitmapFile(16, 32, 0x20, 0x60, 0x20));
    std::snprintf(Settings.Directory.Icon, sizeof Settings.Directory.Icon, "%s", icons_.c_str());
    // Records 0 and 1 belong to the page buttons and user icons start at record 2, so
    // iconButtons[i] is built from record 2 + i.
    setEntry(0, CMD_ICON_PAGE_LEFT, "PAGE", "left");
    setEntry(1, CMD_ICON_PAGE_RIGHT, "PAGE", "right");
    setIcons(4);
    paneMakers.commandIconBar = makeSmartIconBar;
    SmartIconBar::tickClock = testTicks;
    SmartIconBar::timeClock = testTime;
    SmartIconBar::screenWidth = testScreen;
    screen = 1024;
    ticks = 100000;
  }
  void TearDown() override {
    TerminalTest::TearDown();
    paneMakers.commandIconBar = nullptr;
  }

  static void setEntry(int record, UINT command, const char* image, const char* title) {
    SmartIconEntry& e = Settings.SmartIcon.Entries[record];
    e.command = static_cast<int32_t>(command);
    std::snprintf(e.on, sizeof e.on, "%s_ON.BMP", image);
    std::snprintf(e.off, sizeof e.off, "%s.BMP", image);
    std::snprintf(e.title, sizeof e.title, "%s", title);
  }
  // n user icons, commands CMD_SWAP_SESSION_VALUE and then 0x7000 + i.
  static void setIcons(int n) {
    // Max counts the user icons alone, without the two page records.
    Settings.SmartIcon.Max = n;
    for (int i = 0; i < n; ++i) {
      // The first icon gets a command whose effect shows in the window's spareValue, which lets
      // the click test see that it was handled.
      setEntry(2 + i, i == 0 ? CMD_SWAP_SESSION_VALUE : 0x7000 + i, "ICON", "icon");
    }
  }

  // Returns null when the port, the window or the bar is lacking, so callers assert on the result
  // before they use bar_. bar_ refers to the bar opened last.
  TerminalWindow* openBar(int session = 1) {
    if (ptyFor(session) == nullptr) return nullptr;
    TerminalWindow* w = open(session);
    if (w == nullptr) return nullptr;
    bar_ = dynamic_cast<SmartIconBar*>(w->smartIconBar);
    EXPECT_NE(bar_, nullptr);
    return bar_ != nullptr ? w : nullptr;
  }
  // Sizes the terminal window so that its client area is `width` wide.
  void clientWidth(TerminalWindow* w, int width) {
    RECT outer{}, client{};
    GetWindowRect(w->window(), &outer);
    GetClientRect(w->window(), &client);
    // The client rectangle starts at 0, so its right side is its width. With an outer width of 660
    // and a client width of 640 the frame is 20, and a wanted 1400 becomes 1420.
    const int frame = (outer.right - outer.left) - client.right;
    MoveWindow(w->window(), outer.left, outer.top, width + frame, outer.bottom - outer.top, TRUE);
  }
  static bool visible(SmartIconButton* b) {
    // Reads the button's own style bit. IsWindowVisible would also say no when a parent is hidden,
    // which is not the question here.
    return b != nullptr && (GetWindowLongPtr(b->window(), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  static RECT placeIn(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // The rectangle is passed as its two corner points, and the null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // A pixel of the window's image at a point of its client area.
  static COLORREF clientPixel(TerminalWindow* w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w->window(), &p);
    RECT outer{};
    GetWindowRect(w->window(), &outer);
    // The window's image begins at its outer corner, frame included, so the client point goes
    // through screen coordinates first.
    return WindowImagePixel(w->window(), p.x - outer.left, p.y - outer.top);
  }
  void savePicture(HWND window, const std::string& name) {
    const char* dir = std::getenv("QOR_TEST_PNG_DIR");
    if (dir == nullptr) return;
    // Brings outstanding painting into the window before it is saved.
    UpdateWindow(window);
    EXPECT_TRUE(SaveWindowImage(window, std::string(dir) + "/IconBar." + name + ".png"));
  }
  void savePicture(TerminalWindow* w, const std::string& name) { savePicture(w->window(), name); }

  std::string icons_;
  SmartIconBar* bar_ = nullptr;
  SmartIconSettings defaults_{};
};

TEST_F(IconBarTest, GeometryFollowsTheScreenWidth) {
  const struct {
    int screen;
    // 800 is the narrowest screen that counts as big. One pixel less gives small buttons at three
    // quarters: 32 becomes 24 and 16 becomes 12.
    int barHeight, lampWidth, lampHeight, iconSide, pageWidth;
  } cases[] = {{800, 34, 16, 7, 32, 16}, {799, 26, 12, 5, 24, 12}};
  // Both windows stay open (the last one to close ends the services).
  int session = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    screen = c.screen;
    TerminalWindow* w = openBar(session++);
    ASSERT_NE(w, nullptr);
    HWND barWindow = GetDlgItem(w->window(), kSmartIconBarId);
    ASSERT_EQ(barWindow, bar_->window());
    RECT r = placeIn(w->window(), barWindow);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom - r.top, c.barHeight);
    EXPECT_EQ(w->topReserve, c.barHeight);
    RECT pane = placeIn(w->window(), w->screenWindow());
    EXPECT_GE(pane.top, c.barHeight) << "the screen pane lies below the bar";
    EXPECT_EQ(bar_->lampWidth, c.lampWidth);
    EXPECT_EQ(bar_->lampHeight, c.lampHeight);
    for (SmartIconButton* b : bar_->iconButtons) {
      // Only four icons are set up, so the slots after them are null.
      if (b == nullptr) continue;
      EXPECT_EQ(b->buttonWidth(), c.iconSide);
      EXPECT_EQ(b->buttonHeight(), c.iconSide);
    }
    ASSERT_NE(bar_->pageLeftButton, nullptr);
    EXPECT_EQ(bar_->pageLeftButton->buttonWidth(), c.pageWidth);
    savePicture(w, c.screen >= 800 ? "big" : "small");
  }
}

TEST_F(IconBarTest, BarThatCannotBeMadeFailsTheWindow) {
  // With a maker that gives no bar, open has to give up the whole window and leave none registered
  // for the port.
  paneMakers.commandIconBar = [](TerminalWindow*) -> CommandIconBar* { return nullptr; };
  ASSERT_NE(ptyFor(1), nullptr);
  EXPECT_EQ(TerminalWindow::open(1, SW_SHOWNORMAL), nullptr);
  EXPECT_EQ(core.GetPortWindow(1), nullptr);
}

TEST_F(IconBarTest, NoIconsLeavesBothPageButtonsHidden) {
  setIcons(0);
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(bar_->pageCount, 0);
  EXPECT_FALSE(visible(bar_->pageLeftButton));
  EXPECT_FALSE(visible(bar_->pageRightButton));
}

TEST_F(IconBarTest, PagesOfIconsAndThePageButtons) {
  setIcons(12);
  Settings.Startup.CheckWidth = 0;  // the window may be wider than 80 columns
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  // Wide: every icon on one page, no page button.
  clientWidth(w, 1400);
  EXPECT_EQ(bar_->pageCount, 0);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(visible(bar_->iconButtons[i])) << i;
  EXPECT_FALSE(visible(bar_->pageLeftButton));
  EXPECT_FALSE(visible(bar_->pageRightButton));

  // Narrow: pages; each page shows its own icons within the bar's room.
  clientWidth(w, bar_->iconsLeft + 2 * (bar_->rateBoxWidth + 4) + 4 * 36 + 40);
  ASSERT_GE(bar_->pageCount, 1);
  // Holds the page on which each icon was seen, -1 for none yet. Together the checks below prove
  // that each icon appears on exactly one page.
  std::vector<int> pageOf(12, -1);
  HWND barWindow = bar_->window();
  // pageCount is the index of the last page, so the loop includes it.
  for (int page = 0; page <= bar_->pageCount; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(bar_->page, page);
    EXPECT_EQ(visible(bar_->pageLeftButton), page != 0);
    EXPECT_EQ(visible(bar_->pageRightButton), page < bar_->pageCount);
    for (int i = 0; i < 12; ++i) {
      if (!visible(bar_->iconButtons[i])) continue;
      EXPECT_EQ(pageOf[i], -1) << "icon " << i << " shown on two pages";
      pageOf[i] = page;
      RECT r = placeIn(barWindow, bar_->iconButtons[i]->window());
      EXPECT_GE(r.left, bar_->iconsLeft);
    }
    SendMessage(barWindow, WM_COMMAND, CMD_ICON_PAGE_RIGHT, 0);
  }
  for (int i = 0; i < 12; ++i) EXPECT_NE(pageOf[i], -1) << "icon " << i << " on no page";
  for (int i = 1; i < 12; ++i) EXPECT_GE(pageOf[i], pageOf[i - 1]) << "icons keep their order";
  // Back left, then a new size returns to the first page.
  SendMessage(barWindow, WM_COMMAND, CMD_ICON_PAGE_LEFT, 0);
  EXPECT_EQ(bar_->page, bar_->pageCount);
  bar_->fitToTerminal();
  EXPECT_EQ(bar_->page, 0);
  EXPECT_TRUE(visible(bar_->iconButtons[0]));
  // Never narrower than its minimum.
  clientWidth(w, 100);
  RECT r{};
  GetClientRect(barWindow, &r);
  // The floor still has room for one 32-pixel icon, both 16-pixel page buttons and the two rate
  // boxes, however narrow the terminal gets.
  EXPECT_GE(r.right, bar_->iconsLeft + 2 * bar_->rateBoxWidth + 24 + 32 + 2 * 16);
}

TEST_F(IconBarTest, IconNoticesPressTheFirstIconOfTheCommandOnly) {
  setIcons(3);
  // Record 3 is iconButtons[1], so two icons now share a command and only the first may react.
  Settings.SmartIcon.Entries[3].command = CMD_SWAP_SESSION_VALUE;  // twice
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  // Presses nest: two downs need two ups before the count is 0 again, and a further up leaves it
  // there.
  const struct {
    UINT notice;
    int first, second;
  } steps[] = {{CMD_ICON_DOWN, 1, 0},
               {CMD_ICON_DOWN, 2, 0},
               {CMD_ICON_UP, 1, 0},
               {CMD_ICON_UP, 0, 0},
               {CMD_ICON_UP, 0, 0}};
  for (const auto& s : steps) {
    // The notice travels as the command id, and lParam names the command whose icon is meant.
    SendMessage(bar_->window(), WM_COMMAND, s.notice, CMD_SWAP_SESSION_VALUE);
    EXPECT_EQ(bar_->iconButtons[0]->pressCount, s.first);
    EXPECT_EQ(bar_->iconButtons[1]->pressCount, s.second);
  }
  // The page buttons carry their commands but are never pressed.
  SendMessage(bar_->window(), WM_COMMAND, CMD_ICON_DOWN, CMD_ICON_PAGE_RIGHT);
  EXPECT_EQ(bar_->pageRightButton->pressCount, 0);
  // Through the window's seam as the send path uses it.
  w->smartIconBar->iconNotice(CMD_ICON_DOWN, CMD_SWAP_SESSION_VALUE);
  EXPECT_EQ(bar_->iconButtons[0]->pressCount, 1);
}

// Presses and releases as the button receives them: a command is posted
// only on the release that ends every press, inside the button or on its
// right or bottom edge.
TEST_F(IconBarTest, ButtonClicks) {
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  SmartIconButton* b = bar_->iconButtons[0];
  ASSERT_NE(b, nullptr);
  const int width = b->buttonWidth(), height = b->buttonHeight();
  // Posting depends on the release point alone and includes the edges: with a width of 32, an x of
  // 32 posts and 33 does not. In the last row the program's own press is still open after the
  // mouse release, so nothing is posted.
  const struct {
    const char* name;
    int held;  // presses by CMD_ICON_DOWN first
    int x, y;  // release point
    bool posted;
  } cases[] = {
      {"inside", 0, 5, 5, true},
      {"right edge", 0, width, 5, true},
      {"bottom edge", 0, 5, height, true},
      {"dragged off right", 0, width + 1, 5, false},
      {"dragged off below", 0, 5, height + 1, false},
      {"dragged off left", 0, -1, 5, false},
      {"dragged off above", 0, 5, -3, false},
      {"held by the program", 1, 5, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.held; ++i)
      w->smartIconBar->iconNotice(CMD_ICON_DOWN, CMD_SWAP_SESSION_VALUE);
    // A marker that the posted command replaces, so any other value later means that the command
    // ran.
    w->spareValue = 77;
    SendMessage(b->window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(b->pressCount, c.held + 1);
    EXPECT_EQ(GetCapture() == b->window(), c.held == 0) << "capture only from a count of 0";
    // The casts keep the low 16 bits, as a mouse message does, so -1 reaches the button as 65535.
    SendMessage(b->window(), WM_LBUTTONUP, 0,
                MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    EXPECT_EQ(b->pressCount, c.held);
    // The command is posted: handled once the queue is served.
    pumpUntil([&] { return w->spareValue != 77; }, c.posted ? 10000 : 300);
    EXPECT_EQ(w->spareValue != 77, c.posted);
    for (int i = 0; i < c.held; ++i)
      w->smartIconBar->iconNotice(CMD_ICON_UP, CMD_SWAP_SESSION_VALUE);
    EXPECT_EQ(b->pressCount, 0);
    // Checked for each case, because capture left behind would send later mouse input to this
    // button.
    EXPECT_NE(GetCapture(), b->window());
  }
  // A release outside the client area takes a press back without a command.
  SendMessage(b->window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b->window(), WM_NCLBUTTONUP, 0, 0);
  EXPECT_EQ(b->pressCount, 0);
  EXPECT_EQ(b->release(), 0) << "a button not pressed";
}

TEST_F(IconBarTest, PageButtonClicksTurnPagesWithoutReachingTheWindow) {
  setIcons(12);
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  clientWidth(w, bar_->iconsLeft + 2 * (bar_->rateBoxWidth + 4) + 4 * 36 + 40);
  ASSERT_GE(bar_->pageCount, 1);
  SmartIconButton* right = bar_->pageRightButton;
  SendMessage(right->window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessage(right->window(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  // The button posts its command instead of sending it, so the page turns only once the queue is
  // served.
  pumpUntil([&] { return bar_->page == 1; }, 10000);
  EXPECT_EQ(bar_->page, 1);
  EXPECT_TRUE(visible(bar_->pageLeftButton));
}

TEST_F(IconBarTest, TooltipOpensOnTheTimerAndClosesWhenTheMouseLeaves) {
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  SimulateActivation(w->window());
  pumpUntil([&] { return GetActiveWindow() == w->window(); }, 10000);
  // hoverCheck opens a tip only while the button's top-level window is active, so without
  // activation there is nothing to test.
  if (GetActiveWindow() != w->window()) GTEST_SKIP() << "SKIPPED LOUDLY: no activation here";
  SmartIconButton* b = bar_->iconButtons[0];
  RECT r{};
  GetWindowRect(b->window(), &r);
  // The cursor itself has to move, since hoverCheck asks GetCursorPos and ignores the coordinates
  // of the message.
  SetCursorPos(r.left + 3, r.top + 3);
  SendMessage(b->window(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(b->hoverTimer, 1);
  EXPECT_EQ(b->tip, nullptr) << "the tip waits for the timer";
  // The tick is sent by hand, which saves the real wait.
  SendMessage(b->window(), WM_TIMER, 0, 0);
  ASSERT_NE(b->tip, nullptr);
  EXPECT_STREQ(b->tip->text, "icon");
  savePicture(b->tip->window(), "tooltip");
  HWND tipWindow = b->tip->window();
  // A second tick over the button has to keep the open tip and not replace it.
  SendMessage(b->window(), WM_TIMER, 0, 0);
  EXPECT_TRUE(IsWindow(tipWindow)) << "still over the button";
  // The right edge counts as inside; one pixel further does not.
  SetCursorPos(r.right + 1, r.top + 3);
  SendMessage(b->window(), WM_TIMER, 0, 0);
  EXPECT_EQ(b->tip, nullptr);
  EXPECT_FALSE(IsWindow(tipWindow));
  EXPECT_EQ(b->hoverTimer, 0);
}

TEST_F(IconBarTest, ImagesThatDoNotLoadLeaveTheirSlotEmpty) {
  // 70 bytes hold the 54 of the headers and just 16 of the 32 * 96 = 3072 pixel bytes. The on
  // image is whole in this and the next two pairs, so the off image alone decides the failure.
  writeFile(icons_ + "TRUNC.BMP", bitmapFile(32, 32, 1, 2, 3).substr(0, 70));
  writeFile(icons_ + "TRUNC_ON.BMP", bitmapFile(32, 32, 1, 2, 3));
  // With a width of 0 the rows are empty and the file ends after its headers.
  writeFile(icons_ + "ZERO.BMP", bitmapFile(0, 32, 1, 2, 3));
  writeFile(icons_ + "ZERO_ON.BMP", bitmapFile(32, 32, 1, 2, 3));
  // One pixel wider than usableImage accepts, and only 2 high to keep the file small.
  writeFile(icons_ + "HUGE.BMP", bitmapFile(kIconButtonMaxSide + 1, 2, 1, 2, 3));
  writeFile(icons_ + "HUGE_ON.BMP", bitmapFile(32, 32, 1, 2, 3));
  writeFile(icons_ + "GOOD.BMP", bitmapFile(32, 32, 1, 2, 3));
  setIcons(6);
  setEntry(2, 0x7100, "MISSING", "missing");
  setEntry(3, 0x7101, "TRUNC", "truncated");
  setEntry(4, 0x7102, "ZERO", "zero");
  setEntry(5, 0x7103, "HUGE", "huge");
  setEntry(6, 0x7104, "ICON", "good");
  // Record 7 is iconButtons[5]. The separator in the name makes imagePath skip the icon folder.
  std::snprintf(Settings.SmartIcon.Entries[7].off, kSmartIconImageBytes, "%sGOOD.BMP",
                icons_.c_str());  // a path is taken as it stands
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar_->iconButtons[i], nullptr) << i;
  EXPECT_NE(bar_->iconButtons[4], nullptr);
  EXPECT_NE(bar_->iconButtons[5], nullptr);
  EXPECT_TRUE(visible(bar_->iconButtons[4]));
  // The bar works on: notices, pages and ticks.
  w->smartIconBar->iconNotice(CMD_ICON_DOWN, 0x7100);
  w->smartIconBar->iconNotice(CMD_ICON_DOWN, 0x7104);
  EXPECT_EQ(bar_->iconButtons[4]->pressCount, 1);
  SendMessage(bar_->window(), WM_TIMER, 0, 0);
}

TEST_F(IconBarTest, FailedPageButtonStopsTheBuilding) {
  // The left page button is built before the right one and stays. The failure of the right one
  // ends the building before any user icon, although their images would load.
  setEntry(1, CMD_ICON_PAGE_RIGHT, "MISSING", "right");
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(bar_->pageLeftButton, nullptr);
  EXPECT_EQ(bar_->pageRightButton, nullptr);
  for (SmartIconButton* b : bar_->iconButtons) EXPECT_EQ(b, nullptr);
}

TEST_F(IconBarTest, DestroyAndRebuildButtons) {
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  HWND first = bar_->iconButtons[0]->window();
  SendMessage(w->window(), WM_COMMAND, CMD_ICONS_CLOSE, 0);
  EXPECT_FALSE(IsWindow(first));
  // Not just the first button: no child window at all may be left in the bar.
  EXPECT_EQ(GetWindow(bar_->window(), GW_CHILD), nullptr);
  // Pages and notices find nothing to do.
  SendMessage(bar_->window(), WM_COMMAND, CMD_ICON_PAGE_RIGHT, 0);
  w->smartIconBar->iconNotice(CMD_ICON_DOWN, CMD_SWAP_SESSION_VALUE);
  // Fewer icons than before, so that a pointer left over from the first building would show up in
  // slot 2.
  setIcons(2);
  SendMessage(w->window(), WM_COMMAND, CMD_ICONS_REBUILD, 0);
  EXPECT_NE(bar_->iconButtons[0], nullptr);
  EXPECT_NE(bar_->iconButtons[1], nullptr);
  EXPECT_EQ(bar_->iconButtons[2], nullptr);
}

// Rates sampled from the port's counters on the bar's timer, the status
// line as the test hook writes it.
TEST_F(IconBarTest, RatesLampsClockAndLettersOnTheTimer) {
  Settings.Startup.TimeLong = 0;
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  HWND barWindow = bar_->window();
  const DWORD start = bar_->lastSample;
  // 3000 bytes in 1500 ms are 2000 a second, and the mean with 1000 is 1500. For sending, 500
  // bytes are 333 a second, and half of that, rounded down, is 166.
  w->port->rxRate = 1000;
  w->port->rxCount = 3000;
  w->port->txCount = 500;
  ticks = start + 1500;
  SendMessage(barWindow, WM_TIMER, 0, 0);
  EXPECT_EQ(w->port->rxRate, 1500u);
  EXPECT_EQ(w->port->txRate, 166u);
  EXPECT_EQ(w->port->rxCount, 0u);
  // A paint in the same second samples nothing more.
  w->port->rxCount = 900;
  InvalidateRect(barWindow, nullptr, TRUE);
  UpdateWindow(barWindow);
  EXPECT_EQ(w->port->rxCount, 900u);

  w->activity.logging = 1;
  w->activity.transfer = 1;
  bar_->startConnectionClock();
  // Added after the clock was started, so the duration reads one minute and five seconds.
  seconds += 65;
  char line[256];
  ASSERT_GT(w->smartIconBar->statusLine(line, sizeof line), 0);
  // Compares just the first 21 characters, up to and including "lamps=", and leaves the lamp
  // values open.
  EXPECT_TRUE(std::strncmp(line, "rx=1500 tx=166 lamps=", 21) == 0) << line;
  EXPECT_TRUE(std::strstr(line, " clock=00:01:05 activity=BL") != nullptr) << line;
  w->activity.logging = 0;
  w->activity.transfer = 0;
  w->smartIconBar->stopConnectionClock();
  ASSERT_GT(w->smartIconBar->statusLine(line, sizeof line), 0);
  // With both activities off no letter may follow, so the line has to end in the equals sign.
  EXPECT_TRUE(std::strstr(line, "activity=") != nullptr && line[std::strlen(line) - 1] == '=')
      << line;
}

TEST_F(IconBarTest, LongClockAlternatesEverySixTicks) {
  Settings.Startup.TimeLong = 1;
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  bar_->startConnectionClock();
  seconds += 7;
  std::vector<bool> login;
  // The phase changes on the ticks divisible by six, and thirteen ticks take in both changes, at 6
  // and 12. seconds stands still meanwhile, so the duration stays at seven.
  for (int tick = 1; tick <= 13; ++tick) {
    SendMessage(bar_->window(), WM_TIMER, 0, 0);
    login.push_back(std::strncmp(bar_->clockText, "now login... 00:00:07", 21) == 0);
  }
  // Ticks 1-5 phase 0, 6-11 phase 1, 12-13 phase 0 again.
  for (int tick = 1; tick <= 13; ++tick) {
    EXPECT_EQ(login[tick - 1], tick >= 6 && tick <= 11)
        << "tick " << tick << ": " << bar_->clockText;
  }
  Settings.Startup.TimeLong = 0;
}

TEST_F(IconBarTest, NewBackgroundColourReplacesTheClassBrush) {
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  // The brush belongs to the window class and not to this one bar, which is why the test has to
  // put the colour back at the end.
  const ULONG_PTR before = GetClassLongPtr(bar_->window(), GCL_HBRBACKGROUND);
  ASSERT_NE(before, 0u);
  const COLORREF defaultBack = Settings.Color.StatusBack;
  Settings.Color.StatusBack = RGB(200, 10, 10);
  // Called after the setting was changed, since the new brush is made from it. The test pumps no
  // messages before it reads the pixel.
  w->smartIconBar->refreshBackground();
  const ULONG_PTR after = GetClassLongPtr(bar_->window(), GCL_HBRBACKGROUND);
  EXPECT_NE(after, before);
  RECT r = placeIn(w->window(), bar_->window());
  // A point of the bar that no box covers: between the lamps and the clock.
  const int x = r.left + 2 * bar_->lampWidth + 10, y = r.top + 2;
  EXPECT_EQ(clientPixel(w, x, y), RGB(200, 10, 10));
  // The class outlives the test: its brush goes back to the default colour.
  Settings.Color.StatusBack = defaultBack;
  w->smartIconBar->refreshBackground();
  EXPECT_EQ(clientPixel(w, x, y), defaultBack);
}

TEST_F(IconBarTest, PressedIconShowsItsOnImage) {
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  // The activity letters do not affect the checks below; they are there for the saved picture.
  w->activity.logging = 1;
  w->activity.macro = 1;
  w->smartIconBar->drawActivity();
  SmartIconButton* b = bar_->iconButtons[0];
  RECT r = placeIn(w->window(), b->window());
  EXPECT_EQ(clientPixel(w, r.left + 4, r.top + 4), RGB(0x40, 0x40, 0xC0));
  // The press repaints the button at once through UpdateWindow, so its new colour can be read
  // without serving the queue.
  w->smartIconBar->iconNotice(CMD_ICON_DOWN, CMD_SWAP_SESSION_VALUE);
  EXPECT_EQ(clientPixel(w, r.left + 4, r.top + 4), RGB(0xC0, 0x40, 0x40));
  savePicture(w, "pressed");
}

// The default icons name their images bare; they ship in the install
// folder, where they are found when the icon folder lacks them.
TEST_F(IconBarTest, DefaultImagesComeFromTheInstallFolder) {
  // Puts back the entries that SetUp saved before it wrote its own, so the bare default names are
  // looked up while the icon folder holds only the test's images.
  Settings.SmartIcon = defaults_;
  ASSERT_EQ(Settings.SmartIcon.Max, 8);
  Settings.Startup.CheckWidth = 0;
  TerminalWindow* w = openBar();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(bar_->pageLeftButton, nullptr);
  EXPECT_NE(bar_->pageRightButton, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_NE(bar_->iconButtons[i], nullptr) << i;
  // Pages, letters and a pressed icon, for the picture.
  clientWidth(w, bar_->iconsLeft + 2 * (bar_->rateBoxWidth + 4) + 5 * 36 + 40);
  EXPECT_GE(bar_->pageCount, 1);
  EXPECT_TRUE(visible(bar_->pageRightButton));
  w->activity.transfer = 1;
  w->activity.logging = 1;
  w->smartIconBar->drawActivity();
  // Record 2 is the first user icon, and its command is read from the settings so that the test
  // does not depend on which one the defaults name.
  w->smartIconBar->iconNotice(CMD_ICON_DOWN,
                              static_cast<UINT>(Settings.SmartIcon.Entries[2].command));
  EXPECT_EQ(bar_->iconButtons[0]->pressCount, 1);
  savePicture(w, "defaults");
}

}  // namespace
