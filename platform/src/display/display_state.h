// The display's own state of each window (internal): update regions,
// show state, and the image of each top-level window with the toolkit
// surface that shows it.
//
// Lock order: windowMutex() is never taken while displayMutex() is held
// (window geometry is read first, then the display state); procedures are
// never called with either held.
#pragma once

#include <QImage>
#include <QRegion>

#include <memory>
#include <mutex>

#include "win.h"

namespace qor::platform {
struct Window;
}

namespace qor::platform::display {

class Surface;

struct WindowState {
  QRegion update;      // client coordinates
  bool erase = false;  // WM_ERASEBKGND still due
  bool minimized = false;
  bool maximized = false;
  RECT normal{};  // rectangle to restore to
  bool normalValid = false;
  // Top-level windows only.
  std::shared_ptr<QImage> image;  // the client area's pixels
  Surface* surface = nullptr;     // owned by the toolkit thread
  HWND lastActivePopup = nullptr;
  HDC ownDC = nullptr;  // CS_OWNDC
  // A box modal to every window of its task: the window manager keeps it
  // above all of them (display_surfaces.cpp).
  bool taskModal = false;
};

std::mutex& displayMutex();
// The state of a window, made on first use; null for a handle that is not
// a window.  The caller holds displayMutex().
WindowState* stateLocked(HWND hwnd);
// Forgets a window (it is destroyed).
void forget(HWND hwnd);

// Makes sure the layer's hooks are in place and the calling thread takes
// painting from the display (cheap after the first call per thread).
void ensureHooks();
// Makes sure the toolkit runs (the application object exists); false when
// there is no display to be had.  Only the first thread that asks becomes
// the toolkit's thread.
bool ensureToolkit();
bool isToolkitThread();
bool toolkitRunning();
// Sends WM_ACTIVATEAPP to the top-level windows when the application loses
// or regains the activation (called once the toolkit runs).
void watchApplicationState();

// ---- Geometry (read from the window table) ------------------------------------------
struct Geometry {
  bool valid = false;
  bool child = false;
  bool visible = false;  // WS_VISIBLE on the window itself
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;
  RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-level)
  RECT insets{};  // client area inside the window rectangle
  DWORD threadId = 0;
  bool defaultPosition = false;  // the window manager places the window
};
Geometry geometry(HWND hwnd);
// The window's place is its own from now on (it was moved, or the window
// manager reported where it put it).
void keepPosition(HWND hwnd);
// Marks a top-level window, before it is shown, as modal to its whole task.
void markTaskModal(HWND hwnd);
// Non-client bands inside a window's rectangle, added to its border: the
// menu bar at the top of a top-level window with a menu
// (display_menubar.cpp) and the window's own scroll bars at the right and
// bottom (display_scrollbars.cpp).  Called with windowMutex() held: they
// must not take it.
RECT menuBarInsetsLocked(const qor::platform::Window& w);
RECT scrollBarInsetsLocked(const qor::platform::Window& w);
// Paints the menu bar band of a top-level window into its image (the band
// is at the top of the window rectangle) (display_menubar.cpp).
void paintMenuBar(HWND top);
// Whether a point of a top-level window (client coordinates, so above the
// client area) lies on its menu bar.
bool inMenuBar(HWND top, POINT client);
// The window's own scroll bars (display_scrollbars.cpp): the non-client
// part under a point of the window rectangle (HTVSCROLL, HTHSCROLL, or
// HTNOWHERE), drawing the bands into the top-level image, and forgetting
// a destroyed window.
LRESULT scrollBarHit(HWND hwnd, POINT inWindow);
void paintScrollBars(HWND hwnd);
void scrollBarsDestroyed(HWND hwnd);
// Runs the mouse on a scroll bar from a press until the button is
// released (display_scrollbar_track.cpp).
void trackScrollBar(HWND hwnd, int bar, POINT screen);
// Client size.
SIZE clientSize(HWND hwnd);
// The top-level window at the root of the parent chain (itself for one).
HWND topLevelOf(HWND hwnd);
// Offset of the client area's origin in its top-level window's image,
// which holds the top-level window's whole window rectangle (its client
// area less any non-client bands).
POINT clientOriginInTop(HWND hwnd);
// Offset of the client area's origin on the screen.
POINT clientOriginOnScreen(HWND hwnd);
// The part of the window's client area that it may draw into, in the
// top-level window's image coordinates: clipped by its ancestors, less
// its visible children and the siblings above it (at every level).
QRegion visibleRegionInTop(HWND hwnd);
// Whether the window and all its ancestors are visible.
bool reallyVisible(HWND hwnd);
// Sets the window rectangle (parent client coordinates).
void setWindowRect(HWND hwnd, const RECT& rect);
// Sets or clears WS_VISIBLE.
void setVisibleStyle(HWND hwnd, bool visible);
// Children, top of the z-order first.
std::vector<HWND> childrenOf(HWND hwnd);
// Moves a window to the top (or bottom) of its siblings' z-order.
void raise(HWND hwnd, bool toBottom);

// The one path through which windows are placed, sized, shown and hidden
// (display_geometry.cpp); `fromToolkit` when the window manager did it.
BOOL placeWindow(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags,
                 bool fromToolkit);
// The deepest visible, enabled window under a point of a top-level
// window's image (its window rectangle).
HWND hitTest(HWND top, POINT point);

// ---- Images and surfaces ---------------------------------------------------------------------
// The image of a top-level window, sized to its window rectangle (made or
// resized on demand; the old pixels are kept).
std::shared_ptr<QImage> imageOf(HWND top);
// Tells the top-level window's surface that pixels changed (image
// coordinates).
void imageChanged(HWND top, const QRect& area);
// Asks the window manager to activate the surface.
void activateSurface(HWND top);
// Creates, shows, hides or moves the surface of a top-level window after
// its state changed (toolkit thread only; elsewhere nothing happens).
void syncSurface(HWND top);
void destroySurface(HWND top);
// A window made visible while it was being created gets its surface when
// its thread next reads its queue.
void deferSurfaceSync(HWND top);
void syncDeferredSurfaces();
// The surface's title follows the window text.
void retitle(HWND top);

// ---- Painting (display_paint.cpp) -----------------------------------------------------------
// Adds to the update region (client coordinates; null: all).
void invalidate(HWND hwnd, const QRegion* region, bool erase);
// The same, and of the visible children under the area, down the tree.
void invalidateTree(HWND hwnd, const QRegion& area, bool erase);
// The part of the parent's client area that the window covered, invalidated
// in the parent and the siblings below (the window moved or was hidden).
void exposeBehind(HWND hwnd, const RECT& oldRect);

}  // namespace qor::platform::display
