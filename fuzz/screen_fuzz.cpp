// The whole windowless receive chain: code converter, receive translation,
// escape decoder and auto-start detectors into a screen pane.  The first
// seven input bytes choose the line code, the terminal type, the screen
// size and settings, the path's switches and the size of the pieces the
// rest arrives in, and whether the window is resized between pieces.
// Besides the sanitizers' findings, a pane that breaks its
// invariants (cursor, region, used counts, double-byte pairs) or asks the
// view to draw outside its rows and columns aborts.
#include <cstdint>
#include <cstdlib>

#include "terminal/screen_commands.h"
#include "terminal/screen_session.h"

namespace {

void require(bool holds) {
  if (!holds) abort();
}

class BoundsView : public ScreenView {
 public:
  const ScreenPane* pane = nullptr;
  int rows = 1;
  void invalidateCells(int row, int fromColumn, int toColumn, bool) override {
    checkRow(row);
    require(fromColumn >= 0 && fromColumn <= toColumn && toColumn <= pane->columnCount());
  }
  void invalidateRows(int first, int last) override { checkRows(first, last); }
  void scrollRows(int first, int last, int lines) override {
    checkRows(first, last);
    require(lines != 0);
  }
  void updateWindow() override {}
  void createCaret() override {}
  void destroyCaret() override {}
  void showCaret(int column, int row) override {
    checkRow(row);
    require(column >= 0 && column <= pane->columnCount());
  }
  void hideCaret() override {}
  void bell() override {}
  void rebuildPalette() override {}
  int measureRows() override { return rows; }

 private:
  void checkRow(int row) { require(row >= 0 && row < pane->rowCount()); }
  void checkRows(int first, int last) {
    checkRow(first);
    checkRow(last);
    require(first <= last);
  }
};

void checkPane(const ScreenPane& pane) {
  const int columns = pane.columnCount();
  require(pane.column() >= 0 && pane.column() <= columns);
  require(pane.row() >= 0 && pane.row() < pane.rowCount());
  require(pane.scrollTop() >= 0 && pane.scrollTop() <= pane.scrollBottom() &&
          pane.scrollBottom() < pane.rowCount());
  for (int r = 0; r < pane.rowCount(); ++r) {
    const ScreenLine line = pane.line(r);
    const int used = line.used();
    require(used >= 0 && used <= columns);
    for (int c = 0; c < used; ++c) {
      const BYTE kind = line.kind(c);
      if (kind == SCREEN_KIND_LEAD || kind == SCREEN_KIND_CONTROL_FIRST) {
        const BYTE second =
            kind == SCREEN_KIND_LEAD ? SCREEN_KIND_TRAIL : SCREEN_KIND_CONTROL_SECOND;
        require(c + 1 < used && line.kind(c + 1) == second);
        ++c;
      } else {
        require(kind == SCREEN_KIND_PLAIN);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 7;
  if (size < kHeader) return 0;
  BoundsView view;
  ScreenSessionOptions options;
  options.code = data[0] % kCodeCount;
  options.terminalType = data[0] / kCodeCount % ESCAPE_TYPE_COUNT;
  options.columns = data[1] % 100;  // 0 and tiny widths too
  view.rows = data[2] % 40;
  options.rows = view.rows;
  options.settings.backspaceCls = data[3] & 1;
  options.settings.tab = (data[3] >> 1) % 20 - 2;
  options.settings.scroll = (data[3] >> 6) % 3;
  options.settings.scrollMax = data[4] % 8;
  ScreenSession session;
  view.pane = &session.pane();
  if (!session.open(options, &view)) return 0;
  session.pane().onCommand(CMD_FOCUS_GAINED, 0);
  ReceivePath& path = session.path();
  path.escapeCut = data[5] & 1;
  path.bplusAuto = (data[5] >> 1) & 1;
  path.zmodemAuto = (data[5] >> 2) & 1;
  if ((data[5] >> 3) & 1) {
    path.setCode(options.code, 0, (data[5] >> 4) % 5, data[4] / 8 % 5, kNewlineKeep, kNewlineKeep);
  }
  const size_t piece = 1 + data[6] % 64;
  const bool relayouts = (data[5] & 0x80) != 0;
  ScreenSettings settings = options.settings;
  int step = 0;
  for (size_t at = kHeader; at < size; at += piece, ++step) {
    const size_t n = size - at < piece ? size - at : piece;
    session.feed(data + at, n);
    checkPane(session.pane());
    if (relayouts) {
      // A window resized between batches: new width and rows.
      settings.width = (data[1] + step * 7) % 100;
      session.pane().applySettings(settings);
      view.rows = (data[2] + step * 3) % 40;
      session.pane().onCommand(CMD_SCREEN_RELAYOUT, 0);
      checkPane(session.pane());
    }
  }
  (void)session.textRows();
  return 0;
}
