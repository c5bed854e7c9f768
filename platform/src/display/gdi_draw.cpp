// Lines, shapes, pixels and block transfers.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gdi_internal.h"
#include "win/gdi_polyline.h"

using namespace qor::platform::gdi;

namespace {

// Draws shapes, lines, single pixels and block transfers by building a Canvas over the context,
// painting with its painter in drawing coordinates, and passing the affected area to touched. Pens
// and brushes are converted from the context's selected objects for each call. Bitmap transfers
// meet in drawPixels, which StretchDIBits also uses, after fillOnly has handled the operations
// that need no source. A known context whose canvas is not ok usually counts as success, since
// having nothing visible to paint is no error. Callers rely on rectOf to order swapped corners and
// to turn exclusive right and bottom edges into QRect's inclusive ones: 10 and 6 cover columns 6
// to 9.
QRect rectOf(int left, int top, int right, int bottom) {
  return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
               QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
}

// The pen as the toolkit's pen (NoPen for PS_NULL).
QPen penOf(const DeviceContext& dc) {
  auto o = lookupObject(dc.pen);
  // A missing, wrong-typed or hollow object draws no outline.
  if (!o || o->type != OBJ_PEN || o->hollow) return QPen(Qt::NoPen);
  QPen pen(colourOf(dc, o->colour));
  pen.setWidth(o->penWidth);
  // Flat caps keep a wide line from running past its end points, and mitred joins keep rectangle
  // corners square.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  switch (o->penStyle) {
    case PS_DASH:
      pen.setStyle(Qt::DashLine);
      break;
    case PS_DOT:
      pen.setStyle(Qt::DotLine);
      break;
    case PS_DASHDOT:
      pen.setStyle(Qt::DashDotLine);
      break;
    // Other styles keep the solid line that a QPen made from a colour starts with.
    default:
      break;
  }
  return pen;
}

Qt::BrushStyle hatchPattern(int hatch) {
  switch (hatch) {
    case HS_HORIZONTAL:
      return Qt::HorPattern;
    case HS_VERTICAL:
      return Qt::VerPattern;
    case HS_FDIAGONAL:
      return Qt::FDiagPattern;
    case HS_BDIAGONAL:
      return Qt::BDiagPattern;
    case HS_CROSS:
      return Qt::CrossPattern;
    // HS_DIAGCROSS and unknown values share this pattern.
    default:
      return Qt::DiagCrossPattern;
  }
}

QBrush brushOf(const DeviceContext& dc, HGDIOBJ brush) {
  auto colour = brushColour(static_cast<HBRUSH>(brush));
  // No colour means a hollow brush, so shapes are outlined without a fill.
  if (!colour) return QBrush(Qt::NoBrush);
  int hatch = brushHatch(static_cast<HBRUSH>(brush));
  // A negative hatch value marks a plain brush.
  if (hatch >= 0) return QBrush(colourOf(dc, *colour), hatchPattern(hatch));
  return QBrush(colourOf(dc, *colour));
}

// A hatch's gaps show the background colour in OPAQUE mode.
void prepareHatch(const DeviceContext& dc, QPainter& painter, HGDIOBJ brush) {
  // The background settings matter only for patterned brushes, so a plain one leaves the painter
  // as it is.
  if (brushHatch(static_cast<HBRUSH>(brush)) < 0) return;
  painter.setBackgroundMode(dc.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  painter.setBackground(QBrush(colourOf(dc, dc.bkColour)));
}

// Outlined and filled shapes: the pen's width lies inside the rectangle.
template <typename Draw>
BOOL shape(HDC hdc, int left, int top, int right, int bottom, Draw draw) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  Canvas canvas(*dc);
  // Hidden or fully clipped contexts still report success, as the call itself was valid.
  if (!canvas.ok()) return TRUE;
  QRect outer = rectOf(left, top, right, bottom);
  QPen pen = penOf(*dc);
  // Half the pen lies on each side of the path. For a 10-pixel square and a 3-pixel pen, the path
  // starts at 1.5 and is 7 wide, so the stroke covers exactly 0 to 10.
  int inset = pen.style() == Qt::NoPen ? 0 : pen.width();
  QPainter& painter = canvas.painter();
  painter.setPen(pen);
  painter.setBrush(brushOf(*dc, dc->brush));
  prepareHatch(*dc, painter, dc->brush);
  // A one-pixel pen's line is centred on the pixel: draw on the inner edge.
  QRectF path(outer.left() + inset / 2.0, outer.top() + inset / 2.0,
              std::max(outer.width() - inset, 0), std::max(outer.height() - inset, 0));
  if (inset == 0) path = QRectF(outer);
  draw(painter, path);
  canvas.touched(outer);
  return TRUE;
}

// Maps a raster code to the painter's mode. NOTSRCCOPY is done as a plain copy with invertSource
// set, and the caller must then invert its pixels first. Codes not listed act as a plain copy.
QPainter::CompositionMode modeOf(DWORD rop, bool* invertSource) {
  *invertSource = false;
  switch (rop) {
    case SRCPAINT:
      return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
      return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
      return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE:
      return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY:
      *invertSource = true;
      return QPainter::CompositionMode_Source;
    case MERGEPAINT:
      return QPainter::RasterOp_NotSourceOrDestination;
    default:
      return QPainter::CompositionMode_Source;
  }
}

// Fills without a source: patterns, inversion, black and white.
bool fillOnly(Canvas& canvas, const DeviceContext& dc, const QRect& area, DWORD rop) {
  // Returns false, with nothing painted and the mode unchanged, when the code needs a source;
  // callers then go on to fetch or draw pixels. The changed modes are not put back, as each canvas
  // brings its own painter.
  QPainter& painter = canvas.painter();
  switch (rop) {
    case BLACKNESS:
      painter.fillRect(area, Qt::black);
      return true;
    case WHITENESS:
      painter.fillRect(area, Qt::white);
      return true;
    case DSTINVERT:
      // This mode looks only at the destination, so the white is just a colour to fill with.
      painter.setCompositionMode(QPainter::RasterOp_NotDestination);
      painter.fillRect(area, Qt::white);
      return true;
    case PATCOPY:
      painter.fillRect(area, brushOf(dc, dc.brush));
      return true;
    case PATINVERT:
      // XOR with the brush, so the same call made twice restores the pixels.
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.fillRect(area, brushOf(dc, dc.brush));
      return true;
    default:
      return false;
  }
}

BOOL blit(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
          int fromWidth, int fromHeight, DWORD rop) {
  DeviceContext* target = lookupContext(to);
  // An empty transfer succeeds if the target exists, and the source is not looked at.
  if (!target || width == 0 || height == 0) return target != nullptr;
  QRect area = rectOf(x, y, x + width, y + height);
  {
    // This scope ends the target's painter before the source is read. Source and target may share
    // an image, and an image takes only one active painter at a time; drawPixels opens a new
    // canvas later.
    Canvas canvas(*target);
    if (!canvas.ok()) return TRUE;
    if (fillOnly(canvas, *target, area, rop)) {
      canvas.touched(area);
      return TRUE;
    }
  }
  // Looked up only after fillOnly, so BLACKNESS or PATCOPY work with a null source.
  DeviceContext* source = lookupContext(from);
  if (!source) return FALSE;
  // The source's pixels first (it may be the same image as the target).
  QImage pixels;
  {
    Canvas sourceCanvas(*source);
    QImage* image = sourceCanvas.image();
    // Tests the image and not ok(), so a source whose clip is empty can still be read.
    if (!image) return FALSE;
    QPoint origin =
        sourceCanvas.offset() + QPoint(source->viewportOrigin.x, source->viewportOrigin.y);
    // rectOf orders the corners when a source size is negative, and the origin moves the area into
    // image coordinates. The copy is separate from the source, so drawing over the same image
    // can't disturb it.
    pixels =
        image->copy(rectOf(fromX, fromY, fromX + fromWidth, fromY + fromHeight).translated(origin));
  }
  // rectOf has lost the direction of a negative size, so the flip is made here.
  if (fromWidth < 0 || fromHeight < 0) pixels = pixels.mirrored(fromWidth < 0, fromHeight < 0);
  return drawPixels(to, x, y, width, height, std::move(pixels), rop);
}

}  // namespace

BOOL qor::platform::gdi::drawPixels(HDC to, int x, int y, int width, int height, QImage pixels,
                                    DWORD rop) {
  DeviceContext* target = lookupContext(to);
  if (!target || width == 0 || height == 0) return target != nullptr;
  QRect area = rectOf(x, y, x + width, y + height);
  Canvas canvas(*target);
  if (!canvas.ok()) return TRUE;
  // Repeated here because StretchDIBits arrives without passing through blit.
  if (fillOnly(canvas, *target, area, rop)) {
    canvas.touched(area);
    return TRUE;
  }
  // Flips for a negative target size. Where blit has already flipped for a negative source size,
  // the two cancel out.
  if (width < 0 || height < 0) pixels = pixels.mirrored(width < 0, height < 0);
  bool invert = false;
  QPainter::CompositionMode mode = modeOf(rop, &invert);
  // pixels was passed by value, so the caller's image keeps its colours.
  if (invert) pixels.invertPixels();
  canvas.painter().setCompositionMode(mode);
  // Scales to the area when the sizes differ; with no smoothing hint set, the painter picks the
  // nearest pixels.
  canvas.painter().drawImage(area, pixels);
  canvas.touched(area);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return 0;
  auto colour = brushColour(brush);
  // A brush without a colour paints nothing and returns 0, while a context with nothing to draw
  // into returns 1.
  if (!colour) return 0;
  Canvas canvas(*dc);
  if (!canvas.ok()) return 1;
  QRect area = rectOf(rect->left, rect->top, rect->right, rect->bottom);
  // Needed because rectOf would swap reversed edges and fill a rectangle that should count as
  // empty.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  // Patterned brushes need the background mode set before the fill; plain ones skip that and fill
  // with the colour.
  if (brushHatch(brush) >= 0) {
    prepareHatch(*dc, canvas.painter(), brush);
    canvas.painter().fillRect(area, brushOf(*dc, brush));
  } else {
    canvas.painter().fillRect(area, colourOf(*dc, *colour));
  }
  canvas.touched(area);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return 0;
  auto colour = brushColour(brush);
  if (!colour) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  Canvas canvas(*dc);
  if (!canvas.ok()) return 1;
  QRect area = rectOf(rect->left, rect->top, rect->right, rect->bottom);
  QColor c = colourOf(*dc, *colour);
  QPainter& p = canvas.painter();
  // Four one-pixel strips just inside the rectangle. QRect's bottom() and right() are the last row
  // and column within it, so no strip falls outside.
  p.fillRect(QRect(area.left(), area.top(), area.width(), 1), c);
  p.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), c);
  p.fillRect(QRect(area.left(), area.top(), 1, area.height()), c);
  p.fillRect(QRect(area.right(), area.top(), 1, area.height()), c);
  canvas.touched(area);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return FALSE;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QRect area = rectOf(rect->left, rect->top, rect->right, rect->bottom);
  // Inverts what is there whatever the fill colour, so calling it twice brings the pixels back.
  canvas.painter().setCompositionMode(QPainter::RasterOp_NotDestination);
  canvas.painter().fillRect(area, Qt::white);
  canvas.touched(area);
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return FALSE;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QRect area = rectOf(rect->left, rect->top, rect->right, rect->bottom);
  QPainter& p = canvas.painter();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  // Every other pixel of the outline, inverted (a second call undoes it).
  for (int x = area.left(); x <= area.right(); x += 2) {
    p.fillRect(x, area.top(), 1, 1, Qt::white);
    // In a rectangle one pixel high, top and bottom are the same row; a second inversion would
    // undo the first.
    if (area.bottom() != area.top()) p.fillRect(x, area.bottom(), 1, 1, Qt::white);
  }
  // Starts two down because the top row has already inverted the corner, and stops before the
  // bottom row. With rows 0 to 7 it visits 2, 4 and 6.
  for (int y = area.top() + 2; y < area.bottom(); y += 2) {
    p.fillRect(area.left(), y, 1, 1, Qt::white);
    // The same guard for a rectangle one pixel wide.
    if (area.right() != area.left()) p.fillRect(area.right(), y, 1, 1, Qt::white);
  }
  canvas.touched(area);
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || rect == nullptr) return FALSE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPainter& p = canvas.painter();
  QRect area = rectOf(rect->left, rect->top, rect->right, rect->bottom);
  QColor light = plainColour(GetSysColor(COLOR_BTNHIGHLIGHT));
  QColor shadow = plainColour(GetSysColor(COLOR_BTNSHADOW));
  QColor dark = plainColour(GetSysColor(COLOR_3DDKSHADOW));
  QColor face = plainColour(GetSysColor(COLOR_3DLIGHT));
  // Paints the sides asked for in flags, one pixel thick. Bottom and right come after top and
  // left, so the top-right and bottom-left corners take the bottomRight colour.
  auto ring = [&](QRect r, QColor topLeft, QColor bottomRight) {
    if (flags & BF_TOP) p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
    if (flags & BF_LEFT) p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
    if (flags & BF_BOTTOM) p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    if (flags & BF_RIGHT) p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  };
  if (edge & BDR_RAISEDOUTER) ring(area, face, dark);
  if (edge & BDR_SUNKENOUTER) ring(area, shadow, light);
  // The second ring sits one pixel further in, even when no outer ring is drawn.
  QRect inner = area.adjusted(1, 1, -1, -1);
  if (edge & BDR_RAISEDINNER) ring(inner, light, shadow);
  if (edge & BDR_SUNKENINNER) ring(inner, dark, face);
  canvas.touched(area);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return shape(hdc, left, top, right, bottom, [](QPainter& p, const QRectF& r) { p.drawRect(r); });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return shape(hdc, left, top, right, bottom, [width, height](QPainter& p, const QRectF& r) {
    // The caller gives the corner ellipse's full width and height, while the toolkit takes radii:
    // 20 by 10 becomes 10 and 5.
    p.drawRoundedRect(r, width / 2.0, height / 2.0);
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return shape(hdc, left, top, right, bottom,
               [](QPainter& p, const QRectF& r) { p.drawEllipse(r); });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  // Only stores the point, in drawing coordinates; LineTo starts from it.
  dc->position = {x, y};
  return TRUE;
}

namespace {

// A line from `a` to `b` without its last pixel.
void drawLine(QPainter& painter, const QPen& pen, QPoint a, QPoint b) {
  if (pen.style() == Qt::NoPen || a == b) return;
  QPoint last = b;
  int dx = b.x() - a.x(), dy = b.y() - a.y();
  // Level and upright lines are shortened by one pixel towards the start: (0, 0) to (5, 0) ends at
  // (4, 0).
  if (dy == 0)
    last.rx() -= dx > 0 ? 1 : -1;
  else if (dx == 0)
    last.ry() -= dy > 0 ? 1 : -1;
  // Filling a rectangle covers exact pixels, with no dependence on how the toolkit rounds a
  // stroke.
  if (pen.width() <= 1 && (dx == 0 || dy == 0)) {
    painter.fillRect(QRect(a, last).normalized(), pen.color());
    return;
  }
  painter.setPen(pen);
  painter.drawLine(a, last);
}

// A thin solid pen's lines straight into a 32-bit image, without the
// toolkit's setup for every line: level and upright lines cover the
// rectangle drawLine fills, lines at 45 degrees every point but the one
// furthest right (as the toolkit draws them); each pixel set to the pen's
// opaque colour where the canvas may draw.  Other lines are left to the
// toolkit.
class LinePlotter {
 public:
  LinePlotter(Canvas& canvas, const QPen& pen) {
    QImage* image = canvas.image();
    const QImage::Format format = image ? image->format() : QImage::Format_Invalid;
    // Pixels are overwritten, not blended, which matches the toolkit only for an opaque colour.
    // Full alpha also makes the same value right for all three formats, premultiplied or not.
    ok_ = pen.style() == Qt::SolidLine && pen.width() <= 1 && pen.color().alpha() == 255 &&
          (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied);
    // plot then returns false for each line, and the caller draws with the toolkit.
    if (!ok_) return;
    image_ = image;
    pixel_ = pen.color().rgba();
    // Shift and clip are taken once, so the plotter is valid only for this canvas and must not
    // outlive it.
    shift_ = canvas.shift();
    const QRegion& clip = canvas.clip();
    clipRects_.assign(clip.begin(), clip.end());
  }
  // Plots the line from `a` to `b`; false (nothing set) for one left to
  // the toolkit.
  bool plot(QPoint a, QPoint b) {
    if (!ok_) return false;
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    // A line without length is reported as done, since drawLine would draw nothing either.
    if (dx == 0 && dy == 0) return true;
    if (dx == 0 || dy == 0) {
      QPoint last = b;
      if (dy == 0)
        last.rx() -= dx > 0 ? 1 : -1;
      else
        last.ry() -= dy > 0 ? 1 : -1;
      const QRect r = QRect(a, last).normalized();
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) set(QPoint(x, y));
      }
      return true;
    }
    // Other slopes need the toolkit's choice of pixels, so nothing is set and the caller falls
    // back to drawLine.
    if (std::abs(dx) != std::abs(dy)) return false;
    // From the left end on, the right end left out.
    const QPoint from = dx > 0 ? a : b;
    // Always walks rightwards, y rising or falling with the slope. From (3, 0) to (0, 3) it starts
    // at (0, 3) and sets (0, 3), (1, 2) and (2, 1), leaving out (3, 0).
    const QPoint step(1, (dx > 0) == (dy > 0) ? 1 : -1);
    QPoint p = from;
    for (int i = 0; i < std::abs(dx); ++i, p += step) set(p);
    return true;
  }

 private:
  // Writing to the buffer bypasses the painter's translation and clip, so both are applied here. A
  // region's rectangles don't overlap, so the first that contains the point settles it; a point in
  // none is dropped.
  void set(QPoint at) {
    const QPoint p = at + shift_;
    for (const QRect& r : clipRects_) {
      if (!r.contains(p)) continue;
      // Into the buffer the canvas's painter draws in (no copy of it).
      const uchar* row = std::as_const(*image_).constScanLine(p.y());
      reinterpret_cast<QRgb*>(const_cast<uchar*>(row))[p.x()] = pixel_;
      return;
    }
  }
  bool ok_ = false;
  QImage* image_ = nullptr;
  QRgb pixel_ = 0;
  QPoint shift_;
  // In image coordinates, so points are compared after shift_ is added.
  std::vector<QRect> clipRects_;
};

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  QPoint from(dc->position.x, dc->position.y), to(x, y);
  // Moved before the canvas is tested, so the next LineTo starts from here even when nothing could
  // be drawn.
  dc->position = {x, y};
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPen pen = penOf(*dc);
  drawLine(canvas.painter(), pen, from, to);
  // Widened by the pen's width on each side, as a wide stroke reaches beyond its end points.
  canvas.touched(
      QRect(from, to).normalized().adjusted(-pen.width(), -pen.width(), pen.width(), pen.width()));
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = lookupContext(hdc);
  // At least two points are needed to make a line. The context's current position is neither used
  // nor changed.
  if (!dc || points == nullptr || count < 2) return FALSE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPen pen = penOf(*dc);
  QRect bounds;
  for (int i = 1; i < count; ++i) {
    QPoint a(points[i - 1].x, points[i - 1].y), b(points[i].x, points[i].y);
    // A level or upright segment leaves out its end, which the next segment then paints as its
    // start.
    drawLine(canvas.painter(), pen, a, b);
    // Grows to hold every segment, so the change is reported once for the whole line.
    bounds |= QRect(a, b).normalized();
  }
  canvas.touched(bounds.adjusted(-pen.width(), -pen.width(), pen.width(), pen.width()));
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || points == nullptr || counts == nullptr) return FALSE;
  for (DWORD k = 0; k < polylines; ++k) {
    // All counts are checked before anything is painted, so one short polyline makes the call fail
    // without drawing part of the list.
    if (counts[k] < 2) return FALSE;
  }
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPen pen = penOf(*dc);
  QRect bounds;
  const POINT* line = points;
  // Built once for all polylines, so that format, colour and clip are not worked out again for
  // each segment.
  LinePlotter plotter(canvas, pen);
  for (DWORD k = 0; k < polylines; ++k) {
    for (DWORD i = 1; i < counts[k]; ++i) {
      QPoint a(line[i - 1].x, line[i - 1].y), b(line[i].x, line[i].y);
      // The plotter takes what it can; the painter draws the rest into the same image, in order.
      if (!plotter.plot(a, b)) drawLine(canvas.painter(), pen, a, b);
      bounds |= QRect(a, b).normalized();
    }
    // Steps to the next polyline's first point. No segment joins one polyline to the next.
    line += counts[k];
  }
  canvas.touched(bounds.adjusted(-pen.width(), -pen.width(), pen.width(), pen.width()));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc || points == nullptr || count < 2) return FALSE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  canvas.painter().setPen(penOf(*dc));
  canvas.painter().setBrush(brushOf(*dc, dc->brush));
  // The toolkit joins the last point to the first, so callers need not repeat it. Overlapping
  // parts are filled by its default odd-even rule.
  canvas.painter().drawPolygon(polygon);
  canvas.touched(polygon.boundingRect().adjusted(-1, -1, 1, 1));
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return CLR_INVALID;
  Canvas canvas(*dc);
  if (!canvas.ok()) return CLR_INVALID;
  QColor c = colourOf(*dc, colour);
  canvas.painter().fillRect(x, y, 1, 1, c);
  canvas.touched(QRect(x, y, 1, 1));
  // Returns the colour that colourOf settled on, which may differ from the one asked for.
  return RGB(c.red(), c.green(), c.blue());
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return CLR_INVALID;
  Canvas canvas(*dc);
  QImage* image = canvas.image();
  // Only reads, so an image is enough and an empty clip does not matter. touched is not called, so
  // the canvas reports no change when it goes.
  if (!image) return CLR_INVALID;
  QPoint at = QPoint(x, y) + canvas.offset() + QPoint(dc->viewportOrigin.x, dc->viewportOrigin.y);
  // Tested after the move to image coordinates, against the image's edges and not the clip.
  if (!image->rect().contains(at)) return CLR_INVALID;
  QRgb p = image->pixel(at);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

BOOL BitBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
            DWORD rop) {
  // Source and target sizes are the same, so nothing is scaled. With a negative width, blit flips
  // the pixels and drawPixels flips them back.
  return blit(to, x, y, width, height, from, fromX, fromY, width, height, rop);
}

BOOL StretchBlt(HDC to, int x, int y, int width, int height, HDC from, int fromX, int fromY,
                int fromWidth, int fromHeight, DWORD rop) {
  // A negative size on one side only mirrors the picture; on both sides the flips cancel.
  return blit(to, x, y, width, height, from, fromX, fromY, fromWidth, fromHeight, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  DeviceContext* dc = lookupContext(hdc);
  if (!dc) return FALSE;
  Canvas canvas(*dc);
  if (!canvas.ok()) return TRUE;
  QRect area = rectOf(x, y, x + width, y + height);
  // Codes that need a source have none here, so they fail with nothing painted.
  if (!fillOnly(canvas, *dc, area, rop)) return FALSE;
  canvas.touched(area);
  return TRUE;
}
