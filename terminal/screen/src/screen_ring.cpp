// The ring of line records: creation, rows, copying and relayout.
#include <algorithm>
#include <cstring>

#include "terminal/screen_pane.h"

namespace {

// Owns the memory behind the screen: one block of equal-sized line records used as a ring, with
// topLine naming the record shown in row 0. Rows are turned into records by recordOfRow, so
// scrolling the whole screen needs no copying. Creation and relayout both build the new block in
// local variables and swap it in only once it exists, so a failed allocation leaves the old ring
// in use.
int clampColumns(int width) { return std::clamp(width, SCREEN_MIN_COLUMNS, SCREEN_MAX_COLUMNS); }
int clampRows(int rows) { return std::clamp(rows, SCREEN_MIN_ROWS, SCREEN_MAX_ROWS); }

// Records start on 4-byte boundaries so that used can be read in place.
size_t strideFor(int cols) {
  // Each cell takes three bytes, one of text and two of attributes, after the 4-byte used count.
  // For 81 columns that is 247 bytes, rounded up to 248.
  const size_t bytes = sizeof(int32_t) + 3 * static_cast<size_t>(cols);
  return (bytes + 3) & ~static_cast<size_t>(3);
}

}  // namespace

ScreenPane::~ScreenPane() { freeRing(); }

bool ScreenPane::allocateRing(int rows, int cols, BYTE*& ring, size_t& stride) {
  stride = strideFor(cols);
  // Zeroed memory makes each record's used count 0, so a new ring shows empty rows.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, stride * static_cast<size_t>(rows));
  if (block == nullptr) return false;
  ring = static_cast<BYTE*>(GlobalLock(block));
  if (ring == nullptr) {
    GlobalFree(block);
    return false;
  }
  return true;
}

void ScreenPane::freeRing() {
  if (screenRing == nullptr) return;
  // Only the locked pointer is kept, so the handle is found from it; the block must be unlocked
  // before it is freed.
  HGLOBAL block = GlobalHandle(screenRing);
  GlobalUnlock(block);
  GlobalFree(block);
  screenRing = nullptr;
}

int ScreenPane::createScreen(ScreenView* view, const ScreenSettings& settings, int rows) {
  view_ = view;
  settings_ = settings;
  backspaceClears = settings.backspaceCls != 0 ? 1 : 0;
  const int cols = clampColumns(settings.width);
  const int count = clampRows(rows);
  BYTE* ring = nullptr;
  size_t stride = 0;
  if (!allocateRing(count, cols, ring, stride)) return 0;
  freeRing();
  screenRing = ring;
  lineStride = stride;
  columns = cols;
  lastRow = count - 1;
  regionOn = 0;
  regionTop = 0;
  regionBottom = lastRow;
  topLine = 0;
  cursorLine = 0;
  cursorColumn = 0;
  cursorRow = 0;
  pendingScroll = 0;
  dirtyFrom = dirtyTo = 0;
  return 1;
}

ScreenLine ScreenPane::line(int row) const {
  // An out-of-range row reads the nearest existing one instead of memory outside the ring.
  return lineAt(recordOfRow(std::clamp(row, 0, lastRow)));
}

void ScreenPane::emptyRow(int row) { lineAt(recordOfRow(row)).setUsed(0); }

void ScreenPane::copyRow(int fromRow, int toRow) {
  // The whole record is copied, including its used count. The two rows must differ, since memcpy
  // does not allow overlap.
  std::memcpy(screenRing + static_cast<size_t>(recordOfRow(toRow)) * lineStride,
              screenRing + static_cast<size_t>(recordOfRow(fromRow)) * lineStride, lineStride);
}

int ScreenPane::relayoutScreen() {
  return relayoutTo(view_ != nullptr ? view_->measureRows() : lastRow + 1);
}

int ScreenPane::relayoutTo(int rows) {
  const int newLast = clampRows(rows) - 1;
  // Pending scrolls and spans refer to the old rows and must be painted before the layout changes.
  repaintPending();
  const int newColumns = clampColumns(settings_.width);
  BYTE* ring = nullptr;
  size_t stride = 0;
  if (!allocateRing(newLast + 1, newColumns, ring, stride)) return 0;

  const bool shrinks = newLast < lastRow;
  if (shrinks && cursorRow >= newLast) {
    // The top moves down so that the cursor's line stays visible with one row below it. From
    // cursor row 20 with newLast 9, the top advances by 12 and the cursor lands on row 8.
    topLine = (topLine + cursorRow - newLast + 1) % (lastRow + 1);
    cursorRow = newLast - 1;
  }
  const int keep = std::min(columns, newColumns);
  // Rows below the cursor are not carried over; they start empty. line(r) still reads through the
  // old topLine and lastRow, so those change only after this loop.
  for (int r = 0; r <= cursorRow; ++r) {
    const ScreenLine from = line(r);
    const ScreenLine to(ring + static_cast<size_t>(r) * stride, newColumns);
    int used = std::min(from.used(), newColumns);
    std::memcpy(to.text(), from.text(), static_cast<size_t>(keep));
    std::memcpy(to.attributes(), from.attributes(), 2 * static_cast<size_t>(keep));
    // A pair cut by the new right edge loses its second cell.
    if (used > 0 && used == newColumns && newColumns < from.used()) {
      const BYTE kind = to.kind(used - 1);
      if (kind == SCREEN_KIND_LEAD || kind == SCREEN_KIND_CONTROL_FIRST) {
        to.set(used - 1, ' ', to.background(used - 1),
               to.foreground(used - 1) & SCREEN_COLOUR_MASK);
      }
    }
    to.setUsed(used);
  }
  freeRing();
  screenRing = ring;
  lineStride = stride;
  columns = newColumns;
  lastRow = newLast;
  topLine = 0;
  cursorLine = cursorRow;
  // A narrower line cannot keep the cursor beyond its right edge.
  cursorColumn = std::min(cursorColumn, columns);
  if (regionOn != 0) {
    regionBottom = std::min(regionBottom, lastRow);
    if (regionTop > regionBottom || (regionTop == 0 && regionBottom == lastRow)) regionOn = 0;
  }
  if (regionOn == 0) {
    // With no region set, the bounds still span the screen, because moveLines and eraseBelow use
    // them without testing regionOn.
    regionTop = 0;
    regionBottom = lastRow;
  }
  if (shrinks) invalidateRows(0, lastRow);
  return 1;
}
