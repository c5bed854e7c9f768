// Drawing objects and device contexts (internal).
//
// Objects (brushes, pens, fonts, bitmaps, palettes) and device contexts
// live in tables keyed by handle; handles are never reused.  Every drawing
// call opens a painter on the context's target image for its own duration,
// clipped to what the context may touch.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

#include "win.h"

namespace qor::platform::gdi {

struct Object {
  DWORD type = 0;  // OBJ_ value
  bool stock = false;
  int selected = 0;  // contexts holding it
  bool deletePending = false;
  // Brushes and pens.
  COLORREF colour = 0;
  bool hollow = false;  // NULL_BRUSH, PS_NULL
  int hatch = -1;       // HS_ style of a hatch brush
  int penStyle = PS_SOLID;
  int penWidth = 1;
  // Fonts.
  LOGFONT logFont{};
  // Bitmaps.
  std::shared_ptr<QImage> image;
  bool monochrome = false;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
};

std::shared_ptr<Object> lookupObject(HGDIOBJ handle);
HGDIOBJ insertObject(std::shared_ptr<Object> object);
// The brush's fill colour (system colour brushes included); nullopt for a
// hollow brush or a handle that is not a brush.
std::optional<COLORREF> brushColour(HBRUSH brush);
// The HS_ style of a hatch brush, -1 for any other handle.
int brushHatch(HBRUSH brush);

struct DeviceContext {
  enum class Kind { window, memory, desktop } kind = Kind::desktop;
  HWND hwnd = nullptr;
  bool ownDC = false;     // kept by the window (CS_OWNDC)
  bool painting = false;  // made by BeginPaint
  QRegion paintRegion;    // BeginPaint: the update region (client coordinates)
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ bitmap = nullptr;  // memory contexts
  HGDIOBJ palette = nullptr;
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  POINT position{0, 0};
  POINT viewportOrigin{0, 0};
  std::optional<QRegion> userClip;  // context coordinates
};

// A context by handle (null when there is none).  Contexts belong to the
// thread that made them; the pointer stays valid until the context is
// released or deleted by that thread.
DeviceContext* lookupContext(HDC hdc);
HDC insertContext(std::unique_ptr<DeviceContext> dc);
void eraseContext(HDC hdc);
// Makes a context for a window with the stock objects selected.
HDC makeWindowContext(HWND hwnd, bool painting, const QRegion& paintRegion);
// Selects `object` into the slot of its kind (reference counts kept).
HGDIOBJ selectInto(DeviceContext& dc, HGDIOBJ object);
// Unselects every object the context holds (it goes away).
void releaseObjects(DeviceContext& dc);
// Releases the context's objects and the context itself.
void destroyContext(HDC hdc);
// Windows' own contexts (CS_OWNDC) go with the window.
void windowContextsDestroyed(HWND hwnd);

// A painter on a context's target, clipped and translated to context
// coordinates; `ok` is false when there is nothing to draw into.
class Canvas {
 public:
  explicit Canvas(DeviceContext& dc);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool ok() const { return ok_; }
  QPainter& painter() { return painter_; }
  // Marks an area (context coordinates) as changed on the screen.
  void touched(const QRect& area);
  QImage* image() { return image_.get(); }
  QPoint offset() const { return offset_; }
  // Where the painter may draw (image coordinates), and what it adds to a
  // point of the context to reach the image's.
  const QRegion& clip() const { return clip_; }
  QPoint shift() const { return offset_ + QPoint(dc_.viewportOrigin.x, dc_.viewportOrigin.y); }

 private:
  DeviceContext& dc_;
  std::shared_ptr<QImage> image_;
  QPainter painter_;
  HWND top_ = nullptr;
  QPoint offset_;
  QRegion clip_;  // image coordinates
  QRect changed_;
  bool ok_ = false;
};

// Draws `pixels` stretched onto (x, y, width, height) of the context with
// a raster operation, as BitBlt does with its source's pixels (a negative
// width or height mirrors).  FALSE for a bad context.
BOOL drawPixels(HDC to, int x, int y, int width, int height, QImage pixels, DWORD rop);

// A COLORREF (palette indexes through the context's palette) as a colour.
QColor colourOf(const DeviceContext& dc, COLORREF colour);
QColor plainColour(COLORREF colour);

// Fonts (gdi_font.cpp).
QFont qtFont(const LOGFONT& font);
// The character cell of a font: rows above the baseline (the baseline's
// row is the first below them) and rows from the baseline down, enough to
// hold the ink of every glyph, descenders, underscores, synthetic bold and
// the underline included.
struct FontCell {
  int ascent = 0;
  int descent = 0;
  int height() const { return ascent + descent; }
};
FontCell fontCell(const LOGFONT& font);
// The context's font as a LOGFONT (the system font when none).
LOGFONT contextFont(const DeviceContext& dc);
// Stock fonts.
LOGFONT stockFont(int id);

// Text (gdi_text.cpp): CP932 bytes split into characters with their
// byte offsets.
struct TextPiece {
  QString text;
  std::vector<int> byteStart;  // per character of `text` (UTF-16 units)
};

QRect qrect(const RECT& r);

}  // namespace qor::platform::gdi
