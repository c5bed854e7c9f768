// The backlog pane's window over a stand-in terminal window: show, hide
// and every scroll with the scroll bar, the pane's height, painting with
// the backlog colours and marks, and the backlog file loaded at creation
// and saved at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pane_backlog_fixture.h"
#include "win/testing.h"
#include "shell/settings.h"
#include "terminal/backlog_pane.h"

namespace panetest {
namespace {

class BacklogPaneTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    folder_ = setUpBacklogFolder("qor_backlog_pane");
    ASSERT_FALSE(folder_.empty());
    ColourTable[10] = RGB(0, 0, 128);
    ColourTable[11] = RGB(255, 255, 0);
    ColourTable[13] = RGB(255, 0, 0);
    ColourTable[14] = RGB(0, 255, 0);
  }
  void TearDown() override {
    host_.reset();
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  int lh() const { return static_cast<int>(viewMetrics()->tmHeight) + Settings.View.Space; }

  // A host of the given client size and a pane with `rows` remembered rows
  // (0: none remembered).
  BacklogPaneWindow* open(int rows, int clientHeight = 400) {
    if (rows > 0) {
      Settings.WindowPosition.RectBacklog[0] = {0, 0, 600, rows * lh(), 0};
    } else {
      Settings.WindowPosition.RectBacklog[0] = {kUnsetRect, kUnsetRect, kUnsetRect, kUnsetRect, 0};
    }
    PaneHostOptions options;
    options.clientHeight = clientHeight;
    host_ = std::make_unique<PaneHost>(options);
    if (!host_->ok()) return nullptr;
    pane_ = BacklogPaneWindow::createBacklogPane(host_->window(), 1, viewMetrics(), [] {
      return BacklogScroll::Cursor{5, 3};
    });
    if (pane_ != nullptr) pane_->finishLoading();
    return pane_;
  }
  void feedLines(int count) {
    for (int n = 0; n < count; ++n) {
      const std::string line = "line " + std::to_string(n) + "\r\n";
      pane_->putBytes(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()));
    }
  }
  void feed(const std::string& bytes) {
    pane_->putBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  SCROLLINFO scrollBar() const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(host_->window(), SB_VERT, &info);
    return info;
  }
  int paneHeight() const {
    RECT r{};
    GetClientRect(pane_->hwnd(), &r);
    return r.bottom;
  }

  std::string folder_;
  std::unique_ptr<PaneHost> host_;
  BacklogPaneWindow* pane_ = nullptr;
};

enum class Step { kLineUp, kLineDown, kPageUp, kPageDown, kTop, kBottom, kThumb, kHide, kShow };

struct ScrollCase {
  const char* name;
  int lines;
  std::vector<Step> steps;
  bool shown;
  int top;
  int lastResult;  // of the last step, where it answers (-1: none)
};

int run(BacklogPaneWindow* pane, Step step) {
  switch (step) {
    case Step::kLineUp:
      return pane->scrollLineUp();
    case Step::kLineDown:
      return pane->scrollLineDown();
    case Step::kPageUp:
      pane->scrollPageUp();
      return -1;
    case Step::kPageDown:
      pane->scrollPageDown();
      return -1;
    case Step::kTop:
      return pane->scrollToTop();
    case Step::kBottom:
      return pane->scrollToBottom();
    case Step::kThumb:
      pane->scrollToLine(7);
      return -1;
    case Step::kHide:
      pane->hidePane();
      return -1;
    case Step::kShow:
      static_cast<BacklogPane*>(pane)->showPane();
      return -1;
  }
  return -1;
}

TEST_F(BacklogPaneTest, ScrollsShowAndHideWithTheScrollBar) {
  using S = Step;
  // The screen's cursor stands at row 5, column 3: a first show puts the
  // top at lines - 5 + 1.
  const std::vector<ScrollCase> cases = {
      {"first line up only shows", 25, {S::kLineUp}, true, 21, 1},
      {"second line up scrolls", 25, {S::kLineUp, S::kLineUp}, true, 20, 1},
      {"line up stops at 0", 25, {S::kLineUp, S::kTop, S::kLineUp}, true, 0, 0},
      {"line down stops at the newest line",
       25,
       {S::kLineUp, S::kTop, S::kPageDown, S::kLineDown, S::kLineDown, S::kLineDown, S::kLineDown,
        S::kLineDown, S::kLineDown},
       true,
       15,
       0},
      {"page down 0 -> 10 -> 14 -> stays",
       25,
       {S::kLineUp, S::kTop, S::kPageDown, S::kPageDown, S::kPageDown},
       true,
       14,
       -1},
      {"page up from the top stays", 25, {S::kLineUp, S::kTop, S::kPageUp}, true, 0, -1},
      {"bottom", 25, {S::kLineUp, S::kTop, S::kBottom}, true, 15, 1},
      {"top while hidden answers 0", 25, {S::kTop}, false, 0, 0},
      {"bottom while hidden answers 0", 25, {S::kBottom}, false, 0, 0},
      {"the thumb shows first, then moves", 25, {S::kThumb, S::kThumb}, true, 7, -1},
      {"hide keeps the place for a line down",
       25,
       {S::kLineUp, S::kLineUp, S::kHide, S::kLineDown},
       true,
       20,
       1},
      {"a forced show places again", 25, {S::kLineUp, S::kTop, S::kHide, S::kShow}, true, 21, -1},
      {"nothing to show", 0, {S::kLineUp}, false, 0, 1},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(open(10), nullptr);
    ASSERT_EQ(paneHeight(), 10 * lh());
    feedLines(c.lines);
    EXPECT_FALSE(IsWindowVisible(pane_->hwnd()));
    int result = -1;
    for (Step s : c.steps) result = run(pane_, s);
    EXPECT_EQ(pane_->isShown(), c.shown);
    EXPECT_EQ(IsWindowVisible(pane_->hwnd()) != 0, c.shown);
    EXPECT_EQ(pane_->topIndex(), c.top);
    if (c.lastResult >= 0) {
      EXPECT_EQ(result, c.lastResult);
    }
    if (c.shown) {
      const SCROLLINFO bar = scrollBar();
      // The bar keeps its position within the last page.
      EXPECT_EQ(bar.nPos, std::min(c.top, c.lines - 10 + 1));
      EXPECT_EQ(bar.nMax, c.lines);
      EXPECT_EQ(bar.nPage, 10u);
    }
    host_.reset();
    std::remove((folder_ + "/QOR.BG").c_str());
  }
}

// Over a full ring, every received line drops the oldest: a shown pane
// keeps its lines (its top moves down with them) until its top line falls
// out and it jumps 200 lines ahead; once the messages are handled, its
// scroll bar shows where it is.
TEST_F(BacklogPaneTest, AShownPaneFollowsLinesThatFallOut) {
  struct Case {
    const char* name;
    int top;    // shown from this line of the full ring
    int added;  // lines received afterwards
    int expectedTop;
  };
  const std::vector<Case> cases = {
      {"lines fall out below the top", 300, 100, 200},
      {"the top line falls out: 200 ahead", 0, 1, 200},
      {"the top falls out twice", 50, 260, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(open(10), nullptr);
    const int capacity = pane_->ring().capacity();
    feedLines(capacity + 20);
    const int count = pane_->ring().lineCount();
    ASSERT_EQ(count, capacity - 1);
    pane_->scrollToLine(c.top);  // shows the pane
    pane_->scrollToLine(c.top);
    ASSERT_TRUE(pane_->isShown());
    ASSERT_EQ(pane_->topIndex(), c.top);
    feedLines(c.added);
    pumpPending();
    EXPECT_EQ(pane_->ring().lineCount(), count);
    EXPECT_EQ(pane_->topIndex(), c.expectedTop);
    const SCROLLINFO bar = scrollBar();
    EXPECT_EQ(bar.nPos, c.expectedTop);
    EXPECT_EQ(bar.nMax, count);
    host_.reset();
    std::remove((folder_ + "/QOR.BG").c_str());
  }
}

// A file far bigger than the ring loads through the loader thread: the
// lines it drops reach the shown pane together, not as a notice per line
// that floods the queue, and the pane ends at the file's newest lines.
TEST_F(BacklogPaneTest, ALoadFarBiggerThanTheRingDropsItsLinesTogether) {
  ASSERT_NE(open(10), nullptr);
  const int capacity = pane_->ring().capacity();
  const int lines = capacity * 20;
  const std::string path = folder_ + "/big.bg";
  {
    std::ofstream file(path, std::ios::binary);
    for (int n = 0; n < lines; ++n) file << "loaded " << n << "\r\n";
  }
  feedLines(40);
  pane_->scrollToLine(0);  // shows the pane
  pane_->scrollToLine(0);
  ASSERT_TRUE(pane_->isShown());
  pane_->reloadBacklog(path.c_str());
  pane_->finishLoading();
  int handled = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    DispatchMessage(&msg);
  }
  EXPECT_LT(handled, capacity) << "a notice per dropped line";
  const int count = pane_->ring().lineCount();
  EXPECT_EQ(count, capacity - 1);
  EXPECT_EQ(pane_->ring().line(count - 1), "loaded " + std::to_string(lines - 1));
  const SCROLLINFO bar = scrollBar();
  EXPECT_EQ(bar.nMax, count);
  EXPECT_EQ(bar.nPos, pane_->topIndex());
  EXPECT_LE(pane_->topIndex(), count);
}

TEST_F(BacklogPaneTest, HeightIsRememberedCutAndGrowsByLines) {
  struct Case {
    const char* name;
    int rememberedRows;  // 0: none
    int grows, shrinks;
    int rows;  // the pane's height in lines afterwards
  };
  // A client of 400 pixels: the area's limit is (400 - font height) / lh lines.
  const int limitRows = (400 - static_cast<int>(viewMetrics()->tmHeight)) / lh();
  const std::vector<Case> cases = {
      {"remembered", 6, 0, 0, 6},
      {"none remembered: the whole area", 0, 0, 0, limitRows},
      {"too high: cut to the area", 200, 0, 0, limitRows},
      {"grows by a line", 6, 1, 0, 7},
      {"shrinks by lines", 6, 0, 2, 4},
      {"never below one line", 2, 0, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(open(c.rememberedRows), nullptr);
    for (int k = 0; k < c.grows; ++k) pane_->growPane();
    for (int k = 0; k < c.shrinks; ++k) pane_->shrinkPane();
    EXPECT_EQ(paneHeight(), c.rows * lh());
    // A changed height is remembered for the next pane of the session.
    if (c.grows + c.shrinks > 0) {
      EXPECT_EQ(Settings.WindowPosition.RectBacklog[0].height, c.rows * lh());
    }
    host_.reset();
  }
}

TEST_F(BacklogPaneTest, PaintsTextWithTabAndLineEndMarksInTheBacklogColours) {
  ASSERT_NE(open(6), nullptr);
  feed("ab\tcd\r\n日本語テキスト\r\n");
  ASSERT_EQ(pane_->showPane(true), 1);
  pane_->scrollToTop();
  UpdateWindow(pane_->hwnd());
  saveImageIfAsked(*host_);
  const int cw = pane_->cellWidth();
  const int edge = Settings.View.EdgeSpace;
  auto cellHas = [&](int row, int cell, COLORREF colour) {
    for (int y = row * lh(); y < (row + 1) * lh(); ++y) {
      for (int x = edge + cell * cw; x < edge + (cell + 1) * cw; ++x) {
        if (WindowImagePixel(host_->window(), x, y) == colour) return true;
      }
    }
    return false;
  };
  // Small glyphs are smoothed: a text pixel is one nearer the text colour
  // (yellow) than the background (dark blue).
  auto cellHasText = [&](int row, int cell) {
    for (int y = row * lh(); y < (row + 1) * lh(); ++y) {
      for (int x = edge + cell * cw; x < edge + (cell + 1) * cw; ++x) {
        const COLORREF p = WindowImagePixel(host_->window(), x, y);
        if (GetRValue(p) > 128 && GetGValue(p) > 128 && GetBValue(p) < 128) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(cellHasText(0, 0));                // "a"
  EXPECT_TRUE(cellHas(0, 2, ColourTable[14]));   // the TAB's mark
  EXPECT_FALSE(cellHasText(0, 3));               // a filler blank
  EXPECT_TRUE(cellHasText(0, 8));                // "c" after the fillers
  EXPECT_TRUE(cellHas(0, 10, ColourTable[13]));  // the line's end
  EXPECT_TRUE(cellHasText(1, 0));                // Japanese text
  EXPECT_TRUE(cellHas(1, 14, ColourTable[13]));
  EXPECT_EQ(WindowImagePixel(host_->window(), edge + 40 * cw, 3 * lh() + 1), ColourTable[10]);
}

TEST_F(BacklogPaneTest, LoadsTheSessionFileAtCreationAndSavesTheNewestLinesAtTheEnd) {
  Settings.Backlog.Save = 3;
  {
    std::ofstream file(folder_ + "/QOR.BG", std::ios::binary);
    file << "old 1\r\nold 2\r\n";
  }
  ASSERT_NE(open(6), nullptr);
  EXPECT_EQ(pane_->backlogPath(), folder_ + "/QOR.BG");
  ASSERT_EQ(pane_->ring().lineCount(), 2);
  EXPECT_EQ(pane_->ring().line(1), "old 2");
  feed("new 1\r\nnew 2\r\n");
  host_.reset();  // the pane's end saves
  std::ifstream in(folder_ + "/QOR.BG", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old 2\r\nnew 1\r\nnew 2\r\n");
  struct stat st {};
  ASSERT_EQ(stat((folder_ + "/QOR.BG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A chosen backlog file that cannot be read loads nothing and says so: a
// box with the path and the system's reason.  A pipe, a device or a
// folder is refused without being opened.
TEST_F(BacklogPaneTest, AChosenFileThatCannotBeReadIsNamedInABox) {
  ASSERT_NE(open(6), nullptr);
  feed("kept\r\n");
  const std::string pipe = folder_ + "/pipe.bg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string locked = folder_ + "/locked.bg";
  std::ofstream(locked, std::ios::binary) << "secret\r\n";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string readable = folder_ + "/readable.bg";
  std::ofstream(readable, std::ios::binary) << "loaded\r\n";
  struct Case {
    const char* name;
    std::string path;
    const char* reason;  // null: it loads, no box
  };
  std::vector<Case> cases = {
      {"missing", folder_ + "/none.bg", "No such file"},
      {"a pipe", pipe, "Not a regular file"},
      {"a device", "/dev/zero", "Not a regular file"},
      {"a folder", folder_, "Not a regular file"},
      {"readable", readable, nullptr},
      // Opened but not read: the loader's own failure (its first page,
      // address 0, is not mapped).
      {"a read that fails", "/proc/self/mem", "Input/output error"},
  };
  if (geteuid() != 0) cases.push_back({"no read permission", locked, "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TakeMessageBoxRecords();
    const int before = pane_->ring().lineCount();
    pane_->reloadBacklog(c.path.c_str());
    pane_->finishLoading();
    pumpPending();
    const std::vector<MessageBoxRecord> boxes = TakeMessageBoxRecords();
    if (c.reason == nullptr) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(pane_->ring().lineCount(), before + 1);
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(c.path), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
    EXPECT_EQ(pane_->ring().lineCount(), before);
  }
}

// A TAB width changed in the settings holds at once for the lines that
// come next, received or loaded.
TEST_F(BacklogPaneTest, AChangedTabWidthHoldsAtOnce) {
  Settings.Backlog.Tab = 8;
  ASSERT_NE(open(6), nullptr);
  feed("\tx\r\n");
  Settings.Backlog.Tab = 4;
  feed("\ty\r\nab\tz\r\n");
  const std::string file = folder_ + "/tabs.bg";
  std::ofstream(file, std::ios::binary) << "\tw\r\n";
  Settings.Backlog.Tab = 2;
  pane_->reloadBacklog(file.c_str());
  pane_->finishLoading();
  const std::vector<std::string> expected = {"\t       x", "\t   y", "ab\t z", "\t w"};
  ASSERT_EQ(pane_->ring().lineCount(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pane_->ring().line(static_cast<int>(i)), expected[i]) << i;
  }
  Settings.Backlog.Tab = 8;
}

}  // namespace
}  // namespace panetest
