// Painting the cells: runs of cells of one background and one text colour
// are drawn in one call, every byte advancing exactly one cell; runs with
// the extension-font rendition in the extension font on colour 0.
#include <algorithm>

#include "shell/settings.h"
#include "shell/window_settings.h"
#include "terminal/pane_window.h"

namespace {

// Background nibbles from this on select the extension-font rendition.
constexpr BYTE kFirstExtensionBackground = 10;

}  // namespace

// From ColourTable as it is now; the old palette is deleted.
void ScreenPaneWindow::rebuildPalette() { palette_ = createViewPalette(palette_); }

int ScreenPaneWindow::onEraseBackground(HDC dc) {
  HPALETTE previous = SelectPalette(dc, palette_, TRUE);
  RealizePalette(dc);
  // The client rectangle as far as the context may draw in it.
  RECT area;
  GetClientRect(window(), &area);
  RECT clip;
  if (GetClipBox(dc, &clip) != 0) IntersectRect(&area, &area, &clip);
  const COLORREF background = SetBkColor(dc, PALETTEINDEX(0));
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
  SetBkColor(dc, background);
  SelectPalette(dc, previous, TRUE);
  return 1;
}

void ScreenPaneWindow::onPaint(HDC dc) { paintScreen(dc); }

void ScreenPaneWindow::paintScreen(HDC dc) {
  if (!paintingOn_) return;
  HPALETTE previousPalette = SelectPalette(dc, palette_, TRUE);
  RealizePalette(dc);
  const int previousMode = SetMapMode(dc, MM_TEXT);
  const int previousBkMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousText = SetTextColor(dc, PALETTEINDEX(1));
  const COLORREF previousBack = GetBkColor(dc);
  HFONT viewFont = CreateFontIndirect(&Settings.Fonts.ViewFont);
  HFONT extensionFont = CreateFontIndirect(&Settings.Fonts.ExtensionFont);
  HGDIOBJ previousFont = SelectObject(dc, viewFont);

  const int rows = screen_.rowCount();
  for (int row = 0; row < rows && row * lineHeight_ < paintRect.bottom; ++row) {
    if ((row + 1) * lineHeight_ <= paintRect.top) continue;
    if (screen_.line(row).used() == 0) continue;
    paintScreenLine(dc, row, viewFont, extensionFont);
  }

  SelectObject(dc, previousFont);
  SetBkColor(dc, previousBack);
  SetTextColor(dc, previousText);
  SetBkMode(dc, previousBkMode);
  SetMapMode(dc, previousMode);
  SelectPalette(dc, previousPalette, TRUE);
  DeleteObject(viewFont);
  DeleteObject(extensionFont);
}

void ScreenPaneWindow::paintScreenLine(HDC dc, int row, HFONT viewFont, HFONT extensionFont) {
  const int top = row * lineHeight_;
  const int edge = edgeSpace();
  const LONG paintLeft = paintRect.left;
  const LONG paintRight = paintRect.right;
  screen_.forEachRun(row, [&](const ScreenRun& run) {
    RECT cell{edge + run.column * cellWidth_, top, edge + (run.column + run.count) * cellWidth_,
              top + lineHeight_};
    // Runs outside the paint rectangle would be clipped away whole.
    if (cell.right <= paintLeft || cell.left >= paintRight) return;
    const auto* text = reinterpret_cast<LPCSTR>(run.text);
    SetTextColor(dc, PALETTEINDEX(run.foreground));
    if (run.background < kFirstExtensionBackground) {
      SetBkColor(dc, PALETTEINDEX(run.background));
      ExtTextOut(dc, cell.left, top, ETO_OPAQUE | ETO_CLIPPED, &cell, text,
                 static_cast<UINT>(run.count), advances_.data());
    } else {
      SetBkColor(dc, PALETTEINDEX(0));
      SelectObject(dc, extensionFont);
      ExtTextOut(dc, cell.left, top, ETO_OPAQUE | ETO_CLIPPED, &cell, text,
                 static_cast<UINT>(run.count), nullptr);
      SelectObject(dc, viewFont);
    }
  });
}
