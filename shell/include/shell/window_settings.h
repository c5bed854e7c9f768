// Window rectangles and command-icon records of the settings tree (keys
// WindowPosition and SmartIcon).
#pragma once

#include "shell/command_ids.h"
#include "shell/settings.h"

// A subkey's left, top, right (width) and bottom (height) values; each
// missing value leaves its field.
void regReadRect(HKEY key, LPCSTR subKey, WindowRect* rect);
// 1 when stored.
int regWriteRect(HKEY key, LPCSTR subKey, const WindowRect* rect);

// A subkey's font values into the font (each missing value leaves its
// field) / all thirteen values written; 1 when stored.
void regReadFont(HKEY key, LPCSTR subKey, LOGFONT* font);
int regWriteFont(HKEY key, LPCSTR subKey, const LOGFONT* font);

// A logical palette of the 15 ColourTable entries; the old palette (when
// given) is deleted.  None when it cannot be made.
HPALETTE createViewPalette(HPALETTE old);

// Stored SmartIcon\Max values beyond this are not scanned.
inline constexpr int kSmartIconScanLimit = 256;
