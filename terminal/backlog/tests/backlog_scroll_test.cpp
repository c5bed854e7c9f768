// The backlog pane's place over its ring: first show, every scroll and the
// lines that fall out, as sequences of operations with the move each asks
// of the window and the top line after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "terminal/backlog_ring.h"
#include "terminal/backlog_scroll.h"

namespace {

// One operation by name, with the move it must return and the top line that must hold after it,
// which is checked even when the move is kNone.
struct Step {
  std::string op;
  BacklogMove move;
  int top;
};

// One fresh ring and pane. The steps run in order on the same pane, so each starts from the place
// and visibility the one before left behind.
struct Case {
  const char* name;
  int lines;
  int rows, begunRows;
  // The first number is taken off the line count on the first show: 100 lines with {15, 0} give
  // 85. A second number above 0 gives one line back when the first is above 0, so {5, 3} gives 96,
  // not 95.
  BacklogScroll::Cursor cursor;
  std::vector<Step> steps;
};

using M = BacklogMove;

// Turns a step's text into the call it names, so a table row can hold every kind of operation. A
// misspelt step fails the test instead of passing as a step that did nothing.
BacklogMove apply(BacklogScroll& scroll, const std::string& op) {
  if (op == "show") return scroll.show(false);
  if (op == "force") return scroll.show(true);
  // hide() reports only whether it did something, so its answer is mapped to a move to fit the
  // tables.
  if (op == "hide") return scroll.hide() ? M::kRepaint : M::kNone;
  if (op == "up") return scroll.lineUp();
  if (op == "down") return scroll.lineDown();
  if (op == "pageup") return scroll.pageUp();
  if (op == "pagedown") return scroll.pageDown();
  if (op == "top") return scroll.toTop();
  if (op == "bottom") return scroll.toBottom();
  // rfind from position 0 is a test for a prefix. Both "line " and "drop " are five characters
  // long, so substr(5) leaves just the number.
  if (op.rfind("line ", 0) == 0) return scroll.toLine(std::stoi(op.substr(5)));
  if (op.rfind("drop ", 0) == 0) return scroll.linesDropped(std::stoi(op.substr(5)));
  ADD_FAILURE() << "unknown step " << op;
  return M::kNone;
}

TEST(BacklogScroll, Sequences) {
  const std::vector<Case> cases = {
      {"first line up only shows, placed to match the screen",
       100,
       10,
       10,
       {15, 0},
       {{"up", M::kShown, 85}, {"up", M::kLineUp, 84}, {"down", M::kLineDown, 85}}},
      {"cursor inside a row counts that row", 100, 10, 10, {5, 3}, {{"show", M::kShown, 96}}},
      {"cursor on row 0 never adds", 100, 10, 10, {0, 7}, {{"show", M::kShown, 100}}},
      {"more cursor rows than lines stops at 0", 3, 10, 10, {20, 0}, {{"show", M::kShown, 0}}},
      {"down stops when the newest line is on the last full row",
       25,
       10,
       11,
       {0, 0},
       {{"line 14", M::kShown, 25},
        {"line 14", M::kRepaint, 14},
        {"down", M::kLineDown, 15},
        {"down", M::kNone, 15}}},
      {"page down from 0: 10, then 14, then stays",
       25,
       10,
       10,
       {0, 0},
       {{"force", M::kShown, 25},
        {"top", M::kRepaint, 0},
        {"pagedown", M::kRepaint, 10},
        {"pagedown", M::kRepaint, 14},
        {"pagedown", M::kNone, 14}}},
      {"page up stops at 0",
       25,
       10,
       10,
       {0, 0},
       {{"pageup", M::kShown, 25},
        {"pageup", M::kRepaint, 15},
        {"pageup", M::kRepaint, 5},
        {"pageup", M::kRepaint, 0},
        {"pageup", M::kNone, 0},
        {"up", M::kNone, 0}}},
      {"fewer lines than a page: page down does nothing",
       5,
       10,
       10,
       {0, 0},
       {{"force", M::kShown, 5}, {"top", M::kRepaint, 0}, {"pagedown", M::kNone, 0}}},
      {"bottom leaves the newest line at the bottom edge",
       50,
       10,
       11,
       {0, 0},
       {{"show", M::kShown, 50}, {"bottom", M::kRepaint, 39}, {"bottom", M::kNone, 39}}},
      {"top and bottom do nothing while hidden",
       50,
       10,
       10,
       {0, 0},
       {{"top", M::kNone, 0}, {"bottom", M::kNone, 0}}},
      {"later shows keep the place unless forced",
       50,
       10,
       10,
       {2, 0},
       {{"show", M::kShown, 48},
        {"up", M::kLineUp, 47},
        {"hide", M::kRepaint, 47},
        {"show", M::kShown, 47},
        {"hide", M::kRepaint, 47},
        {"up", M::kShown, 48}}},
      {"line down on a hidden pane keeps its place",
       50,
       10,
       10,
       {2, 0},
       {{"show", M::kShown, 48},
        {"line 3", M::kRepaint, 3},
        {"hide", M::kRepaint, 3},
        {"down", M::kShown, 3}}},
      {"an empty ring shows nothing",
       0,
       10,
       10,
       {3, 1},
       {{"show", M::kShown, 0}, {"bottom", M::kNone, 0}, {"down", M::kShown, 0}}},
      {"dropped lines: the top follows its line",
       300,
       10,
       10,
       {0, 0},
       {{"force", M::kShown, 300}, {"line 50", M::kRepaint, 50}, {"drop 1", M::kNone, 49}}},
      {"the top line itself dropped: 200 ahead",
       300,
       10,
       10,
       {0, 0},
       {{"force", M::kShown, 300},
        {"top", M::kRepaint, 0},
        {"drop 1", M::kRepaint, 200},
        {"hide", M::kRepaint, 200},
        {"line 150", M::kShown, 300}}},
      {"the jump stops at the newest line",
       120,
       10,
       10,
       {0, 0},
       {{"force", M::kShown, 120}, {"top", M::kRepaint, 0}, {"drop 1", M::kRepaint, 119}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = std::make_unique<BacklogRing>();
    ASSERT_TRUE(ring->allocate({80, 20, 8}));
    // Each line's text is its own number.
    for (int i = 0; i < c.lines; ++i) ring->put(std::to_string(i) + "\n");
    // The pane works on this ring and reads the case's cursor by reference. Both are declared
    // before it, so they outlive it.
    BacklogScroll scroll(*ring, [&] { return c.cursor; });
    scroll.setRows(c.rows, c.begunRows);
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.op);
      // The move is checked before the top because apply() is what changes the top. A mismatch
      // does not end the case, so the steps after it run from the state actually reached.
      EXPECT_EQ(apply(scroll, step.op), step.move);
      EXPECT_EQ(scroll.top(), step.top);
    }
  }
}

// The ring's own notice moves the place when the ring is full.
TEST(BacklogScroll, FollowsAFullRing) {
  auto ring = std::make_unique<BacklogRing>();
  ASSERT_TRUE(ring->allocate({80, 2, 8}));  // 403 lines held
  // Passes the ring's notices to the pane and keeps each answer. The pointer is used without a
  // check, so it must be set before the ring is given this listener.
  struct Forward : BacklogRingListener {
    BacklogScroll* scroll = nullptr;
    std::vector<BacklogMove> moves;
    void onLinesDropped(int count) override { moves.push_back(scroll->linesDropped(count)); }
    void onLineAdded() override {}
  } listener;
  BacklogScroll scroll(*ring, [] { return BacklogScroll::Cursor{}; });
  listener.scroll = &scroll;
  ring->setListener(&listener);
  // This fills the ring to exactly what it holds, so the next line put is the first to push one
  // out.
  for (int i = 0; i < 403; ++i) ring->put(std::to_string(i) + "\n");
  scroll.setRows(10, 10);
  ASSERT_EQ(scroll.show(true), M::kShown);
  ASSERT_EQ(scroll.toLine(5), M::kRepaint);
  // Five more lines push out 0 to 4. The top goes down one for each, from 5 to 0, and still shows
  // the line that reads "5".
  for (int i = 403; i < 408; ++i) ring->put(std::to_string(i) + "\n");
  EXPECT_EQ(scroll.top(), 0);
  EXPECT_EQ(std::string(ring->line(scroll.top())), "5");
  ring->put("408\n");  // the shown top line falls out
  // With "5" gone the oldest line is "6", so index 200 reads "206".
  EXPECT_EQ(scroll.top(), 200);
  EXPECT_EQ(std::string(ring->line(scroll.top())), "206");
  EXPECT_EQ(listener.moves.back(), M::kRepaint);
}

}  // namespace
