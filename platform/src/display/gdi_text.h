// CP932 text laid out for drawing (internal).
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>

#include <vector>

#include "win.h"

namespace qor::platform::gdi {

struct ShapedText {
  QString text;
  std::vector<int> x;  // start of each UTF-16 unit's character, from the run's start
  int width = 0;
};

// Splits CP932 bytes into characters (a lead byte with the byte after it
// is one) placed by `advances` (one per byte) or the font's own widths.
ShapedText shapeText(const QFont& font, const char* text, int length, const INT* advances);
// Draws the characters as one run of positioned glyphs.
void drawShaped(QPainter& painter, const QFont& font, const ShapedText& shaped, int left,
                int baseline, const QColor& colour);
// The font's underline and strike-out lines (when it has them) over
// `width` pixels from `left`, as drawShaped draws them.
void drawTextLines(QPainter& painter, const QFont& font, int left, int width, int baseline,
                   const QColor& colour);

}  // namespace qor::platform::gdi
