// DrawText: lines of CP932 text in a rectangle, aligned, optionally
// wrapped at word breaks (or between double-byte characters), with '&'
// prefixes underlining the next character.
#include <QFontMetrics>

#include <string>
#include <vector>

#include "gdi_internal.h"
#include "gdi_text.h"
#include "win/text.h"

using namespace qor::platform::gdi;

namespace {

// Lines longer than this many bytes are cut (a caller's length is not
// trusted to be small).
constexpr int kMaximumTextLength = 65536;

// One line ready to draw, with its '&' prefixes already removed. The offset counts bytes in text,
// not in the caller's string, and -1 means no underline.
struct Line {
  std::string text;
  int underline = -1;  // byte offset of the prefixed character
};

// Takes '&' prefixes out: "&&" is one '&', "&x" underlines x.
Line stripPrefixes(const std::string& in, bool prefixes) {
  // With prefixes on, "A&&B&C" gives the text "A&BC" and underline 3. A later prefix overwrites an
  // earlier one, so the last one is underlined, and a single '&' at the very end is dropped.
  Line line;
  for (size_t i = 0; i < in.size(); ++i) {
    if (prefixes && in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        line.text += '&';
        ++i;
      } else if (i + 1 < in.size()) {
        line.underline = static_cast<int>(line.text.size());
      }
      continue;
    }
    line.text += in[i];
    // Both bytes of a double-byte character are copied together, because a trail byte can itself
    // look like a lead byte and would throw off the scan.
    if (QorIsLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size()) line.text += in[++i];
  }
  return line;
}

int widthOf(const QFontMetrics& metrics, const QFont& font, const std::string& text) {
  (void)metrics;
  // Measures with the same shaping that DrawText draws with, so wrapping and alignment agree with
  // the painted text.
  return shapeText(font, text.data(), static_cast<int>(text.size()), nullptr).width;
}

// Splits one line to fit `width`: at the last blank that fits, else between
// characters.
std::vector<std::string> wrap(const QFontMetrics& metrics, const QFont& font,
                              const std::string& text, int width) {
  std::vector<std::string> out;
  std::string rest = text;
  // An empty text skips the loop and comes back as one empty line, so a blank line in the source
  // keeps its height. With 10-pixel characters and width 50, "abc defg" measures 80: the scan
  // stops at "abc de", the blank at 3 is the cut, and "abc" and "defg" result.
  while (!rest.empty() && widthOf(metrics, font, rest) > width) {
    size_t fit = 0, blank = std::string::npos;
    for (size_t i = 0; i < rest.size();) {
      size_t n =
          (QorIsLeadByte(static_cast<unsigned char>(rest[i])) && i + 1 < rest.size()) ? 2 : 1;
      if (widthOf(metrics, font, rest.substr(0, i + n)) > width) break;
      if (rest[i] == ' ') blank = i;
      i += n;
      fit = i;
    }
    // The first character is taken even when it is wider than the rectangle; without this the cut
    // could be 0 and the loop would never end.
    size_t first = (QorIsLeadByte(static_cast<unsigned char>(rest[0])) && rest.size() > 1) ? 2 : 1;
    // A blank at offset 0 does not count as a break, since cutting there would give an empty line.
    size_t cut = blank != std::string::npos && blank > 0 ? blank : std::max(fit, first);
    out.push_back(rest.substr(0, cut));
    size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest = rest.substr(next);
  }
  out.push_back(rest);
  return out;
}

}  // namespace

// Splits the text into pieces, strips prefixes, wraps, then either measures or paints. The result
// is the height of all lines, also when the canvas cannot be painted on; 0 means a bad context or
// a null pointer.
int DrawText(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || text == nullptr || rect == nullptr) return 0;
  // Only a negative length relies on a terminating NUL; otherwise exactly that many bytes are
  // taken.
  if (length < 0) length = static_cast<int>(std::string_view(text).size());
  length = std::min(length, kMaximumTextLength);
  std::string all(text, static_cast<size_t>(length));
  const LOGFONT lf = contextFont(*dc);
  QFont font = qtFont(lf);
  QFontMetrics metrics(font);
  const FontCell cell = fontCell(lf);
  const int lineHeight = cell.height();
  bool prefixes = !(format & DT_NOPREFIX);
  // Lines: one for DT_SINGLELINE, else split at line ends, then wrapped.
  std::vector<Line> lines;
  std::vector<std::string> pieces;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : all) {
      // Line ends vanish without a blank in their place: "AB\r\nCD" becomes "ABCD".
      if (c != '\r' && c != '\n') one += c;
    }
    pieces.push_back(one);
  } else {
    std::string current;
    for (char c : all) {
      if (c == '\n') {
        pieces.push_back(current);
        current.clear();
      } else if (c != '\r') {
        current += c;
      }
    }
    // The last piece is added even when empty, so text ending in a line end counts one more line.
    pieces.push_back(current);
  }
  int width = rect->right - rect->left;
  for (const std::string& piece : pieces) {
    // Prefixes go before wrapping, so that a removed '&' takes up no width.
    Line stripped = stripPrefixes(piece, prefixes);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && width > 0) {
      for (std::string& part : wrap(metrics, font, stripped.text, width))
        lines.push_back(Line{part, -1});
    } else {
      lines.push_back(stripped);
    }
  }
  int height = lineHeight * static_cast<int>(lines.size());
  // Measuring returns before a canvas is made and moves only the right and bottom edges. With left
  // 10, top 5, a widest line of 40 and two lines of 16, right becomes 50, bottom 37 and the result
  // 32.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, widthOf(metrics, font, line.text));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // Vertical placement applies to single lines only; a 16-pixel line centred in a height of 40
  // starts 12 below the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineHeight;
  }
  Canvas canvas(*dc);
  if (!canvas.ok()) return height;
  QPainter& painter = canvas.painter();
  if (!(format & DT_NOCLIP)) painter.setClipRect(qrect(*rect), Qt::IntersectClip);
  QColor colour = colourOf(*dc, dc->textColour);
  for (const Line& line : lines) {
    ShapedText shaped =
        shapeText(font, line.text.data(), static_cast<int>(line.text.size()), nullptr);
    // Centring wins when both alignment flags are set. A centred line wider than the rectangle
    // starts left of it.
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - shaped.width) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - shaped.width;
    QRect lineRect(x, y, shaped.width, lineHeight);
    // The background covers just the line's own text, not the full width of the rectangle.
    if (dc->bkMode == OPAQUE) painter.fillRect(lineRect, colourOf(*dc, dc->bkColour));
    drawShaped(painter, font, shaped, x, y + cell.ascent, colour);
    // The position comes from measuring the text up to the character and then through it: widths
    // 20 and 28 give a bar 8 wide, 20 from the line's start.
    if (line.underline >= 0) {
      // The underline spans the prefixed character's cell.
      ShapedText before = shapeText(font, line.text.data(), line.underline, nullptr);
      int n =
          (QorIsLeadByte(static_cast<unsigned char>(line.text[static_cast<size_t>(line.underline)]))
               ? 2
               : 1);
      ShapedText through = shapeText(font, line.text.data(), line.underline + n, nullptr);
      painter.fillRect(
          QRect(x + before.width, y + cell.ascent + 1, through.width - before.width, 1), colour);
    }
    canvas.touched(lineRect);
    y += lineHeight;
  }
  return height;
}
