#include "shell/font_metrics.h"

#include "shell/settings.h"

TEXTMETRIC viewFontMetrics, netSelectFontMetrics, bgFontMetrics, lineEditFontMetrics,
    extensionFontMetrics, menuFontMetrics, dialFontMetrics, binaryFontMetrics;

// The display's calls are weak references: a program that has the display
// (one that opens windows) measures on it, while a console tool, which
// reads the settings but links no display and so loads no toolkit, measures
// nothing and its settings take the stock heights.
HDC GetDC(HWND hwnd) __attribute__((weak));
int ReleaseDC(HWND hwnd, HDC hdc) __attribute__((weak));
int SetMapMode(HDC hdc, int mode) __attribute__((weak));
HFONT CreateFontIndirect(const LOGFONT* font) __attribute__((weak));
HGDIOBJ GetStockObject(int id) __attribute__((weak));
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) __attribute__((weak));
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) __attribute__((weak));
BOOL DeleteObject(HGDIOBJ object) __attribute__((weak));

int measureFont(const LOGFONT& font, TEXTMETRIC* metrics, bool useStock, int stockObject) {
  *metrics = TEXTMETRIC{};
  if (GetDC == nullptr) return 0;  // no display: the library that has them all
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
