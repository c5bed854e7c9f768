// The pane's window paints what its cells hold: text in the view font one
// cell per byte, a double-byte character over exactly two cells, each
// cell's background in its colour, control bytes in two cells, the
// extension-font rendition on the view background; painting off and on,
// new colours; the underscore and descenders inside their cells; a bold or
// underlined view font.
#include <algorithm>
#include <string>
#include <vector>

#include "pane_test.h"
#include "shell/settings.h"
#include "terminal/commands.h"

namespace {

using panetest::PaneHost;
using panetest::panePixel;

class PanePaint : public panetest::PaneTest {
 protected:
  // Pixel column where a cell starts, and the row of a cell's spacing
  // below its glyphs (only background there).
  int cellX(const PaneHost& host, int column) const {
    return host.pane()->edgeSpace() + column * host.pane()->cellWidth();
  }
  int spacingY(const PaneHost& host, int row) const {
    return (row + 1) * host.pane()->lineHeight() - 1;
  }
  // Pixels that differ from the colour within [x0, x1) x [y0, y1).
  int countOther(const PaneHost& host, COLORREF colour, int x0, int x1, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += panePixel(host, x, y) != colour ? 1 : 0;
    }
    return n;
  }
  // Pixels of exactly the colour within [x0, x1) x [y0, y1).
  int countColour(const PaneHost& host, COLORREF colour, int x0, int x1, int y0, int y1) const {
    return (x1 - x0) * (y1 - y0) - countOther(host, colour, x0, x1, y0, y1);
  }
};

TEST_F(PanePaint, EveryCellShowsItsBackgroundColour) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.feed(
      "日本語のテキスト ASCII text\r\n"
      "\x1b[37;44m青い地\x1b[m plain \x1b[30;47mblack on white\x1b[m\r\n"
      "\x1b[41m r \x1b[42m g \x1b[43m y \x1b[44m b \x1b[45m m \x1b[46m c \x1b[47m w \x1b[40m k "
      "\x1b[m\r\n"
      "\x1b[7mreverse\x1b[m ｶﾀｶﾅ \x01\x1b[32m\x7f\x1b[m\r\n");
  panetest::pumpPending();
  panetest::saveImageIfAsked(host);
  const ScreenPane& screen = host.pane()->model();
  int checked = 0;
  for (int row = 0; row < 4; ++row) {
    const ScreenLine line = screen.line(row);
    ASSERT_GT(line.used(), 0) << row;
    for (int c = 0; c < line.used(); ++c) {
      const int background = line.background(c) & SCREEN_COLOUR_MASK;
      const COLORREF expected = ColourTable[background < 10 ? background : 0];
      // The cell's first and last pixel columns, in the spacing row.
      EXPECT_EQ(panePixel(host, cellX(host, c), spacingY(host, row)), expected) << row << "," << c;
      EXPECT_EQ(panePixel(host, cellX(host, c + 1) - 1, spacingY(host, row)), expected)
          << row << "," << c;
      ++checked;
    }
    // Beyond the text: the view background.
    EXPECT_EQ(panePixel(host, cellX(host, line.used()), spacingY(host, row)), ColourTable[0]);
  }
  EXPECT_GT(checked, 80);
}

TEST_F(PanePaint, DoubleByteCharacterCoversExactlyTwoCells) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  // A green full-width character between two blank white cells.
  host.feed(" \x1b[30;42m漢\x1b[m ");
  panetest::pumpPending();
  const ScreenLine line = host.pane()->model().line(0);
  ASSERT_EQ(line.used(), 4);
  EXPECT_EQ(line.kind(1), SCREEN_KIND_LEAD);
  EXPECT_EQ(line.kind(2), SCREEN_KIND_TRAIL);
  const COLORREF green = ColourTable[line.background(1) & SCREEN_COLOUR_MASK];
  ASSERT_NE(green, ColourTable[0]);
  const int lh = host.pane()->lineHeight();
  const int y = spacingY(host, 0);
  EXPECT_EQ(panePixel(host, cellX(host, 1) - 1, y), ColourTable[0]);
  EXPECT_EQ(panePixel(host, cellX(host, 1), y), green);
  EXPECT_EQ(panePixel(host, cellX(host, 3) - 1, y), green);
  EXPECT_EQ(panePixel(host, cellX(host, 3), y), ColourTable[0]);
  // The glyph is drawn over both cells and not beyond them.
  EXPECT_GT(countOther(host, green, cellX(host, 1), cellX(host, 2), 0, lh), 0);
  EXPECT_GT(countOther(host, green, cellX(host, 2), cellX(host, 3), 0, lh), 0);
  EXPECT_EQ(countOther(host, ColourTable[0], cellX(host, 3), cellX(host, 6), 0, lh), 0);
  EXPECT_EQ(countOther(host, ColourTable[0], 0, cellX(host, 1), 0, lh), 0);
}

TEST_F(PanePaint, ControlByteIsDrawnInTwoCells) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.pane()->putChar(0x01);
  host.pane()->flushScreen();
  panetest::pumpPending();
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 0), "^A");
  const int lh = host.pane()->lineHeight();
  // The caret sign in colour 7 (cyan), the letter in the text colour
  // (black): glyph pixels tinted towards cyan in the first cell only.
  const auto cyanish = [&](int column) {
    int n = 0;
    for (int y = 0; y < lh; ++y) {
      for (int x = cellX(host, column); x < cellX(host, column + 1); ++x) {
        const COLORREF p = panePixel(host, x, y);
        n += GetRValue(p) + 64 < GetGValue(p) && GetRValue(p) + 64 < GetBValue(p) ? 1 : 0;
      }
    }
    return n;
  };
  ASSERT_EQ(ColourTable[7], RGB(0, 255, 255));
  EXPECT_GT(cyanish(0), 0);
  EXPECT_EQ(cyanish(1), 0);
  EXPECT_GT(countOther(host, ColourTable[0], cellX(host, 1), cellX(host, 2), 0, lh), 0);
}

TEST_F(PanePaint, MarkedTextIsDrawnOnTheViewBackground) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.pane()->setAttributes(3, 1);
  host.feed("login:");
  panetest::pumpPending();
  EXPECT_EQ(panePixel(host, cellX(host, 0), spacingY(host, 0)), ColourTable[3]);
  host.pane()->markText(6);
  host.pane()->flushScreen();
  panetest::pumpPending();
  const int lh = host.pane()->lineHeight();
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(host.pane()->model().line(0).background(c) & SCREEN_COLOUR_MASK,
              SCREEN_MARK_BACKGROUND);
    EXPECT_EQ(panePixel(host, cellX(host, c), spacingY(host, 0)), ColourTable[0]) << c;
  }
  EXPECT_EQ(countColour(host, ColourTable[3], cellX(host, 0), cellX(host, 6), 0, lh), 0);
  EXPECT_GT(countOther(host, ColourTable[0], cellX(host, 0), cellX(host, 6), 0, lh), 0)
      << "the text is drawn";
}

TEST_F(PanePaint, NothingIsDrawnWhilePaintingIsOff) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.feed("before\r\n");
  panetest::pumpPending();
  const auto image = panetest::paneImage(host);
  host.pane()->displayOff();
  host.feed("\x1b[41mafter\r\n\r\n\r\nmore");
  panetest::pumpPending();
  EXPECT_EQ(panetest::rowText(host.pane()->model(), 1), "after");
  EXPECT_EQ(panetest::paneImage(host), image);
  host.pane()->displayOn();
  panetest::pumpPending();
  EXPECT_NE(panePixel(host, cellX(host, 0), spacingY(host, 1)), ColourTable[0]);
  EXPECT_EQ(panePixel(host, cellX(host, 0), spacingY(host, 1)), ColourTable[4]);
}

TEST_F(PanePaint, NewColoursRepaintThePane) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  host.feed("text");
  panetest::pumpPending();
  const COLORREF navy = RGB(0, 0, 128);
  Settings.Color.ViewBack = navy;
  host.pane()->escCommand(CMD_SCREEN_COLOURS, 0);
  panetest::pumpPending();
  EXPECT_EQ(panePixel(host, cellX(host, 0), spacingY(host, 0)), navy);
  EXPECT_EQ(panePixel(host, 200, 200), navy);
  // Another window's palette change builds the palette from the table.
  ColourTable[0] = RGB(0, 128, 0);
  SendMessage(host.pane()->hwnd(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(host.pane()->hwnd()),
              0);
  panetest::pumpPending();
  EXPECT_EQ(panePixel(host, 200, 200), navy) << "its own change is ignored";
  SendMessage(host.pane()->hwnd(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(host.window()), 0);
  panetest::pumpPending();
  EXPECT_EQ(panePixel(host, 200, 200), RGB(0, 128, 0));
}

// The darkest grey of a cell's pixels (255 when it has only background)
// and the lowest pixel row with ink, from the cell's top (-1: none).
struct CellInk {
  int darkest = 255;
  int lowest = -1;
};
CellInk cellInk(const PaneHost& host, int column, int row) {
  const int lh = host.pane()->lineHeight();
  const int x0 = host.pane()->edgeSpace() + column * host.pane()->cellWidth();
  CellInk ink;
  for (int y = 0; y < lh; ++y) {
    for (int x = x0; x < x0 + host.pane()->cellWidth(); ++x) {
      const COLORREF p = panePixel(host, x, row * lh + y);
      if (p == ColourTable[0]) continue;
      ink.darkest = std::min(ink.darkest, (GetRValue(p) + GetGValue(p) + GetBValue(p)) / 3);
      ink.lowest = y;
    }
  }
  return ink;
}

// At the default view font and size, '_' shows and the descenders of
// g, j, p, q and y are drawn whole below the baseline, within the cell.
TEST_F(PanePaint, UnderscoreAndDescendersShowInsideTheirCells) {
  PaneHost host;
  ASSERT_TRUE(host.ok());
  const TEXTMETRIC& tm = *panetest::viewMetrics();
  EXPECT_GE(host.pane()->lineHeight(), tm.tmAscent + tm.tmDescent);
  host.feed("\r\n_gjpqy a_b\r\n\x1b[7m_gjpqy\x1b[m");
  panetest::pumpPending();
  panetest::saveImageIfAsked(host);
  const char* cells = "_gjpqy";
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(std::string(1, cells[c]));
    const CellInk ink = cellInk(host, c, 1);
    EXPECT_LT(ink.darkest, 192) << "the glyph shows";
    if (cells[c] != '_') {
      EXPECT_GE(ink.lowest, tm.tmAscent) << "the descender is drawn";
    }
  }
  // The underscore between two letters, and the reversed underscore: a
  // line of the background colour in the text colour's cell.
  EXPECT_LT(cellInk(host, 8, 1).darkest, 192);
  const int lh = host.pane()->lineHeight();
  int reversedInk = 0;
  for (int y = 0; y < lh; ++y) {
    for (int x = cellX(host, 0); x < cellX(host, 1); ++x) {
      reversedInk += panePixel(host, x, 2 * lh + y) != ColourTable[1] ? 1 : 0;
    }
  }
  EXPECT_GT(reversedInk, 0) << "the reversed underscore shows";
}

// The view font's weight and underline, as the font dialog stores them,
// are drawn: bold strokes are heavier; the underline runs under every
// cell of the text, blanks included, inside the row.
TEST_F(PanePaint, BoldAndUnderlinedViewFontsAreDrawn) {
  auto inkOf = [&](LONG weight, BYTE underline, std::vector<int>* underlineRows) {
    Settings.Fonts.ViewFont.lfWeight = weight;
    Settings.Fonts.ViewFont.lfUnderline = underline;
    panetest::measureViewFont();
    PaneHost host;
    EXPECT_TRUE(host.ok());
    if (!host.ok()) return 0;
    host.feed("HEAVY a b");
    panetest::pumpPending();
    if (weight >= FW_BOLD || underline) panetest::saveImageIfAsked(host);
    const int lh = host.pane()->lineHeight();
    int ink = 0;
    for (int y = 0; y < lh; ++y) {
      int dark = 0;
      for (int x = cellX(host, 0); x < cellX(host, 9); ++x) {
        const COLORREF p = panePixel(host, x, y);
        ink += 255 - (GetRValue(p) + GetGValue(p) + GetBValue(p)) / 3;
        dark += p != ColourTable[0] ? 1 : 0;
      }
      if (underlineRows && dark == cellX(host, 9) - cellX(host, 0)) underlineRows->push_back(y);
    }
    return ink;
  };
  const int regular = inkOf(FW_NORMAL, 0, nullptr);
  const int bold = inkOf(FW_BOLD, 0, nullptr);
  EXPECT_GT(bold, regular + regular / 5) << "bold strokes are heavier";
  std::vector<int> underlineRows;
  inkOf(FW_NORMAL, 1, &underlineRows);
  EXPECT_FALSE(underlineRows.empty()) << "an unbroken underline under the text and blanks";
}

}  // namespace
