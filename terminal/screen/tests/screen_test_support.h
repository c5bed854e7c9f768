// Helpers for the screen tests: a view that records what the pane asks it
// to draw, one canonical line per call, and compact pictures of a screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_session.h"

namespace screentest {

class RecordingView : public ScreenView {
 public:
  void invalidateCells(int row, int fromColumn, int toColumn, bool erase) override;
  void invalidateRows(int firstRow, int lastRow) override;
  void scrollRows(int firstRow, int lastRow, int lines) override;
  void updateWindow() override { lines.push_back("update"); }
  void createCaret() override { lines.push_back("caret create"); }
  void destroyCaret() override { lines.push_back("caret destroy"); }
  void showCaret(int column, int row) override;
  void hideCaret() override { lines.push_back("caret hide"); }
  void bell() override { lines.push_back("bell"); }
  void rebuildPalette() override { lines.push_back("palette"); }
  int measureRows() override { return rows; }

  // The recorded lines since the last take, without "update" and caret
  // lines unless asked for.
  std::vector<std::string> take(bool all = false);
  std::vector<std::string> lines;
  int rows = 24;
};

// "^" stands for ESC.
std::string esc(std::string_view text);
// Rows joined by '\n' without the empty rows at the end, then "@row,col".
std::string picture(const ScreenPane& pane);
// The first count rows' attribute hex as attributeRows gives them.
std::string attributes(const ScreenSession& session, int row);

// A VT100 session over Shift-JIS of the given size.
struct TestSession {
  TestSession(int columns, int rows, ScreenSettings settings = {}, ScreenView* view = nullptr);
  ScreenSession session;
};

}  // namespace screentest
