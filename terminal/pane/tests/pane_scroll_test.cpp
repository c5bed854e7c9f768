// Moving the window image with the scrolls (held back and added up until
// the flush) leaves the same picture as painting the whole pane again.
#include <string>
#include <vector>

#include "pane_test.h"
#include "shell/settings.h"

namespace {

using panetest::PaneHost;

// Checks that a pane's picture, built up piece by piece as a stream is fed, equals the picture
// after everything is invalidated and painted again. Each case pairs a stream with a scroll
// setting. The test feeds the stream to a fresh host in three piece sizes, takes the image, forces
// a full repaint and takes it again. The first image must be taken before the pane is invalidated,
// or the comparison would prove nothing.
struct ScrollCase {
  const char* name;
  int scrollMode;  // Settings.View.Scroll
  std::string stream;
};

std::string numberedLines(int first, int count, bool colours) {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    if (colours) out += "\x1b[" + std::to_string(41 + i % 7) + "m";
    out += "line " + std::to_string(i) + " 行" + std::string(static_cast<size_t>(i % 13), '*');
    if (colours) out += "\x1b[m";
    out += "\r\n";
  }
  return out;
}

// In the region cases the cursor is put on row 12, the bottom margin of rows 4 to 12, so each line
// end there scrolls the region and not the pane. ESC M at a top margin scrolls the other way.
std::vector<ScrollCase> cases() {
  const std::string many = numberedLines(0, 60, true);
  return {
      {"WholePaneModeZero", 0, many},
      {"WholePaneModeOne", 1, many},
      {"WholePaneModeTwo", 2, many},
      {"FewLinesModeZero", 0, numberedLines(0, 22, true) + numberedLines(22, 3, false)},
      {"RegionScroll", 1,
       numberedLines(0, 18, false) + "\x1b[4;12r\x1b[12;1H" + numberedLines(100, 5, true) +
           "\x1b[r"},
      {"RegionThenWholePane", 0,
       numberedLines(0, 18, false) + "\x1b[4;12r\x1b[12;1H" + numberedLines(100, 3, true) +
           "\x1b[r\x1b[18;1H" + numberedLines(200, 4, true)},
      {"ReverseIndexAtTheTop", 0,
       numberedLines(0, 10, true) + "\x1b[H\x1bM\x1bMtop\x1b[6;8r\x1b[6;1H\x1bMx"},
      {"InsertAndDeleteLines", 0,
       numberedLines(0, 16, true) + "\x1b[5;1H\x1b[2L\x1b[9;1H\x1b[3M\x1b[14;1H\x1b[9L"},
      {"EditsWithinLines", 1,
       numberedLines(0, 8, true) + "\x1b[2;3H\x1b[4P\x1b[3;5H\x1b[3@\x1b[4;2H\x1b[K\x1b[5;6H\x1b[1K"
                                   "\x1b[6;1H\x1b[2K\x1b[7;4H\x1b[5X\x1b[8;3H\x1b[J"},
      {"ScrollThenClear", 2, numberedLines(0, 30, true) + "\x1b[2Jafter"},
  };
}

// PaneTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PaneScroll : public panetest::PaneTest, public ::testing::WithParamInterface<ScrollCase> {};

// Counts differing pixels and names the first.
std::string compareImages(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b,
                          int width) {
  if (a.size() != b.size()) return "sizes differ";
  size_t differing = 0;
  size_t first = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The increment runs only for a differing pixel, so it counts them all while the first index
    // is stored once.
    if (a[i] != b[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return "";
  // With width 340, index 1000 is reported as x 320, y 2.
  return std::to_string(differing) + " pixels differ, first at x " +
         std::to_string(first % static_cast<size_t>(width)) + " y " +
         std::to_string(first / static_cast<size_t>(width));
}

TEST_P(PaneScroll, ImageEqualsAFullRepaint) {
  const ScrollCase& c = GetParam();
  Settings.View.Scroll = c.scrollMode;
  Settings.View.ScrollMax = 3;
  // The whole stream goes in as one flush; pieces of 7 bytes can also end inside an escape
  // sequence.
  for (size_t piece : {c.stream.size(), size_t{7}, size_t{45}}) {
    SCOPED_TRACE(piece);
    // A small pane: every pixel is compared.
    panetest::PaneHostOptions options;
    options.clientWidth = 340;
    options.clientHeight = 240;
    Settings.View.Width = 40;
    PaneHost host(options);
    ASSERT_TRUE(host.ok());
    // Each piece is flushed as a read from a line would be; the queue is
    // emptied now and then, as the program's loop does.
    for (size_t at = 0; at < c.stream.size(); at += piece) {
      host.feed(std::string_view(c.stream).substr(at, piece));
      // Pieces 0, 5, 10 and so on are followed by a pump, so up to five flushes can add up between
      // two.
      if ((at / piece) % 5 == 0) panetest::pumpPending();
    }
    panetest::pumpPending();
    const auto scrolled = panetest::paneImage(host);
    RECT client;
    GetClientRect(host.pane()->hwnd(), &client);
    InvalidateRect(host.pane()->hwnd(), nullptr, TRUE);
    UpdateWindow(host.pane()->hwnd());
    const auto repainted = panetest::paneImage(host);
    EXPECT_EQ(compareImages(scrolled, repainted, client.right), "");
    // The picture is not empty.
    int text = 0;
    // Two blank images would also be equal, so some pixels must differ from the background.
    for (COLORREF p : repainted) text += p != ColourTable[0] ? 1 : 0;
    EXPECT_GT(text, 100);
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Streams, PaneScroll, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
