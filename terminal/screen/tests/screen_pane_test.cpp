// The pane's cells and drawing requests, driven directly: what it asks the
// view to draw, the edge cases of its settings and the faults it must not
// have (named after the fault they pin).
#include <gtest/gtest.h>

#include "escape.h"
#include "screen_test_support.h"
#include "terminal/screen_commands.h"

namespace screentest {
namespace {

using Lines = std::vector<std::string>;

// Feeds the bytes through putChar one at a time; the cast to BYTE keeps bytes above 0x7F, such as
// Shift-JIS lead bytes, from turning negative.
void put(ScreenPane& pane, std::string_view bytes) {
  for (char c : bytes) pane.putChar(static_cast<BYTE>(c));
}

// The columns argument replaces settings.width, and the row count reaches the pane both as
// createScreen's argument and through view.rows. The pane is handed a pointer to view, so view is
// declared first: members are destroyed in reverse order, and the view outlives the pane.
struct PaneFixture {
  explicit PaneFixture(int columns = 10, int rows = 6, ScreenSettings settings = {}) {
    settings.width = columns;
    view.rows = rows;
    EXPECT_EQ(pane.createScreen(&view, settings, rows), 1);
  }
  RecordingView view;
  ScreenPane pane;
};

// Column ranges in the recorded lines end before their second number: "0-3" is the three cells 0,
// 1 and 2. Row ranges such as "rows 0-5" include both ends.
TEST(ScreenPaneDrawing, WrittenCellsAreDrawnAtTheFlushOnly) {
  PaneFixture f;
  put(f.pane, "abc");
  EXPECT_EQ(f.view.take(), Lines{});
  f.pane.flushScreen();
  EXPECT_EQ(f.view.take(), (Lines{"cells 0 0-3"}));
}

TEST(ScreenPaneDrawing, LineFeedDrawsTheLineItLeaves) {
  PaneFixture f;
  put(f.pane, "ab\r\ncd");
  f.pane.flushScreen();
  EXPECT_EQ(f.view.take(), (Lines{"cells 0 0-2", "cells 1 0-2"}));
}

// The request covers all 10 columns although three were written, and the cells still waiting from
// "abc" do not show up as a request of their own.
TEST(ScreenPaneDrawing, ErasingTheLineRepaintsItWithItsBackground) {
  PaneFixture f;
  put(f.pane, "abc");
  f.pane.onCommand(ESC_ERASE_IN_LINE, 2);
  f.pane.flushScreen();
  EXPECT_EQ(f.view.take(), (Lines{"cells 0 0-10 erase"}));
}

// movesDuringBurst is the number of requests recorded for 100 line feeds before the flush.
struct ScrollModeCase {
  int scroll;
  int scrollMax;
  size_t movesDuringBurst;
};

TEST(ScreenPaneDrawing, ScrollModesMoveTheImageOncePerBurstPerStepOrPerLine) {
  // With 100 line feeds, mode 0 holds them all back for the flush, mode 1 moves the image each
  // time scrollMax lines are pending (100 / 4 = 25), and mode 2 moves it at each line.
  for (const ScrollModeCase& c :
       {ScrollModeCase{0, 4, 0}, ScrollModeCase{1, 4, 25}, ScrollModeCase{2, 4, 100}}) {
    SCOPED_TRACE("scroll mode " + std::to_string(c.scroll));
    ScreenSettings settings;
    settings.scroll = c.scroll;
    settings.scrollMax = c.scrollMax;
    PaneFixture f(10, 6, settings);
    // The low word is the column and the high word the row, so this is column 0 of row 5. On the
    // last of 6 rows each line feed scrolls.
    f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 5));
    f.view.take();
    for (int i = 0; i < 100; ++i) f.pane.putChar('\n');
    const Lines burst = f.view.take();
    EXPECT_EQ(burst.size(), c.movesDuringBurst);
    if (!burst.empty()) {
      EXPECT_EQ(burst.front(), c.scroll == 2 ? "scroll 0-5 by 1" : "scroll 0-5 by 4");
    }
    f.pane.flushScreen();
    const Lines flush = f.view.take();
    // In mode 0 the 100 pending lines exceed the 6 rows, so nothing on the screen is worth moving
    // and all rows are repainted. The other modes have nothing left, since 100 is a multiple of 4.
    EXPECT_EQ(flush, c.scroll == 0 ? Lines{"rows 0-5"} : Lines{});
  }
}

// Two pending lines are fewer than the 6 rows, so the flush moves the image instead of repainting
// it. The "a", written before a line was pending, has its own cells request; "b" and "c", written
// while lines are pending, have none.
TEST(ScreenPaneDrawing, FewPendingLinesScrollTheImage) {
  ScreenSettings settings;
  settings.scroll = 0;
  PaneFixture f(10, 6, settings);
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 5));
  f.view.take();
  put(f.pane, "a\nb\nc");
  f.pane.flushScreen();
  EXPECT_EQ(f.view.take(), (Lines{"cells 5 0-1", "scroll 0-5 by 2"}));
}

TEST(ScreenPaneDrawing, RegionScrollStaysInsideTheRegion) {
  ScreenSettings settings;
  settings.scroll = 2;
  PaneFixture f(10, 12, settings);
  f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(10, 2));  // rows 2 to 10
  // The cursor is placed after the region is set, because accepting a region moves the cursor. Row
  // 10 is the region's bottom but not the last row, 11, so the line feed has to scroll the region
  // alone.
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 10));
  f.view.take();
  f.pane.putChar('\n');
  EXPECT_EQ(f.view.take(), (Lines{"scroll 2-10 by 1"}));
}

// With painting off the cells still change: the clear removes "abc" and takes the cursor home, so
// "xyz" lands in row 0. The requests skipped meanwhile are not kept, which is why displayOn has to
// ask for every row.
TEST(ScreenPaneDrawing, PaintingOffDrawsNothingAndDisplayOnShowsAll) {
  PaneFixture f;
  f.pane.displayOff();
  put(f.pane, "abc\r\n");
  f.pane.onCommand(ESC_CLEAR_SCREEN, 0);
  put(f.pane, "xyz");
  f.pane.flushScreen();
  EXPECT_EQ(f.view.take(), Lines{});
  EXPECT_EQ(picture(f.pane), "xyz\n@0,3");
  f.pane.displayOn();
  EXPECT_EQ(f.view.take(), (Lines{"rows 0-5"}));
}

TEST(ScreenPaneDrawing, BellRings) {
  PaneFixture f;
  f.pane.putChar(0x07);
  EXPECT_EQ(f.view.take(), (Lines{"bell"}));
  EXPECT_EQ(picture(f.pane), "@0,0");
}

// take(true) keeps the caret and update lines. Caret lines give the row first, so "caret 0,2" is
// the place after "ab". The move to row 2, column 3 happens while the cursor is hidden and
// therefore leaves no "caret 2,3".
TEST(ScreenPaneCaret, FollowsTheCursorWhileItExists) {
  PaneFixture f;
  f.pane.onCommand(CMD_FOCUS_GAINED, 0);
  put(f.pane, "ab");
  f.pane.flushScreen();
  f.pane.onCommand(ESC_CURSOR_HIDE, 0);
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(3, 2));
  f.pane.onCommand(CMD_FOCUS_LOST, 0);
  EXPECT_EQ(f.view.take(true), (Lines{"caret create", "caret 0,0", "cells 0 0-2", "update",
                                      "caret hide", "caret 0,2", "caret hide", "caret destroy"}));
}

// Each of the four bytes fills two columns, which puts the cursor at column 8. ESC is shown as
// "^[" here because the bytes go straight to the pane, with no escape sequence parsing in front.
TEST(ScreenPaneCells, ControlBytesAndNeverShownBytesUseHexDigits) {
  PaneFixture f(20);
  put(f.pane, std::string("\x01\xfe\xff\x1b", 4));
  EXPECT_EQ(picture(f.pane), "^AFEFF^[\n@0,8");
}

TEST(ScreenPaneCells, BackspaceAtColumnZeroDoesNothing) {
  PaneFixture f;
  f.pane.putChar(0x08);
  EXPECT_EQ(picture(f.pane), "@0,0");
}

// An argument of 0 switches clearing off: the two backspaces take the cursor from column 3 to 1
// and "abc" stays. The default command switches clearing on again.
TEST(ScreenPaneCells, BackspaceWithoutClearingOnlyMoves) {
  PaneFixture f;
  f.pane.onCommand(CMD_SCREEN_SET_BACKSPACE, 0);
  put(f.pane, "abc\b\b");
  EXPECT_EQ(picture(f.pane), "abc\n@0,1");
  f.pane.onCommand(CMD_SCREEN_BACKSPACE_DEFAULT, 0);
  EXPECT_TRUE(f.pane.clearsOnBackspace());
}

// The pair fills columns 1 and 2 and the cursor stands at 3. Blanking one half would leave the
// other alone, so both go, yet the cursor stops at 2. The blanks still count as used cells, hence
// used() is 3.
TEST(ScreenPaneCells, BackspaceOverATrailBlanksThePairButMovesOneColumn) {
  PaneFixture f;
  put(f.pane, "a\x93\xfa\b");
  EXPECT_EQ(picture(f.pane), "a\n@0,2");
  EXPECT_EQ(f.pane.line(0).kind(1), SCREEN_KIND_PLAIN);
  EXPECT_EQ(f.pane.line(0).used(), 3);
}

// column is where the cursor must stand after input.
struct TabCase {
  int tab;
  const char* input;
  int column;
};

TEST(ScreenPaneCells, TabWidths) {
  const TabCase cases[] = {
      {8, "abc\t", 8},
      {8, "abcdefgh\t", 16},
      {4, "a\t", 4},
      // A tab width of 0 once divided by zero; below 1 it is 1.
      {0, "a\t", 2},
      {-3, "a\t", 2},
      // A huge width is limited so that one TAB cannot run for ever.
      {1 << 30, "\t", SCREEN_MAX_TAB % 300},
  };
  // A TAB goes to the next multiple of the width, even from a multiple: after 8 characters with
  // width 8 it moves to 16. With the width raised to 1, "a" and a TAB end at column 2. The
  // expected column for the huge width is the limit's remainder by the fixture's 300 columns.
  for (const TabCase& c : cases) {
    SCOPED_TRACE("tab " + std::to_string(c.tab) + " after \"" + c.input + "\"");
    ScreenSettings settings;
    settings.tab = c.tab;
    PaneFixture f(300, 6, settings);
    put(f.pane, c.input);
    EXPECT_EQ(f.pane.column(), c.column);
  }
}

TEST(ScreenPaneCells, TabMovesOverTextWithoutChangingIt) {
  PaneFixture f(20);
  put(f.pane, "0123456789\r\t");
  EXPECT_EQ(picture(f.pane), "0123456789\n@0,8");
}

// markText once wrote past the line for matches longer than the text.
TEST(ScreenPaneCells, MarkTextStaysInsideTheLine) {
  PaneFixture f(10, 2);
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 1));  // the ring's last record
  put(f.pane, "abcde");
  // The count is far above the five cells written; marking has to stop at the start of the line
  // and must not lengthen it.
  f.pane.markText(100000);
  const ScreenLine line = f.pane.line(1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(line.background(c), SCREEN_MARK_BACKGROUND) << c;
  EXPECT_EQ(line.used(), 5);
  f.pane.markText(0);
  f.pane.markText(-5);
  EXPECT_EQ(line.used(), 5);
}

// The cursor is at column 6, so a count of 2 marks columns 4 and 5, and column 3 keeps background
// 3, the first argument of setAttributes.
TEST(ScreenPaneCells, MarkTextMarksTheCellsBeforeTheCursor) {
  PaneFixture f;
  f.pane.setAttributes(3, 5);
  put(f.pane, "abcdef");
  f.pane.markText(2);
  const ScreenLine line = f.pane.line(0);
  EXPECT_EQ(line.background(3), 3);
  EXPECT_EQ(line.background(4), SCREEN_MARK_BACKGROUND);
  EXPECT_EQ(line.background(5), SCREEN_MARK_BACKGROUND);
}

// 0x93 waits for its second byte, and "a" (0x61) is a valid Shift-JIS second byte. Without the
// drop the two would join into one character instead of leaving a plain "a" in column 0.
TEST(ScreenPaneCells, ResetAttributesDropsAHeldLeadByte) {
  PaneFixture f;
  f.pane.setAttributes(4, 6);
  f.pane.putChar(0x93);
  f.pane.resetAttributes();
  f.pane.putChar('a');
  EXPECT_EQ(picture(f.pane), "a\n@0,1");
  EXPECT_EQ(f.pane.background(), 0);
  EXPECT_EQ(f.pane.foreground(), 1);
}

TEST(ScreenPaneCells, RunsGroupColoursAndKeepPairsWhole) {
  PaneFixture f(20);
  put(f.pane, "ab");
  f.pane.setAttributes(0, 4);
  put(f.pane,
      "\x93\xfa"
      "c");
  f.pane.putChar(0x01);
  std::vector<std::string> runs;
  f.pane.forEachRun(0, [&runs](const ScreenRun& run) {
    // Each run is written as column+count background/foreground text. The length is passed
    // explicitly so that exactly run.count bytes of run.text are taken.
    runs.push_back(
        std::to_string(run.column) + "+" + std::to_string(run.count) + " " +
        std::to_string(run.background) + "/" + std::to_string(run.foreground) + " " +
        std::string(reinterpret_cast<const char*>(run.text), static_cast<size_t>(run.count)));
  });
  // The pair and "c" share their colours and form one run of 3 columns. The control byte gives two
  // runs, because its "^" is drawn in foreground 7 while the "A" keeps the current foreground 4.
  EXPECT_EQ(runs, (Lines{"0+2 0/1 ab",
                         "2+3 0/4 \x93\xfa"
                         "c",
                         "5+1 0/7 ^", "6+1 0/4 A"}));
}

// Every cell of every row (text, background, foreground), the cursor and
// what the flush draws.
std::string cellDump(PaneFixture& f) {
  std::string out;
  for (int r = 0; r < f.pane.rowCount(); ++r) {
    const ScreenLine line = f.pane.line(r);
    out += std::to_string(line.used()) + ":";
    for (int c = 0; c < line.used(); ++c) {
      out += std::to_string(line.text()[c]) + "/" + std::to_string(line.background(c)) + "/" +
             std::to_string(line.foreground(c)) + " ";
    }
    out += "\n";
  }
  out += "cursor " + std::to_string(f.pane.row()) + "," + std::to_string(f.pane.column());
  // The flush comes after the cells have been read, and take empties the record, so a second dump
  // of the same fixture would not repeat these requests.
  f.pane.flushScreen();
  for (const std::string& drawn : f.view.take()) out += "\n" + drawn;
  return out;
}

// A column of -1 leaves the cursor where the before bytes put it; other values place it in row 0.
struct BatchCase {
  const char* name;
  std::string before;  // put a byte at a time first
  std::string batch;   // then as one batch, and a byte at a time
  int column;          // where the cursor is put before the batch
};

// A batch of bytes leaves the cells, the cursor and the drawing exactly as
// the same bytes put one at a time.
TEST(ScreenPaneCells, ABatchEqualsItsBytesOneAtATime) {
  const BatchCase cases[] = {
      {"append", "", "hello", -1},
      {"overwrite plain cells", "abcdef", "XY", 2},
      {"stop before a pair's second half", "ab\x93\xfa", "XY", 1},
      {"write over a pair", "\x93\xfa\x93\xfa", "XYZ", 0},
      {"past the line's end", "ab", "XY", 6},
      {"wrap at the right edge", "", "0123456789abc", -1},
      {"lead byte held across the batch", "a\x93",
       "\xfa"
       "bc\x93",
       -1},
      {"controls among text", "",
       "ab\x01"
       "cd\r\nef\tg\bh",
       -1},
      {"line feeds scroll", "", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8", -1},
      {"never-shown bytes", "",
       "a\xfd"
       "b\x7f"
       "c",
       -1},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaneFixture single;
    PaneFixture batch;
    // Both panes are prepared identically, byte by byte. The colours change after the before bytes
    // so that cells written by the batch can be told from older ones, and the flush and take leave
    // just the batch's own drawing for the dump.
    for (PaneFixture* f : {&single, &batch}) {
      put(f->pane, c.before);
      f->pane.setAttributes(2, 5);
      if (c.column >= 0) f->pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(c.column, 0));
      f->pane.flushScreen();
      f->view.take();
    }
    put(single.pane, c.batch);
    batch.pane.putChars(reinterpret_cast<const BYTE*>(c.batch.data()),
                        static_cast<int>(c.batch.size()));
    EXPECT_EQ(cellDump(batch), cellDump(single));
  }
}

struct WidthCase {
  int width;
  int columns;
};

// Widths of 0 or 1 once let a pair run past the line, 16384 and more broke
// the ring: the pane takes the nearest width it can hold.
TEST(ScreenPaneLayout, WidthsAreClamped) {
  for (const WidthCase& c : {WidthCase{0, 2}, WidthCase{1, 2}, WidthCase{-7, 2},
                             WidthCase{16384, 16383}, WidthCase{1 << 30, 16383}}) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    PaneFixture f(c.width, 3);
    EXPECT_EQ(f.pane.columnCount(), c.columns);
    // The pairs and the control byte need two columns each and the "x" one. At width 2 the "x"
    // leaves a single free column, so the last pair has to go to the next line.
    put(f.pane, "\x93\xfa\x01x\x93\xfa");
    f.pane.flushScreen();
    EXPECT_LE(f.pane.line(f.pane.row()).used(), c.columns);
  }
}

TEST(ScreenPaneLayout, RowsAreAtLeastTwo) {
  PaneFixture f(10, 0);
  EXPECT_EQ(f.pane.rowCount(), 2);
}

// A relayout to fewer columns once cut a double-byte character in half.
TEST(ScreenPaneLayout, NarrowerRelayoutDissolvesACutPair) {
  ScreenSettings settings;
  PaneFixture f(10, 6, settings);
  // The pair fills columns 8 and 9, so a width of 9 keeps its first half and cuts off the second.
  // The remaining cell becomes a plain blank: used() is 9, but the picture ends at "h".
  put(f.pane, "abcdefgh\x93\xfa");
  settings.width = 9;
  // relayoutTo is given the rows alone, so the new width has to be applied before it.
  f.pane.applySettings(settings);
  ASSERT_EQ(f.pane.relayoutTo(6), 1);
  const ScreenLine line = f.pane.line(0);
  EXPECT_EQ(line.used(), 9);
  EXPECT_EQ(line.kind(8), SCREEN_KIND_PLAIN);
  EXPECT_EQ(picture(f.pane), "abcdefgh\n@0,9");
}

TEST(ScreenPaneLayout, FewerRowsDropTheOldestLines) {
  PaneFixture f(10, 6);
  put(f.pane, "0\r\n1\r\n2\r\n3\r\n4\r\n5");
  // CMD_SCREEN_RELAYOUT carries no size; the new row count comes from the view's measureRows,
  // which returns this field.
  f.view.rows = 3;
  f.view.take();
  f.pane.onCommand(CMD_SCREEN_RELAYOUT, 0);
  EXPECT_EQ(f.pane.rowCount(), 3);
  EXPECT_EQ(picture(f.pane), "4\n5\n@1,1");
  // The waiting "5" is drawn first, under its old row number 5, which no longer exists once there
  // are 3 rows. The full repaints use the new rows.
  EXPECT_EQ(f.view.take(), (Lines{"cells 5 0-1", "rows 0-2", "rows 0-2"}));
}

// The cursor is moved up to row 1, so line "2" below it is dropped. With no region set, the scroll
// bottom follows the new last row, 7.
TEST(ScreenPaneLayout, MoreRowsKeepTheLinesThroughTheCursor) {
  PaneFixture f(10, 4);
  put(f.pane, "0\r\n1\r\n2");
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 1));
  ASSERT_EQ(f.pane.relayoutTo(8), 1);
  EXPECT_EQ(picture(f.pane), "0\n1\n@1,0");
  EXPECT_EQ(f.pane.scrollBottom(), 7);
}

// Region 2-10 still has its top within 6 rows, so just the bottom is lowered to 5. Region 4-5
// starts below the last of 3 rows and is dropped, which makes the whole screen scroll again.
TEST(ScreenPaneLayout, ARegionIsBroughtWithinFewerRows) {
  PaneFixture f(10, 12);
  f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(10, 2));
  ASSERT_EQ(f.pane.relayoutTo(6), 1);
  EXPECT_TRUE(f.pane.regionSet());
  EXPECT_EQ(f.pane.scrollTop(), 2);
  EXPECT_EQ(f.pane.scrollBottom(), 5);
  f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(5, 4));
  ASSERT_EQ(f.pane.relayoutTo(3), 1);
  EXPECT_FALSE(f.pane.regionSet());
  EXPECT_EQ(f.pane.scrollBottom(), 2);
}

// Ten characters fill the line and leave the cursor at column 10, waiting to wrap. At width 4 it
// waits at column 4, so "x" opens the next row; the cut text is not wrapped onto it.
TEST(ScreenPaneLayout, ANarrowerRelayoutKeepsThePendingWrapInside) {
  ScreenSettings settings;
  PaneFixture f(10, 4, settings);
  put(f.pane, "0123456789");
  settings.width = 4;
  f.pane.applySettings(settings);
  ASSERT_EQ(f.pane.relayoutTo(4), 1);
  EXPECT_EQ(f.pane.column(), 4);
  put(f.pane, "x");
  EXPECT_EQ(picture(f.pane), "0123\nx\n@1,1");
}

struct RegionCase {
  const char* name;
  int top;
  int bottom;
  bool kept;
};

// Regions the rows cannot hold once broke the pane's invariants; they are
// ignored (the cursor stays), as VT100 terminals do.
TEST(ScreenPaneRegion, RequestsTheRowsCannotHoldAreIgnored) {
  const RegionCase cases[] = {
      {"inverted", 4, 2, false},
      {"top past the last row", 9, 12, false},
      {"top past the last row, bottom to the last row", 7, 0xFFFF, false},
      {"single row", 3, 3, true},
      {"bottom past the last row is limited", 2, 40, true},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaneFixture f(10, 6);
    put(f.pane, "ab");
    f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(c.bottom, c.top));
    EXPECT_EQ(f.pane.regionSet(), c.kept);
    // An accepted region sends the cursor home, so column 0 shows acceptance, and column 2, after
    // "ab", shows that the request was ignored.
    EXPECT_EQ(f.pane.column(), c.kept ? 0 : 2);
    EXPECT_LE(f.pane.scrollTop(), f.pane.scrollBottom());
    EXPECT_LE(f.pane.scrollBottom(), 5);
  }
}

// The cursor is on the region's top row, so the reverse index scrolls the region down. With one
// row there is nothing to move: line "2" is emptied and repainted, and its neighbours stay.
TEST(ScreenPaneRegion, ReverseIndexInASingleRowRegionEmptiesIt) {
  PaneFixture f(10, 6);
  put(f.pane, "0\r\n1\r\n2\r\n3");
  f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(2, 2));
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 2));
  f.view.take();
  f.pane.onCommand(ESC_REVERSE_INDEX, 0);
  EXPECT_EQ(picture(f.pane), "0\n1\n\n3\n@2,0");
  EXPECT_EQ(f.view.take(), (Lines{"rows 2-2"}));
}

TEST(ScreenPaneRegion, PendingLinesScrollTheAreaTheyWereCountedIn) {
  ScreenSettings settings;
  settings.scroll = 0;
  PaneFixture f(10, 6, settings);
  f.pane.onCommand(ESC_SET_SCROLL_REGION, MAKELPARAM(3, 1));
  f.pane.onCommand(ESC_CURSOR_POSITION, MAKELPARAM(0, 3));
  f.view.take();
  f.pane.putChar('\n');
  // The line feed is still pending for rows 1-3 when the region goes. The reset itself has to
  // request that scroll, since a later flush would apply the count to rows 0-5.
  f.pane.onCommand(ESC_RESET_SCROLL_REGION, 0);
  EXPECT_EQ(f.view.take(), (Lines{"scroll 1-3 by 1"}));
}

TEST(ScreenPaneColours, ColourChangeRebuildsThePaletteAndRepaints) {
  PaneFixture f;
  f.pane.onCommand(CMD_SCREEN_COLOURS, 0);
  EXPECT_EQ(f.view.take(), (Lines{"palette", "rows 0-5"}));
  // An id the pane does not know must cause no request at all, caret lines included.
  f.pane.onCommand(0x7777, 0);
  EXPECT_EQ(f.view.take(true), Lines{});
}

}  // namespace
}  // namespace screentest
