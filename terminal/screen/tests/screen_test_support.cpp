/*
 * Turns the drawing requests of a pane into lines of text, so that a test can compare a whole
 * sequence with literals. The view's calls append to one shared list in call order; a test empties
 * it after its setup and takes it again after the step it checks. Cells and cursor are read from
 * the pane itself, independent of what was drawn.
 */
#include "screen_test_support.h"

#include <gtest/gtest.h>

namespace screentest {

void RecordingView::invalidateCells(int row, int fromColumn, int toColumn, bool erase) {
  lines.push_back("cells " + std::to_string(row) + " " + std::to_string(fromColumn) + "-" +
                  std::to_string(toColumn) + (erase ? " erase" : ""));
}

void RecordingView::invalidateRows(int firstRow, int lastRow) {
  lines.push_back("rows " + std::to_string(firstRow) + "-" + std::to_string(lastRow));
}

void RecordingView::scrollRows(int firstRow, int lastRow, int count) {
  lines.push_back("scroll " + std::to_string(firstRow) + "-" + std::to_string(lastRow) + " by " +
                  std::to_string(count));
}

// The row is written first, as in picture, although the column is the first parameter.
void RecordingView::showCaret(int column, int row) {
  lines.push_back("caret " + std::to_string(row) + "," + std::to_string(column));
}

std::vector<std::string> RecordingView::take(bool all) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (all || (line != "update" && line.rfind("caret", 0) != 0)) out.push_back(line);
  }
  // Lines that were filtered out are dropped as well; a later take(true) cannot bring them back.
  lines.clear();
  return out;
}

std::string esc(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == '^') c = '\x1b';
  }
  return bytes;
}

std::string picture(const ScreenPane& pane) {
  std::vector<std::string> rows;
  for (int r = 0; r < pane.rowCount(); ++r) rows.push_back(screenRowText(pane, r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out + "@" + std::to_string(pane.row()) + "," + std::to_string(pane.column());
}

std::string attributes(const ScreenSession& session, int row) {
  // at() throws for a row outside the list.
  return session.attributeRows().at(static_cast<size_t>(row));
}

TestSession::TestSession(int columns, int rows, ScreenSettings settings, ScreenView* view) {
  ScreenSessionOptions options;
  options.columns = columns;
  options.rows = rows;
  options.settings = settings;
  EXPECT_TRUE(session.open(options, view));
}

}  // namespace screentest
