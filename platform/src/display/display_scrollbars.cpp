// The scroll bars a window has by its WS_VSCROLL and WS_HSCROLL styles:
// their bands in the non-client area, their values, the calls that set and
// read them, and their painting.
#include "display_scrollbars.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "display_state.h"
#include "window.h"

namespace qor::platform::display {
namespace {

// Width of a vertical band and height of a horizontal one; the same as
// GetSystemMetrics(SM_CXVSCROLL), which cannot be asked here (it is read
// with the window table locked).
constexpr LONG kBand = 16;
// The thumb is never shorter than this.
constexpr int kMinimumThumb = 8;

struct Bars {
  // Indexed directly by the bar constant, so a caller's bar must pass validBar before it is used
  // here.
  ScrollBarValues bar[2];  // SB_HORZ, SB_VERT
};

struct BarTable {
  // Guards the map below. It is not recursive, and painting takes it through scrollBarValues, so
  // it must be released before anything is redrawn or sent.
  std::mutex mutex;
  std::unordered_map<HWND, Bars> bars;
};

BarTable& table() {
  // Never freed, so the table still exists for windows destroyed while the program's statics are
  // being torn down.
  static auto* instance = new BarTable;
  return *instance;
}

bool validBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
DWORD styleFlag(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The highest position: the one that shows the last page.
int topPosition(const ScrollBarValues& v) {
  // With positions 0 to 99 and a page of 10 this is 90, where the page shows 90 to 99. A page of 0
  // or 1 allows the full 99, and a page larger than the range gives the minimum.
  return std::max(v.min, v.max - std::max(v.page - 1, 0));
}

bool scrollable(const ScrollBarValues& v) {
  // False once the page covers the whole range: for 0 to 99 a page of 99 still scrolls, a page of
  // 100 does not. The difference is taken in 64 bits because it can exceed an int.
  return v.max > v.min && static_cast<long long>(v.page) <= static_cast<long long>(v.max) - v.min;
}

void clampValues(ScrollBarValues& v) {
  // The order matters: the page limit needs a valid range, and the position limit needs both. A
  // range of 0 to 99 with page 150 and position 40 becomes page 100 and position 0.
  if (v.max < v.min) v.max = v.min;
  long long span = static_cast<long long>(v.max) - v.min + 1;
  v.page = static_cast<int>(std::clamp<long long>(v.page, 0, span));
  v.pos = std::clamp(v.pos, v.min, topPosition(v));
}

bool onWindowThread(HWND hwnd) {
  return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

// The client area changed size because a band came or went.
void frameChanged(HWND hwnd) {
  SIZE size = clientSize(hwnd);
  WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  InvalidateRect(hwnd, nullptr, TRUE);
  // A window of another thread gets the message posted, so the caller does not wait for that
  // thread.
  if (onWindowThread(hwnd)) {
    SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
  } else {
    PostMessage(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
  }
}

// Shows or hides bars by their style bits; true when something changed.
bool showBars(HWND hwnd, DWORD flags, bool show) {
  auto style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  DWORD wanted = show ? (style | flags) : (style & ~flags);
  // The false result tells SetScrollInfo that no frame change took place and that it has to redraw
  // the bar itself.
  if (wanted == style) return false;
  // The style is stored first because the insets, and so the client size that frameChanged
  // reports, follow from it.
  SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
  frameChanged(hwnd);
  return true;
}

void paintBars(HWND hwnd, bool vertical, bool horizontal);

void redrawBars(HWND hwnd) {
  if (onWindowThread(hwnd)) {
    paintScrollBars(hwnd);
  } else {
    // The default procedure answers WM_NCPAINT with paintScrollBars, so the drawing happens on the
    // window's own thread.
    PostMessage(hwnd, WM_NCPAINT, 0, 0);
  }
}

// Redraws one bar only.
void redrawBar(HWND hwnd, int bar) {
  if (onWindowThread(hwnd)) {
    paintBars(hwnd, bar == SB_VERT, bar == SB_HORZ);
  } else {
    // WM_NCPAINT does not say which bar is meant, so from another thread both are redrawn.
    PostMessage(hwnd, WM_NCPAINT, 0, 0);
  }
}

// What a bar shows: its thumb's place and length and which of its parts are
// enabled. Two values with the same look draw the same pixels.
struct BarLook {
  int thumbStart = 0;
  int thumbLength = 0;
  bool scrollable = false;
  UINT disabled = 0;
  bool operator==(const BarLook&) const = default;
};

BarLook lookOf(const ScrollBarValues& v, const BandLayout& l) {
  return {l.thumbStart, l.thumbLength, scrollable(v), v.disabled};
}

bool sameValues(const ScrollBarValues& a, const ScrollBarValues& b) {
  // The owed flag is left out: it records a missing redraw and is no part of what the bar holds.
  return a.min == b.min && a.max == b.max && a.page == b.page && a.pos == b.pos &&
         a.disabled == b.disabled && a.tracking == b.tracking && a.trackPos == b.trackPos;
}

QColor systemColour(int index) {
  DWORD c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

void raisedBox(QPainter& p, const QRect& r) {
  p.fillRect(r, systemColour(COLOR_3DFACE));
  p.fillRect(r.left(), r.top(), r.width(), 1, systemColour(COLOR_BTNHIGHLIGHT));
  p.fillRect(r.left(), r.top(), 1, r.height(), systemColour(COLOR_BTNHIGHLIGHT));
  // Drawn after the light edges, so the dark colour wins at the corners where they meet.
  p.fillRect(r.left(), r.bottom(), r.width(), 1, systemColour(COLOR_3DDKSHADOW));
  p.fillRect(r.right(), r.top(), 1, r.height(), systemColour(COLOR_3DDKSHADOW));
  // The inner shadow needs an interior; at a width or height of 2 or less its lines would have no
  // length.
  if (r.width() > 2 && r.height() > 2) {
    p.fillRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 1, systemColour(COLOR_BTNSHADOW));
    p.fillRect(r.right() - 1, r.top() + 1, 1, r.height() - 2, systemColour(COLOR_BTNSHADOW));
  }
}

// An arrow button; `direction` 0 up, 1 down, 2 left, 3 right.
void arrowButton(QPainter& p, const QRect& r, int direction, bool enabled) {
  raisedBox(p, r);
  // A quarter of the shorter side, at least 1. A 16 by 16 button gives 4: the tip lies 4 pixels
  // from the centre, and the base corners lie 8 to either side.
  int size = std::max(std::min(r.width(), r.height()) / 4, 1);
  QPoint c = r.center();
  QPolygon shape;
  switch (direction) {
    case 0:
      shape << QPoint(c.x(), c.y() - size) << QPoint(c.x() - 2 * size, c.y() + size)
            << QPoint(c.x() + 2 * size, c.y() + size);
      break;
    case 1:
      shape << QPoint(c.x(), c.y() + size) << QPoint(c.x() - 2 * size, c.y() - size)
            << QPoint(c.x() + 2 * size, c.y() - size);
      break;
    case 2:
      shape << QPoint(c.x() - size, c.y()) << QPoint(c.x() + size, c.y() - 2 * size)
            << QPoint(c.x() + size, c.y() + 2 * size);
      break;
    default:
      shape << QPoint(c.x() + size, c.y()) << QPoint(c.x() - size, c.y() - 2 * size)
            << QPoint(c.x() - size, c.y() + 2 * size);
      break;
  }
  QColor ink = enabled ? systemColour(COLOR_BTNTEXT) : systemColour(COLOR_GRAYTEXT);
  p.setPen(ink);
  p.setBrush(ink);
  p.drawPolygon(shape);
}

// The shaft's dither: the scroll-bar colour on every other pixel, those
// the toolkit's 50% pattern sets from the image's corner ((x + y) odd),
// written straight into the 32-bit image the painter draws in (the
// toolkit's pattern fill costs about a hundred microseconds a band).
void ditherShaft(QPainter& p, const QRect& band, const QColor& colour) {
  QPaintDevice* device = p.device();
  QImage* image = device != nullptr && device->devType() == QInternal::Image
                      ? static_cast<QImage*>(device)
                      : nullptr;
  const QImage::Format format = image != nullptr ? image->format() : QImage::Format_Invalid;
  // Writing pixels directly passes by the painter, so it is done just where the painter would add
  // nothing: a 32-bit image, an opaque colour, no transform, no brush offset and at most one clip
  // rectangle. Otherwise the pattern fill does the work.
  const bool direct = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                       format == QImage::Format_ARGB32_Premultiplied) &&
                      colour.alpha() == 255 && p.transform().isIdentity() &&
                      p.brushOrigin() == QPointF(0, 0) &&
                      (!p.hasClipping() || p.clipRegion().rectCount() <= 1);
  if (!direct) {
    p.fillRect(band, QBrush(colour, Qt::Dense4Pattern));
    return;
  }
  // Direct writes ignore image bounds and clipping, so both are applied by hand; an empty area
  // skips the loops.
  QRect area = band & image->rect();
  if (p.hasClipping()) area &= p.clipRegion().boundingRect();
  const QRgb pixel = colour.rgba();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Into the buffer the painter draws in (no copy of it).
    auto* row = reinterpret_cast<QRgb*>(const_cast<uchar*>(std::as_const(*image).constScanLine(y)));
    // Starts at the first x for which x + y is odd: with left 4, row 0 starts at 5 and row 1 at 4.
    // Steps of 2 keep it odd.
    for (int x = area.left() + ((area.left() + y + 1) & 1); x <= area.right(); x += 2) {
      row[x] = pixel;
    }
  }
}

void paintBand(QPainter& p, HWND hwnd, int bar, QPoint origin) {
  ScrollBarValues v = scrollBarValues(hwnd, bar);
  // During a drag the thumb follows the mouse through trackPos, as pos stays put until the window
  // sets a new position.
  BandLayout l = bandLayout(hwnd, bar, v, v.tracking ? v.trackPos : v.pos);
  if (!l.present) return;
  QRect band(l.band.left, l.band.top, l.band.right - l.band.left, l.band.bottom - l.band.top);
  band.translate(origin);
  // The shaft: the scroll-bar colour dithered with the highlight.
  p.fillRect(band, systemColour(COLOR_BTNHIGHLIGHT));
  ditherShaft(p, band, systemColour(COLOR_SCROLLBAR));
  bool vertical = bar == SB_VERT;
  // Turns a distance along the bar into a rectangle across the full band, so the code below serves
  // both directions.
  auto piece = [&](int from, int length) {
    return vertical ? QRect(band.left(), band.top() + from, band.width(), length)
                    : QRect(band.left() + from, band.top(), length, band.height());
  };
  bool whole = scrollable(v);
  if (l.arrow > 0) {
    // An arrow looks enabled when there is something to scroll and its own disable bit is clear.
    arrowButton(p, piece(0, l.arrow), vertical ? 0 : 2, whole && !(v.disabled & ESB_DISABLE_UP));
    arrowButton(p, piece(l.length - l.arrow, l.arrow), vertical ? 1 : 3,
                whole && !(v.disabled & ESB_DISABLE_DOWN));
  }
  if (l.thumbLength > 0 && v.disabled != ESB_DISABLE_BOTH)
    raisedBox(p, piece(l.thumbStart, l.thumbLength));
}

}  // namespace

RECT scrollBarInsetsLocked(const Window& w) {
  // The bands take their room from the right and bottom, so the client origin does not move when a
  // bar comes or goes.
  return {0, 0, (w.style & WS_VSCROLL) ? kBand : 0, (w.style & WS_HSCROLL) ? kBand : 0};
}

ScrollBarValues scrollBarValues(HWND hwnd, int bar) {
  std::lock_guard lock(table().mutex);
  auto it = table().bars.find(hwnd);
  // A window without an entry reads as default values; the caller gets a copy and needs no lock
  // afterwards.
  if (it == table().bars.end() || !validBar(bar)) return {};
  return it->second.bar[bar];
}

void setScrollBarTracking(HWND hwnd, int bar, bool tracking, int trackPos) {
  if (!validBar(bar)) return;
  std::lock_guard lock(table().mutex);
  // Creates the window's entry if no value was set before.
  ScrollBarValues& v = table().bars[hwnd].bar[bar];
  v.tracking = tracking;
  v.trackPos = trackPos;
}

void scrollBarsDestroyed(HWND hwnd) {
  std::lock_guard lock(table().mutex);
  table().bars.erase(hwnd);
}

BandLayout bandLayout(HWND hwnd, int bar, const ScrollBarValues& v, int position) {
  BandLayout l;
  Geometry g = geometry(hwnd);
  // A bar whose style bit is off comes back with present false, which callers test before they
  // draw or hit-test.
  if (!g.valid || !validBar(bar) || !(g.style & styleFlag(bar))) return l;
  LONG width = g.rect.right - g.rect.left;
  LONG height = g.rect.bottom - g.rect.top;
  // The client area in window coordinates; the bands lie just outside its right and bottom edges.
  RECT c{g.insets.left, g.insets.top, width - g.insets.right, height - g.insets.bottom};
  if (bar == SB_VERT) {
    l.band = {c.right, c.top, c.right + kBand, c.bottom};
    l.start = c.top;
    l.length = c.bottom - c.top;
  } else {
    l.band = {c.left, c.bottom, c.right, c.bottom + kBand};
    l.start = c.left;
    l.length = c.right - c.left;
  }
  if (l.length <= 0) return l;
  l.present = true;
  // A short bar shares its length between the arrows: 20 pixels give two arrows of 10 and no
  // shaft.
  l.arrow = std::min<int>(kBand, l.length / 2);
  int shaft = l.length - 2 * l.arrow;
  // The bar is present but has no thumb, which a thumbLength of 0 tells partAt and paintBand.
  if (!scrollable(v) || shaft < kMinimumThumb) return l;
  long long span = static_cast<long long>(v.max) - v.min + 1;
  // The thumb takes the page's share of the shaft. With length 132 the arrows leave a shaft of
  // 100, and a page of 10 in 0 to 99 gives 10 pixels. Without a page the thumb is kBand long. The
  // product is formed in 64 bits.
  int thumb = v.page > 0 ? static_cast<int>(shaft * static_cast<long long>(v.page) / span) : kBand;
  l.thumbLength = std::clamp(thumb, kMinimumThumb, shaft);
  long long range = static_cast<long long>(topPosition(v)) - v.min;
  long long at = std::clamp<long long>(position, v.min, topPosition(v)) - v.min;
  // Spreads the positions over the shaft the thumb leaves free. In that example position 45 of 90
  // lies 45 * 90 / 90 = 45 pixels past the arrow, so thumbStart is 16 + 45 = 61, counted from the
  // start of the band.
  l.thumbStart = l.arrow + (range > 0 ? static_cast<int>(at * (shaft - l.thumbLength) / range) : 0);
  return l;
}

ScrollPart partAt(const BandLayout& l, int bar, POINT p) {
  if (!l.present || p.x < l.band.left || p.x >= l.band.right || p.y < l.band.top ||
      p.y >= l.band.bottom) {
    return ScrollPart::none;
  }
  // Counted from the start of the band, as arrow and thumbStart are. With the thumb at 61 and 10
  // long, 61 to 70 hit the thumb and 71 is already pageDown.
  int along = (bar == SB_VERT ? p.y : p.x) - l.start;
  if (along < l.arrow) return ScrollPart::lineUp;
  if (along >= l.length - l.arrow) return ScrollPart::lineDown;
  // Without a thumb the shaft has no page parts, so a press there does nothing.
  if (l.thumbLength == 0) return ScrollPart::none;
  if (along < l.thumbStart) return ScrollPart::pageUp;
  if (along < l.thumbStart + l.thumbLength) return ScrollPart::thumb;
  return ScrollPart::pageDown;
}

int positionForThumb(const BandLayout& l, const ScrollBarValues& v, int thumbStart) {
  // The pixels the thumb can travel. This reverses bandLayout, so both must use the same arrow and
  // thumb lengths.
  int free = l.length - 2 * l.arrow - l.thumbLength;
  long long range = static_cast<long long>(topPosition(v)) - v.min;
  if (free <= 0 || range <= 0) return v.min;
  // A mouse dragged beyond either end holds the thumb at that end.
  long long offset = std::clamp(thumbStart - l.arrow, 0, free);
  // Adding half of free rounds to the nearest position: offset 46 with 90 free pixels and a range
  // of 9 gives (414 + 45) / 90 = 5, where plain division would give 4.
  return static_cast<int>(v.min + (offset * range + free / 2) / free);
}

LRESULT scrollBarHit(HWND hwnd, POINT inWindow) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    // Where a band lies does not depend on its values, so empty ones are enough here.
    BandLayout l = bandLayout(hwnd, bar, ScrollBarValues{}, 0);
    if (l.present && inWindow.x >= l.band.left && inWindow.x < l.band.right &&
        inWindow.y >= l.band.top && inWindow.y < l.band.bottom) {
      return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
  }
  return HTNOWHERE;
}

namespace {

QRect bandRect(const BandLayout& l, QPoint origin) {
  if (!l.present) return {};
  return QRect(l.band.left, l.band.top, l.band.right - l.band.left, l.band.bottom - l.band.top)
      .translated(origin);
}

// Paints the chosen bands (and the corner between two bands with either)
// into the top-level image; only what was painted is marked changed.
void paintBars(HWND hwnd, bool vertical, bool horizontal) {
  Geometry g = geometry(hwnd);
  if (!g.valid || !(g.style & (WS_VSCROLL | WS_HSCROLL)) || !reallyVisible(hwnd)) return;
  HWND top = topLevelOf(hwnd);
  QPoint origin(0, 0);
  QRect clip(0, 0, g.rect.right - g.rect.left, g.rect.bottom - g.rect.top);
  // A top-level window fills its image from the corner; a child is placed by its parent's client
  // origin and cut to the parent's client area.
  if (g.child) {
    POINT parentOrigin = clientOriginInTop(g.parent);
    SIZE parentSize = clientSize(g.parent);
    origin = QPoint(parentOrigin.x + g.rect.left, parentOrigin.y + g.rect.top);
    clip = clip.translated(origin) &
           QRect(parentOrigin.x, parentOrigin.y, parentSize.cx, parentSize.cy);
  }
  if (clip.isEmpty()) return;
  auto image = imageOf(top);
  if (!image) return;
  QRegion painted;
  {
    QPainter painter(image.get());
    painter.setClipRect(clip);
    if (vertical) {
      paintBand(painter, hwnd, SB_VERT, origin);
      // Empty values give the same band as the real ones, since just the rectangle is needed.
      painted += bandRect(bandLayout(hwnd, SB_VERT, ScrollBarValues{}, 0), origin);
    }
    if (horizontal) {
      paintBand(painter, hwnd, SB_HORZ, origin);
      painted += bandRect(bandLayout(hwnd, SB_HORZ, ScrollBarValues{}, 0), origin);
    }
    if ((g.style & WS_VSCROLL) && (g.style & WS_HSCROLL)) {
      // The corner starts where the client area ends: a window 200 wide with a right inset of 16
      // has it at x = 184.
      LONG right = g.rect.right - g.rect.left - g.insets.right;
      LONG bottom = g.rect.bottom - g.rect.top - g.insets.bottom;
      QRect corner = QRect(right, bottom, kBand, kBand).translated(origin);
      painter.fillRect(corner, systemColour(COLOR_3DFACE));
      painted += corner;
    }
  }
  // What the clip kept from being drawn is not reported as changed.
  QRect changed = painted.boundingRect() & clip;
  if (!changed.isEmpty()) imageChanged(top, changed);
}

}  // namespace

void paintScrollBars(HWND hwnd) { paintBars(hwnd, true, true); }

}  // namespace qor::platform::display

using namespace qor::platform;
using namespace qor::platform::display;

// Stores the fields named in fMask, then shows, hides or redraws the bar as needed. The result is
// the position after clamping, which may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!IsWindow(hwnd) || info == nullptr || !validBar(bar)) return 0;
  bool canScroll = false;
  int position = 0;
  ScrollBarValues before;
  ScrollBarValues after;
  {
    std::lock_guard lock(table().mutex);
    ScrollBarValues& v = table().bars[hwnd].bar[bar];
    before = v;
    if (info->fMask & SIF_RANGE) {
      v.min = info->nMin;
      v.max = info->nMax;
    }
    // Capped first because a larger UINT would turn negative in the cast; clampValues then fits
    // the page to the range.
    if (info->fMask & SIF_PAGE) v.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    if (info->fMask & SIF_POS) v.pos = info->nPos;
    // Runs after all fields are in, so a new position is measured against the new range and page,
    // not the old ones.
    clampValues(v);
    canScroll = scrollable(v);
    if ((info->fMask & SIF_DISABLENOSCROLL) && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
      v.disabled = canScroll ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    }
    position = v.pos;
    // A change made without redraw is remembered, and the next call with redraw draws the bar even
    // if that call changes nothing.
    if (!redraw && !sameValues(before, v)) v.owed = true;
    if (redraw) v.owed = false;
    after = v;
  }
  bool changed = false;
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    if (info->fMask & SIF_DISABLENOSCROLL) {
      // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays visible, greyed; otherwise it
      // is hidden and the client area grows.
      changed = showBars(hwnd, styleFlag(bar), true);
    } else {
      changed = showBars(hwnd, styleFlag(bar), canScroll);
    }
  }
  // Reads the old copy, as v.owed is already cleared. When the style changed, frameChanged has
  // invalidated the whole window, and that paint draws the bars.
  if (redraw && !changed && before.owed) {
    redrawBar(hwnd, bar);
  } else if (redraw && !changed && !sameValues(before, after)) {
    // Only a bar that looks different is drawn again: a position that moves
    // the thumb by less than a pixel costs nothing.
    BandLayout was = bandLayout(hwnd, bar, before, before.tracking ? before.trackPos : before.pos);
    BandLayout is = bandLayout(hwnd, bar, after, after.tracking ? after.trackPos : after.pos);
    // With positions 0 to 9999, a page of 100 and a shaft of 100, the thumb is 8 long and has 92
    // free pixels: positions 0 and 100 both give offset 0, so nothing is drawn.
    if (was.present != is.present || lookOf(before, was) != lookOf(after, is)) redrawBar(hwnd, bar);
  }
  return position;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!IsWindow(hwnd) || info == nullptr || !validBar(bar)) return FALSE;
  ScrollBarValues v = scrollBarValues(hwnd, bar);
  if (info->fMask & SIF_RANGE) {
    info->nMin = v.min;
    info->nMax = v.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(v.page);
  if (info->fMask & SIF_POS) info->nPos = v.pos;
  // Gives the full position during a drag, whereas the scroll messages carry just 16 bits of it.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = v.tracking ? v.trackPos : v.pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw) {
  if (!IsWindow(hwnd) || !validBar(bar)) return 0;
  // Read before the change, since callers expect the old position and SetScrollInfo returns the
  // new one.
  int previous = GetScrollPos(hwnd, bar);
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (!IsWindow(hwnd) || !validBar(bar)) return 0;
  return scrollBarValues(hwnd, bar).pos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL redraw) {
  if (!IsWindow(hwnd) || !validBar(bar)) return FALSE;
  // Page and position are kept but clamped to the new range. A range with nothing to scroll also
  // hides the bar.
  SCROLLINFO info{sizeof info, SIF_RANGE, minimum, maximum, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minimum, LPINT maximum) {
  if (!IsWindow(hwnd) || !validBar(bar)) return FALSE;
  ScrollBarValues v = scrollBarValues(hwnd, bar);
  if (minimum) *minimum = v.min;
  if (maximum) *maximum = v.max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  // An unknown bar gives no flags and so fails below. A bar already in the wanted state still
  // returns TRUE.
  DWORD flags = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : validBar(bar) ? styleFlag(bar) : 0;
  if (flags == 0) return FALSE;
  showBars(hwnd, flags, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  bool changed = false;
  {
    std::lock_guard lock(table().mutex);
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
      ScrollBarValues& v = table().bars[hwnd].bar[b];
      UINT wanted = arrows & ESB_DISABLE_BOTH;
      // Gathers over both bars, so with SB_BOTH a change in either one counts.
      changed = changed || v.disabled != wanted;
      v.disabled = wanted;
    }
  }
  // After the lock is released, because painting reads the values under the same mutex.
  if (changed) redrawBars(hwnd);
  return changed ? TRUE : FALSE;
}
