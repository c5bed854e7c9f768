#include "shell/font_metrics.h"

#include "shell/settings.h"

TEXTMETRIC viewFontMetrics, netSelectFontMetrics, bgFontMetrics, lineEditFontMetrics,
    extensionFontMetrics, menuFontMetrics, dialFontMetrics, binaryFontMetrics;

int measureFont(const LOGFONT& font, TEXTMETRIC* metrics) {
  *metrics = TEXTMETRIC{};
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  int measured = 0;
  if (HFONT handle = CreateFontIndirect(&font)) {
    HGDIOBJ previous = SelectObject(dc, handle);
    measured = GetTextMetrics(dc, metrics) ? 1 : 0;
    SelectObject(dc, previous);
    DeleteObject(handle);
  }
  ReleaseDC(nullptr, dc);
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
