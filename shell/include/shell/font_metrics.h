// Text metrics of the configured fonts, measured at start-up.
#pragma once

#include "win.h"

extern TEXTMETRIC viewFontMetrics, netSelectFontMetrics, bgFontMetrics, lineEditFontMetrics,
    extensionFontMetrics, menuFontMetrics, dialFontMetrics, binaryFontMetrics;

// Fills metrics with those of the font on the screen, in MM_TEXT: the
// stock object `stockObject` (SYSTEM_FONT and the like) with `useStock`,
// else a font made from `font`.  0 (metrics zeroed) when the display
// cannot give them.
int measureFont(const LOGFONT& font, TEXTMETRIC* metrics, bool useStock = false,
                int stockObject = SYSTEM_FONT);
// The eight fonts of the settings (not the status font), in their order.
void measureConfiguredFonts();
