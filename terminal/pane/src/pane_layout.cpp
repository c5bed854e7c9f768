// The pane's geometry: cells from the view font, rows from the terminal
// rectangle, the advance array, and the relayout after a size, width, font
// or reserve change.
#include <algorithm>

#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/pane_window.h"

int ScreenPaneWindow::edgeSpace() const { return Settings.View.EdgeSpace; }

void ScreenPaneWindow::measureCells() {
  // Metrics a display could not give leave cells of one pixel rather than
  // none.
  cellWidth_ = std::max(1, static_cast<int>(viewMetrics_->tmAveCharWidth));
  lineHeight_ = std::max(1, static_cast<int>(viewMetrics_->tmHeight) + Settings.View.Space);
}

void ScreenPaneWindow::askTerminalRect(HWND terminal) {
  RECT rect{0, 0, 0, 0};
  SendMessage(terminal, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&rect));
  x = rect.left;
  y = rect.top;
  width = std::max(0L, static_cast<long>(rect.right - rect.left));
  height = std::max(0L, static_cast<long>(rect.bottom - rect.top));
}

// A pane always has two rows at least.
int ScreenPaneWindow::rowsForHeight(int h) const {
  return std::max(h / lineHeight_, SCREEN_MIN_ROWS);
}

void ScreenPaneWindow::fillAdvances() {
  advances_.assign(static_cast<size_t>(screen_.columnCount()) + 2, cellWidth_);
}

RECT ScreenPaneWindow::rowsRect(int firstRow, int lastRow) const {
  RECT client;
  GetClientRect(window(), &client);
  return RECT{0, firstRow * lineHeight_, client.right, (lastRow + 1) * lineHeight_};
}

int ScreenPaneWindow::relayoutScreen() {
  HWND hwnd = window();
  // What is pending is drawn in the old layout first.
  flushDrawing();
  askTerminalRect(GetParent(hwnd));
  const int oldCell = cellWidth_;
  const int oldLine = lineHeight_;
  measureCells();
  settingsToModel();
  if (screen_.relayoutTo(rowsForHeight(height)) == 0) {
    cellWidth_ = oldCell;
    lineHeight_ = oldLine;
    return 0;
  }
  fillAdvances();
  dirtyRows_.assign(static_cast<size_t>(screen_.rowCount()), RowDirty{});
  anyDirty_ = false;
  scrollLines_ = 0;
  scrollLast_ = -1;
  MoveWindow(hwnd, x, y, width, height, TRUE);
  repaintAll();
  return 1;
}

int ScreenPaneWindow::measureRows() {
  askTerminalRect(GetParent(window()));
  return rowsForHeight(height);
}
