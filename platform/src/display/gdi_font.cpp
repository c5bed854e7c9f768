// Fonts: LOGFONT to installed faces through a table of names, stock fonts,
// text metrics and extents.
//
// The Japanese gothic face keeps every full-width character exactly two
// half-width cells wide; a generic monospace request does not, so names
// are mapped explicitly and unknown names fall back by character set and
// family.
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "display_state.h"
#include "gdi_internal.h"
#include "gdi_text.h"

namespace qor::platform::gdi {
namespace {

constexpr const char* kGothic = "IPAGothic";
constexpr const char* kMincho = "IPAMincho";
constexpr const char* kProportionalGothic = "IPAPGothic";
constexpr const char* kProportionalMincho = "IPAPMincho";
// Character height of the system font and of a LOGFONT with height 0.
constexpr int kSystemFontHeight = 16;
constexpr int kGuiFontHeight = 12;
// Fonts built from LOGFONTs kept for reuse; the cache starts over when full.
constexpr size_t kFontCacheLimit = 256;
constexpr int kMaximumPixelSize = 1000;

struct FaceName {
  const char* name;  // UTF-8, compared without regard to ASCII case
  const char* face;
};

// Face names the program and its resources use, with the installed face
// that stands in for each.
constexpr FaceName kFaces[] = {
    {"FixedSys", kGothic},
    {"System", kGothic},
    {"Terminal", kGothic},
    {"Courier", kGothic},
    {"Courier New", kGothic},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     kGothic},  // MS Gothic (full-width letters)
    {"MS Gothic", kGothic},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",
     kMincho},  // MS Mincho (full-width letters)
    {"MS Mincho", kMincho},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     kProportionalGothic},
    {"MS PGothic", kProportionalGothic},
    {"MS UI Gothic", kProportionalGothic},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", kProportionalMincho},
    {"MS PMincho", kProportionalMincho},
    {"MS Sans Serif", kProportionalGothic},
    {"MS Shell Dlg", kProportionalGothic},
    {"Arial", kProportionalGothic},
    {"Times New Roman", kProportionalMincho},
    {"Wingdings", kGothic},
    {"IPAGothic", kGothic},
    {"IPAMincho", kMincho},
    {"IPAPGothic", kProportionalGothic},
    {"IPAPMincho", kProportionalMincho},
};

bool sameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

std::string faceNameOf(const LOGFONT& font) {
  size_t n = strnlen(font.lfFaceName, LF_FACESIZE);
  return Cp932ToUtf8(std::string_view(font.lfFaceName, n));
}

const char* installedFace(const LOGFONT& font) {
  std::string name = faceNameOf(font);
  for (const FaceName& f : kFaces) {
    if (sameName(name, f.name)) return f.face;
  }
  if ((font.lfPitchAndFamily & 0xF0) == FF_ROMAN) return kMincho;
  return kGothic;  // character set 128 and everything else
}

// Characters whose ink reaches highest or lowest in the faces above: bars,
// brackets, descenders, the underscore and their full-width forms.
constexpr const char16_t kCellProbe[] =
    u"|()[]{}_gjpqy$@Q\u00C5\uFF5C\uFF08\uFF09\uFF3B\uFF3D\uFF5B\uFF5D\uFF3F\uFFE3"
    u"\u300C\u300D\u2502\u65E5\u3042";

// The font's cell: its own ascent and descent, widened to the rows the
// probe characters ink when drawn as text is drawn (hinted, emboldened
// when the face has no bold, underlined when asked).  All are drawn at one
// place: only their rows count.
FontCell measureCell(const QFont& font) {
  QFontMetrics metrics(font);
  FontCell cell{std::max(metrics.ascent(), 0), std::max(metrics.descent(), 0)};
  QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return cell;
  QList<quint32> glyphs;
  for (quint32 glyph : raw.glyphIndexesForString(QString::fromUtf16(kCellProbe))) {
    if (glyph != 0) glyphs.push_back(glyph);
  }
  if (glyphs.isEmpty()) return cell;
  const int em = std::max(font.pixelSize(), 1);
  const int baseline = 2 * em;
  QImage ink(3 * em, 4 * em, QImage::Format_Alpha8);
  ink.fill(0);
  {
    QPainter painter(&ink);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(QList<QPointF>(glyphs.size(), QPointF(em / 2, baseline)));
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
    drawTextLines(painter, font, em / 2, em, baseline, Qt::black);
  }
  int top = -1, bottom = -1;
  for (int y = 0; y < ink.height(); ++y) {
    const uchar* row = ink.constScanLine(y);
    if (std::any_of(row, row + ink.width(), [](uchar a) { return a != 0; })) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return cell;
  cell.ascent = std::max(cell.ascent, baseline - top);
  cell.descent = std::max(cell.descent, bottom + 1 - baseline);
  return cell;
}

QFont buildFont(const LOGFONT& lf) {
  QFont font(QString::fromUtf8(installedFace(lf)));
  font.setStyleStrategy(QFont::PreferDefault);
  // Full hinting collapses thin horizontal strokes (the underscore of the
  // gothic face at the usual sizes) to nothing; vertical hinting keeps
  // them on the pixel rows.
  font.setHintingPreference(QFont::PreferVerticalHinting);
  int pixelSize = kSystemFontHeight;
  if (lf.lfHeight < 0) {
    pixelSize = -lf.lfHeight;
  } else if (lf.lfHeight > 0) {
    // A cell height: scale the character height so ascent + descent fit.
    QFont probe = font;
    probe.setPixelSize(100);
    QFontMetricsF metrics(probe);
    double cell = metrics.ascent() + metrics.descent();
    pixelSize =
        cell > 0 ? static_cast<int>(std::floor(lf.lfHeight * 100.0 / cell + 0.5)) : lf.lfHeight;
  }
  font.setPixelSize(std::clamp(pixelSize, 1, kMaximumPixelSize));
  int weight = lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  if (lf.lfWidth > 0) {
    QFontMetricsF metrics(font);
    double natural = metrics.horizontalAdvance(QLatin1Char('x'));
    if (natural > 0)
      font.setStretch(
          std::clamp(static_cast<int>(std::lround(lf.lfWidth * 100.0 / natural)), 1, 4000));
  }
  if (lf.lfHeight > 0) {
    // The cell (with all its glyphs' ink) may come out taller than asked.
    while (font.pixelSize() > 1 && measureCell(font).height() > lf.lfHeight) {
      font.setPixelSize(font.pixelSize() - 1);
    }
  }
  return font;
}

struct CachedFont {
  QFont font;
  std::optional<FontCell> cell;  // measured when first asked
};

struct FontCache {
  std::mutex mutex;
  std::map<std::string, CachedFont> fonts;
};

FontCache& cache() {
  static FontCache* instance = new FontCache;
  return *instance;
}

LOGFONT makeLogFont(LONG height, BYTE charSet, const char* face, LONG weight = 0) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charSet;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

}  // namespace

namespace {

// The cache's entry of a font, made when missing; under the cache's lock.
CachedFont& cachedLocked(FontCache& c, const LOGFONT& lf) {
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  auto it = c.fonts.find(key);
  if (it != c.fonts.end()) return it->second;
  if (c.fonts.size() >= kFontCacheLimit) c.fonts.clear();
  return c.fonts.emplace(key, CachedFont{buildFont(lf), std::nullopt}).first->second;
}

}  // namespace

QFont qtFont(const LOGFONT& lf) {
  display::ensureToolkit();
  FontCache& c = cache();
  std::lock_guard lock(c.mutex);
  return cachedLocked(c, lf).font;
}

FontCell fontCell(const LOGFONT& lf) {
  display::ensureToolkit();
  FontCache& c = cache();
  std::lock_guard lock(c.mutex);
  CachedFont& entry = cachedLocked(c, lf);
  if (!entry.cell) entry.cell = measureCell(entry.font);
  return *entry.cell;
}

LOGFONT stockFont(int id) {
  switch (id) {
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT:
      return makeLogFont(-kGuiFontHeight, SHIFTJIS_CHARSET, "MS UI Gothic");
    case SYSTEM_FONT:
      return makeLogFont(kSystemFontHeight, SHIFTJIS_CHARSET, "System", FW_BOLD);
    default:
      return makeLogFont(kSystemFontHeight, SHIFTJIS_CHARSET, "FixedSys");
  }
}

LOGFONT contextFont(const DeviceContext& dc) {
  auto o = lookupObject(dc.font);
  if (o && o->type == OBJ_FONT) return o->logFont;
  return stockFont(SYSTEM_FONT);
}

}  // namespace qor::platform::gdi

using namespace qor::platform::gdi;

HFONT CreateFontIndirect(const LOGFONT* font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>();
  o->type = OBJ_FONT;
  o->logFont = *font;
  o->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(insertObject(o));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC metrics) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || metrics == nullptr) return FALSE;
  LOGFONT lf = contextFont(*dc);
  QFont font = qtFont(lf);
  QFontMetrics fm(font);
  const FontCell cell = fontCell(lf);
  TEXTMETRIC tm{};
  tm.tmAscent = cell.ascent;
  tm.tmDescent = cell.descent;
  tm.tmHeight = cell.height();
  tm.tmInternalLeading = std::max<LONG>(tm.tmHeight - font.pixelSize(), 0);
  tm.tmExternalLeading = std::max(fm.leading(), 0);
  tm.tmAveCharWidth = fm.horizontalAdvance(QLatin1Char('x'));
  tm.tmMaxCharWidth = std::max(fm.maxWidth(), fm.horizontalAdvance(QChar(0x3042)));
  tm.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  // Fixed pitch as the program means it: every single-byte character one
  // cell wide (the Japanese faces' full-width characters take two).
  bool fixed = fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('W'));
  constexpr BYTE kTrueType = 0x04;
  tm.tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | kTrueType | FF_MODERN);
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : lf.lfCharSet;
  *metrics = tm;
  return TRUE;
}

int GetTextFace(HDC hdc, int size, LPSTR name) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return 0;
  LOGFONT lf = contextFont(*dc);
  int length = static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE));
  if (name == nullptr) return length + 1;
  if (size <= 0) return 0;
  int n = std::min(length, size - 1);
  std::memcpy(name, lf.lfFaceName, static_cast<size_t>(n));
  name[n] = '\0';
  return n;
}
