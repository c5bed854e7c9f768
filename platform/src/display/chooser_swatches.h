// The colour chooser's controls (internal): a grid of colour swatches
// that tells its parent of a new choice (WM_COMMAND, kSwatchChanged), and
// a sample that shows one colour.
#pragma once

#include "win.h"

namespace qor::platform::choosers {

inline constexpr const char* kSwatchClass = "QorColourSwatches";
inline constexpr const char* kSampleClass = "QorColourSample";

// Swatch grid messages: set the colours (wParam columns in the low word and
// count in the high word, lParam const COLORREF*), the chosen cell (wParam,
// -1 none), read the chosen cell (-1 none) and a cell's colour.
constexpr UINT kSwatchSetColours = WM_USER + 0x41;
constexpr UINT kSwatchSetChoice = WM_USER + 0x42;
constexpr UINT kSwatchGetChoice = WM_USER + 0x43;
constexpr UINT kSwatchGetColour = WM_USER + 0x44;
// Notification code: the user chose a cell (click or arrow keys).
constexpr WORD kSwatchChanged = 1;
// The sample's colour is its GWLP_USERDATA; set it and repaint.
void setSampleColour(HWND sample, COLORREF colour);

}  // namespace qor::platform::choosers
