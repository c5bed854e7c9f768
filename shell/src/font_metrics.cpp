#include "shell/font_metrics.h"

#include "shell/settings.h"

TEXTMETRIC viewFontMetrics, netSelectFontMetrics, bgFontMetrics, lineEditFontMetrics,
    extensionFontMetrics, menuFontMetrics, dialFontMetrics, binaryFontMetrics;

int measureFont(const LOGFONT& font, TEXTMETRIC* metrics, bool useStock, int stockObject) {
  *metrics = TEXTMETRIC{};
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  if (dc == nullptr) return 0;
  const int mode = SetMapMode(dc, MM_TEXT);
  HFONT made = useStock ? nullptr : CreateFontIndirect(&font);
  HGDIOBJ chosen = useStock ? GetStockObject(stockObject) : made;
  int measured = 0;
  if (chosen != nullptr) {
    HGDIOBJ previous = SelectObject(dc, chosen);
    measured = GetTextMetrics(dc, metrics) ? 1 : 0;
    if (!measured) *metrics = TEXTMETRIC{};
    if (previous != nullptr) SelectObject(dc, previous);
  }
  if (made != nullptr) DeleteObject(made);
  if (mode != 0) SetMapMode(dc, mode);
  ReleaseDC(desktop, dc);
  return measured;
}

void measureConfiguredFonts() {
  const FontSettings& fonts = Settings.Fonts;
  measureFont(fonts.ViewFont, &viewFontMetrics);
  measureFont(fonts.NetSelectFont, &netSelectFontMetrics);
  measureFont(fonts.BGFont, &bgFontMetrics);
  measureFont(fonts.LineEditFont, &lineEditFontMetrics);
  measureFont(fonts.ExtensionFont, &extensionFontMetrics);
  measureFont(fonts.MenuFont, &menuFontMetrics);
  measureFont(fonts.DialFont, &dialFontMetrics);
  measureFont(fonts.BinaryFont, &binaryFontMetrics);
}
