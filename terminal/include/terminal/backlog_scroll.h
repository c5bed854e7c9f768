// Where the backlog pane stands over its ring, without a window: the top
// line, shown or hidden, and every scroll.  Each operation says what the
// window has to do (show itself, scroll its image by a line, repaint).
#pragma once

#include <functional>

class BacklogRing;

enum class BacklogMove {
  kNone,      // nothing changed
  kShown,     // the pane was hidden and is to be shown at top()
  kLineUp,    // the image moves down by a line (top went up by one)
  kLineDown,  // the image moves up by a line (top went down by one)
  kRepaint,   // top changed: repaint the text area
};

class BacklogScroll {
 public:
  // The screen's cursor, which places the pane at its first show.
  struct Cursor {
    int row = 0;
    int column = 0;
  };
  BacklogScroll(const BacklogRing& ring, std::function<Cursor()> screenCursor);

  // Whole rows in the pane (at least 1) and rows begun (a last partial
  // row counts).
  void setRows(int wholeRows, int begunRows);
  int rows() const { return rows_; }
  int top() const { return top_; }
  bool shown() const { return shown_; }

  // The first show (or a forced one) places the top line so the pane
  // shows what the screen shows above its cursor; later shows keep the
  // place.  kShown when it was hidden and is shown now; with no lines at
  // all nothing is shown (and kShown is still answered).
  BacklogMove show(bool force);
  // true when it was shown.
  bool hide();
  BacklogMove lineUp();
  BacklogMove lineDown();
  BacklogMove pageUp();
  BacklogMove pageDown();
  // kNone when hidden (bottom: also when the ring is empty).
  BacklogMove toTop();
  BacklogMove toBottom();
  BacklogMove toLine(int index);
  // Shown with the top at line `top` (at least 0), whatever it was: a
  // backlog window's place.
  void place(int top);
  // Lines fell out of the ring: the top follows its line; when the top
  // line itself fell out the pane jumps 200 lines ahead (kRepaint when
  // shown).
  BacklogMove linesDropped(int count);

  static constexpr int kDropJump = 200;

 private:
  BacklogMove setTop(int top);
  const BacklogRing& ring_;
  std::function<Cursor()> screenCursor_;
  int rows_ = 1;
  int begunRows_ = 1;
  int top_ = 0;
  bool shown_ = false;
  bool positioned_ = false;
};
