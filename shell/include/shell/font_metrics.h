// Text metrics of the configured fonts, measured at start-up.
#pragma once

#include "win.h"

extern TEXTMETRIC viewFontMetrics, netSelectFontMetrics, bgFontMetrics, lineEditFontMetrics,
    extensionFontMetrics, menuFontMetrics, dialFontMetrics, binaryFontMetrics;

// Fills metrics with those of the font on the screen; 0 (metrics zeroed)
// when the display cannot give them.
int measureFont(const LOGFONT& font, TEXTMETRIC* metrics);
// The eight fonts of the settings (not the status font), in their order.
void measureConfiguredFonts();
