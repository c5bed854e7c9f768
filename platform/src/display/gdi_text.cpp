// Text output: CP932 strings as runs of positioned glyphs, with per-byte
// advances or the font's own, and text extents.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>

#include <algorithm>
#include <optional>
#include <string>

#include "gdi_internal.h"
#include "gdi_text.h"
#include "win/text.h"

namespace qor::platform::gdi {
namespace {

// Turns the bytes of one character into UTF-16. ASCII and half-width kana are computed directly,
// so 0xB1 becomes 0xFF61 + 0x10 = 0xFF71; other single bytes and all pairs go through the CP932
// converter.
QString characterOf(const char* bytes, int length) {
  auto b = static_cast<unsigned char>(bytes[0]);
  if (length == 1) {
    if (b < 0x80) return QString(QChar(b));
    if (b >= 0xA1 && b <= 0xDF) return QString(QChar(0xFF61 + (b - 0xA1)));  // half-width kana
  }
  return QString::fromStdString(Cp932ToUtf8(std::string_view(bytes, static_cast<size_t>(length))));
}

}  // namespace

// Keeps `text` and `x` the same length, one position for each UTF-16 unit, because drawShaped uses
// a single index for both. A length of zero or less gives an empty run of width 0.
ShapedText shapeText(const QFont& font, const char* text, int length, const INT* advances) {
  ShapedText shaped;
  if (length <= 0) return shaped;
  // The font is measured only when the caller gives no advances, so the metrics are built only
  // then.
  std::optional<QFontMetrics> metrics;
  if (!advances) metrics.emplace(font);
  shaped.text.reserve(length);
  shaped.x.reserve(static_cast<size_t>(length));
  int x = 0;
  for (int i = 0; i < length;) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and is taken alone, so the loop never reads past
    // `length`.
    int n = (QorIsLeadByte(b) && i + 1 < length) ? 2 : 1;
    if (advances && n == 1 && b < 0x80) {
      // ASCII with given advances, the most of most text, without a
      // string of its own.
      shaped.text += QChar(b);
      shaped.x.push_back(x);
      x += advances[i];
      ++i;
      continue;
    }
    QString character = characterOf(text + i, n);
    // A character that converts to nothing still gets a visible mark and a place in the run.
    if (character.isEmpty()) character = QStringLiteral("?");
    shaped.text += character;
    // A character of two UTF-16 units enters its position twice, which keeps the vectors in step.
    for (int k = 0; k < character.size(); ++k) shaped.x.push_back(x);
    if (advances) {
      // Advances go by byte, so a double-byte character takes two. With advances 8, 8, 6 for one
      // such character and an ASCII letter, the letter starts at 16 and the width is 22.
      x += advances[i] + (n == 2 ? advances[i + 1] : 0);
    } else {
      x += metrics->horizontalAdvance(character);
    }
    i += n;
  }
  shaped.width = x;
  return shaped;
}

// Sorts the characters into glyphs the face has, gathered and drawn as one run, and the rest,
// drawn one at a time. `present` and `positions` grow together, since the run pairs them by index.
void drawShaped(QPainter& painter, const QFont& font, const ShapedText& shaped, int left,
                int baseline, const QColor& colour) {
  if (shaped.text.isEmpty()) return;
  QRawFont raw = QRawFont::fromFont(font);
  // Without a valid raw font the list is empty, which sends every non-blank character to the
  // fallback.
  QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(shaped.text) : QList<quint32>();
  painter.setPen(colour);
  QList<QPointF> positions;
  QList<quint32> present;
  positions.reserve(shaped.text.size());
  present.reserve(shaped.text.size());
  for (qsizetype i = 0; i < shaped.text.size(); ++i) {
    QPointF at(left + shaped.x[static_cast<size_t>(i)], baseline);
    // Glyph index 0 means the face lacks the character. A missing blank draws nothing, yet the gap
    // remains because later positions come from `x`.
    if (i < glyphs.size() && glyphs[i] != 0) {
      present.push_back(glyphs[i]);
      positions.push_back(at);
    } else if (!shaped.text[i].isSpace()) {
      // Not in the face: the toolkit's fallback draws it in place.
      painter.setFont(font);
      painter.drawText(at, shaped.text.mid(i, 1));
    }
  }
  if (!present.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(present);
    run.setPositions(positions);
    // The positions already include `left` and `baseline`, so the run is drawn from the origin.
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  drawTextLines(painter, font, left, shaped.width, baseline, colour);
}

void drawTextLines(QPainter& painter, const QFont& font, int left, int width, int baseline,
                   const QColor& colour) {
  if (width <= 0 || (!font.underline() && !font.strikeOut())) return;
  // Under and through every character's whole advance, blanks included.
  const QFontMetrics metrics(font);
  // At least one pixel, so that a font reporting a thinner line still shows it.
  const int thickness = std::max(metrics.lineWidth(), 1);
  if (font.underline()) {
    painter.fillRect(QRect(left, baseline + std::max(metrics.underlinePos(), 1), width, thickness),
                     colour);
  }
  if (font.strikeOut()) {
    painter.fillRect(QRect(left, baseline - metrics.strikeOutPos(), width, thickness), colour);
  }
}

}  // namespace qor::platform::gdi

using namespace qor::platform::gdi;

namespace {

// Where the text's cell starts, from the reference point and the alignment.
QPoint cellOrigin(const DeviceContext& dc, int x, int y, int width, const FontCell& cell) {
  // TA_CENTER contains the TA_RIGHT bit and TA_BASELINE the TA_BOTTOM bit, so the wider masks are
  // compared whole and first. For x = 100 and width 40, centred text starts at 80 and
  // right-aligned text at 60.
  UINT align = dc.textAlign;
  if ((align & TA_CENTER) == TA_CENTER) {
    x -= width / 2;
  } else if (align & TA_RIGHT) {
    x -= width;
  }
  if ((align & TA_BASELINE) == TA_BASELINE) {
    y -= cell.ascent;
  } else if (align & TA_BOTTOM) {
    y -= cell.height();
  }
  return {x, y};
}

// One string drawn through an open canvas with the context's font: the
// clip to `rect` (ETO_CLIPPED) is the caller's.
void drawString(DeviceContext& dc, Canvas& canvas, const QFont& font, const FontCell& metrics,
                int x, int y, UINT options, const RECT* rect, LPCSTR text, int length,
                const INT* advances) {
  // With TA_UPDATECP the caller's point is ignored and the context's current position is used, so
  // successive strings follow one another.
  if (dc.textAlign & TA_UPDATECP) {
    x = dc.position.x;
    y = dc.position.y;
  }
  ShapedText shaped = shapeText(font, text, length, advances);
  QPoint cell = cellOrigin(dc, x, y, shaped.width, metrics);
  // Done before the canvas check, so the position moves on even when nothing can be drawn.
  if (dc.textAlign & TA_UPDATECP) dc.position.x += shaped.width;
  if (!canvas.ok()) return;
  QPainter& painter = canvas.painter();
  QRect textCell(cell.x(), cell.y(), shaped.width, metrics.height());
  // Backgrounds go down before the glyphs, or they would cover them: first the caller's rectangle,
  // then the text's own cell in OPAQUE mode.
  if (rect && (options & ETO_OPAQUE)) {
    painter.fillRect(qrect(*rect), colourOf(dc, dc.bkColour));
    canvas.touched(qrect(*rect));
  }
  if (dc.bkMode == OPAQUE && length > 0) painter.fillRect(textCell, colourOf(dc, dc.bkColour));
  drawShaped(painter, font, shaped, cell.x(), cell.y() + metrics.ascent,
             colourOf(dc, dc.textColour));
  canvas.touched(textCell);
}

BOOL textOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int length,
             const INT* advances) {
  DeviceContext* dc = lookupContext(hdc);
  // Null text is accepted with length 0, which lets a call with ETO_OPAQUE fill its rectangle
  // without drawing characters.
  if (!dc || length < 0 || (length > 0 && text == nullptr)) return FALSE;
  const LOGFONT lf = contextFont(*dc);
  QFont font = qtFont(lf);
  const FontCell metrics = fontCell(lf);
  Canvas canvas(*dc);
  if (canvas.ok() && rect && (options & ETO_CLIPPED)) {
    canvas.painter().setClipRect(qrect(*rect), Qt::IntersectClip);
  }
  drawString(*dc, canvas, font, metrics, x, y, options, rect, text, length, advances);
  return TRUE;
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  return textOut(hdc, x, y, 0, nullptr, text, length, nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                const INT* advances) {
  // Null text becomes an empty string here, so textOut does not refuse the call and the rectangle
  // options still apply.
  if (text == nullptr) length = 0;
  return textOut(hdc, x, y, options, rect, text, static_cast<int>(length), advances);
}

BOOL PolyTextOut(HDC hdc, const POLYTEXT* texts, int count) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || count < 0 || (count > 0 && texts == nullptr)) return FALSE;
  for (int k = 0; k < count; ++k) {
    // All entries are checked before the first is drawn, so a bad one leaves the canvas and the
    // current position untouched.
    if (texts[k].n > 0 && texts[k].lpstr == nullptr) return FALSE;
  }
  // One canvas and font for all the strings; a clip stays set while the
  // strings after it are clipped to the same rectangle.
  const LOGFONT lf = contextFont(*dc);
  QFont font = qtFont(lf);
  const FontCell metrics = fontCell(lf);
  Canvas canvas(*dc);
  bool clipped = false;
  QRect clip;
  for (int k = 0; k < count; ++k) {
    const POLYTEXT& t = texts[k];
    const bool wanted = (t.uiFlags & ETO_CLIPPED) != 0;
    const QRect rect = qrect(t.rcl);
    if (canvas.ok() && (wanted != clipped || (wanted && rect != clip))) {
      // The old clip is undone before the next is set, because IntersectClip only narrows: going
      // from columns 0-10 to 20-30 without the restore would leave nothing visible.
      if (clipped) canvas.painter().restore();
      if (wanted) {
        canvas.painter().save();
        canvas.painter().setClipRect(rect, Qt::IntersectClip);
      }
      clipped = wanted;
      clip = rect;
    }
    drawString(*dc, canvas, font, metrics, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr,
               static_cast<int>(t.n), t.pdx);
  }
  // Balances the last save when the final string was clipped.
  if (clipped) canvas.painter().restore();
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || size == nullptr || length < 0 || (length > 0 && text == nullptr)) return FALSE;
  const LOGFONT lf = contextFont(*dc);
  // Measured by the same shaping as TextOut, without advances, so the extent equals the width
  // TextOut uses for alignment.
  ShapedText shaped = shapeText(qtFont(lf), text, length, nullptr);
  *size = {shaped.width, fontCell(lf).height()};
  return TRUE;
}
