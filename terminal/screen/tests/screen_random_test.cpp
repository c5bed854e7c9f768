// Random host output, random settings and random relayouts: whatever
// arrives, the pane keeps its invariants (pairs whole, text within the
// line, cursor and region within the rows) and asks the view to draw only
// rows and columns it has.
#include <gtest/gtest.h>

#include <random>

#include "escape.h"
#include "screen_test_support.h"
#include "terminal/screen_commands.h"

namespace screentest {
namespace {

// A view that checks every request against the pane's size.
class BoundsView : public ScreenView {
 public:
  // Has to be set before the view receives its first request, because the checks read the pane's
  // size without testing for null.
  const ScreenPane* pane = nullptr;
  int rows = 6;
  // Requests outside the pane are counted instead of asserted here, so that the test can report
  // them with the seed and the step.
  int faults = 0;
  void invalidateCells(int row, int fromColumn, int toColumn, bool) override {
    checkRow(row);
    // toColumn is exclusive and may equal the column count; an empty range is accepted as well.
    if (fromColumn < 0 || toColumn > pane->columnCount() || fromColumn > toColumn) ++faults;
  }
  void invalidateRows(int first, int last) override { checkRows(first, last); }
  void scrollRows(int first, int last, int lines) override {
    checkRows(first, last);
    // A negative count is allowed, but a scroll by 0 lines counts as a fault.
    if (lines == 0) ++faults;
  }
  void updateWindow() override {}
  void createCaret() override {}
  void destroyCaret() override {}
  void showCaret(int column, int row) override {
    checkRow(row);
    // The column may equal the column count: that is where the cursor stands after filling a line,
    // before it wraps.
    if (column < 0 || column > pane->columnCount()) ++faults;
  }
  void hideCaret() override {}
  void bell() override {}
  void rebuildPalette() override {}
  int measureRows() override { return rows; }

 private:
  void checkRow(int row) {
    if (row < 0 || row >= pane->rowCount()) ++faults;
  }
  void checkRows(int first, int last) {
    checkRow(first);
    checkRow(last);
    if (first > last) ++faults;
  }
};

// Returns the name of the first broken rule, or an empty string when all hold.
std::string invariantFault(const ScreenPane& pane) {
  const int columns = pane.columnCount();
  if (pane.column() < 0 || pane.column() > columns) return "cursor column";
  if (pane.row() < 0 || pane.row() >= pane.rowCount()) return "cursor row";
  if (pane.scrollTop() < 0 || pane.scrollTop() > pane.scrollBottom() ||
      pane.scrollBottom() >= pane.rowCount()) {
    return "region";
  }
  for (int r = 0; r < pane.rowCount(); ++r) {
    const ScreenLine line = pane.line(r);
    const int used = line.used();
    if (used < 0 || used > columns) return "used of row " + std::to_string(r);
    for (int c = 0; c < used; ++c) {
      const BYTE kind = line.kind(c);
      const std::string where = " at row " + std::to_string(r) + " column " + std::to_string(c);
      if (kind == SCREEN_KIND_LEAD || kind == SCREEN_KIND_CONTROL_FIRST) {
        const BYTE second =
            kind == SCREEN_KIND_LEAD ? SCREEN_KIND_TRAIL : SCREEN_KIND_CONTROL_SECOND;
        if (c + 1 >= used || line.kind(c + 1) != second) return "first half alone" + where;
        // Skips the second half just matched. A second half that the loop itself reaches therefore
        // has no first half before it and is reported below.
        ++c;
      } else if (kind != SCREEN_KIND_PLAIN) {
        return "second half alone" + where;
      }
    }
  }
  return "";
}

// Half of the pieces are single bytes from 0x20 to 0xFF; the rest are escape sequences, likely
// lead bytes and controls. Pieces are added whole, so the result can run past length.
std::string randomHostBytes(std::mt19937& random, int length) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char kFinals[] = "ABCDHJKLMPXmrhl@n";
  std::string out;
  while (static_cast<int>(out.size()) < length) {
    switch (pick(8)) {
      case 0: {
        out += "\x1b[";
        // Gives one to three parameters. About a quarter are drawn from 0 to 69999, so some do not
        // fit in 16 bits.
        for (int n = pick(3); n >= 0; --n) {
          out += std::to_string(pick(4) == 0 ? pick(70000) : pick(30));
          if (n > 0) out += ';';
        }
        // sizeof counts the terminating zero, so 1 is taken off to keep it from being picked.
        out += kFinals[pick(sizeof kFinals - 1)];
        break;
      }
      case 1:
        out += "\x1b";
        out += "78DEM*"[pick(6)];
        break;
      case 2:
        out += static_cast<char>(0x81 + pick(0x7C));  // lead bytes and more
        break;
      case 3:
        out += static_cast<char>(pick(0x20));  // controls
        break;
      default:
        out += static_cast<char>(0x20 + pick(0xE0));
        break;
    }
  }
  return out;
}

TEST(ScreenRandom, InvariantsHoldForAnyHostOutput) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // mt19937 gives the same sequence for a seed on every platform, and pick uses a plain
    // remainder instead of a library distribution, so a reported seed can be run again.
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    BoundsView view;
    ScreenSettings settings;
    // One run in three gets a width of 0 to 4, around the pane's minimum; the others get 2 to 41.
    // The tab and row ranges below likewise include values the pane has to raise.
    settings.width = pick(3) == 0 ? pick(5) : 2 + pick(40);
    settings.tab = pick(12) - 2;
    settings.scroll = pick(3);
    settings.scrollMax = pick(6);
    view.rows = pick(14);
    ScreenSessionOptions options;
    options.columns = settings.width;
    options.rows = view.rows;
    options.settings = settings;
    options.code = static_cast<DWORD>(pick(6));
    options.terminalType = pick(4);
    ScreenSession session;
    // Set before open, which hands the view to the session.
    view.pane = &session.pane();
    ASSERT_TRUE(session.open(options, &view));
    // Gaining the focus creates the caret, so that showCaret's positions are checked too.
    session.pane().onCommand(CMD_FOCUS_GAINED, 0);
    for (int step = 0; step < 40; ++step) {
      session.feed(randomHostBytes(random, 1 + pick(200)));
      switch (pick(10)) {
        case 0:
          settings.width = pick(4) == 0 ? pick(4) : 2 + pick(40);
          session.pane().applySettings(settings);
          // The row count and the settings are both changed before the relayout command, which
          // reads the rows back through measureRows.
          view.rows = pick(14);
          session.pane().onCommand(CMD_SCREEN_RELAYOUT, 0);
          break;
        case 1:
          session.pane().markText(pick(3) == 0 ? 100000 : pick(20) - 5);
          break;
        case 2:
          // Bottom and top are picked independently, so inverted regions and regions past the last
          // row occur too.
          session.pane().onCommand(ESC_SET_SCROLL_REGION,
                                   MAKELPARAM(pick(4) == 0 ? 0xFFFF : pick(20), pick(20)));
          break;
        // Painting can stay off over several steps; the cells must keep their invariants
        // meanwhile.
        case 3:
          session.pane().displayOff();
          break;
        case 4:
          session.pane().displayOn();
          break;
        default:
          break;
      }
      const std::string fault = invariantFault(session.pane());
      // ASSERT ends the test at the first fault, as later steps would start from a broken pane and
      // hide its cause.
      ASSERT_EQ(fault, "") << "after step " << step;
      ASSERT_EQ(view.faults, 0) << "after step " << step;
    }
  }
}

}  // namespace
}  // namespace screentest
