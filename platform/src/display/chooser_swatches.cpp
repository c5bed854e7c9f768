// Colour swatch grids and the colour sample of the colour chooser.
#include <algorithm>
#include <vector>

#include "chooser_swatches.h"

namespace qor::platform::choosers {
namespace {

// Implements two window classes, registered by a static object during start-up: a grid of colour
// cells and a plain colour sample. Each grid window owns a Grid on the heap, reached through its
// extra window bytes from WM_NCCREATE to WM_NCDESTROY. The parent sets colours and choice with
// messages; clicks and arrow keys go through choose, which reports back with WM_COMMAND. The
// sample keeps just its colour, in the window's user data.
constexpr int kStateSlot = 0;
constexpr int kMaximumCells = 256;

// A choice of -1 means no cell is chosen. columns must stay at least 1 because the layout divides
// by it.
struct Grid {
  std::vector<COLORREF> colours;
  int columns = 1;
  int choice = -1;
  bool focused = false;
};

Grid* gridOf(HWND hwnd) { return reinterpret_cast<Grid*>(GetWindowLongPtr(hwnd, kStateSlot)); }

int rowsOf(const Grid& g) {
  // Rounds up so a partly filled last row counts: 17 colours in 8 columns give 24 / 8 = 3 rows. An
  // empty grid still has one row, which keeps the division in cellRect valid.
  return std::max<int>(1, (static_cast<int>(g.colours.size()) + g.columns - 1) / g.columns);
}

RECT cellRect(HWND hwnd, const Grid& g, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Whole pixels only: a client 100 wide with 8 columns has cells of 12 and leaves 4 unused at the
  // right.
  int width = client.right / g.columns, height = client.bottom / rowsOf(g);
  int x = (index % g.columns) * width, y = (index / g.columns) * height;
  return {x, y, x + width, y + height};
}

void paintGrid(HWND hwnd, Grid& g) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
  for (int i = 0; i < static_cast<int>(g.colours.size()); ++i) {
    RECT cell = cellRect(hwnd, g, i);
    // The choice is framed on the cell's edge, outside the colour, which is drawn 3 pixels further
    // in and so does not cover it.
    if (i == g.choice) {
      FrameRect(hdc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if (g.focused) {
        RECT inner = cell;
        InflateRect(&inner, -1, -1);
        DrawFocusRect(hdc, &inner);
      }
    }
    InflateRect(&cell, -3, -3);
    // Clears the high byte of the COLORREF, which can mark a palette form, and leaves plain RGB.
    HBRUSH brush = CreateSolidBrush(g.colours[static_cast<size_t>(i)] & 0x00FFFFFF);
    FillRect(hdc, &cell, brush);
    DeleteObject(brush);
    FrameRect(hdc, &cell, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  EndPaint(hwnd, &ps);
}

void choose(HWND hwnd, Grid& g, int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(g.colours.size())) return;
  g.choice = index;
  InvalidateRect(hwnd, nullptr, FALSE);
  if (!notify) return;
  HWND parent = GetParent(hwnd);
  if (parent) {
    // Sent after the choice is stored, so the parent can ask for the new choice or colour while
    // handling it.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), kSwatchChanged),
                reinterpret_cast<LPARAM>(hwnd));
  }
}

void key(HWND hwnd, Grid& g, WPARAM vk) {
  int count = static_cast<int>(g.colours.size());
  if (count == 0) return;
  // Without a choice the keys start from cell 0, so the right arrow picks cell 1. A move past
  // either end stays in place: with 10 cells in 8 columns, down from 3 would reach 11 and is
  // refused.
  int at = g.choice < 0 ? 0 : g.choice;
  switch (vk) {
    case VK_LEFT:
      at = at > 0 ? at - 1 : at;
      break;
    case VK_RIGHT:
      at = at + 1 < count ? at + 1 : at;
      break;
    case VK_UP:
      at = at >= g.columns ? at - g.columns : at;
      break;
    case VK_DOWN:
      at = at + g.columns < count ? at + g.columns : at;
      break;
    default:
      return;
  }
  choose(hwnd, g, at, true);
}

LRESULT CALLBACK gridProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) SetWindowLongPtr(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(new Grid));
  Grid* g = gridOf(hwnd);
  // Messages that arrive before WM_NCCREATE or after the state is deleted get default handling.
  if (!g) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      // The slot is cleared before the delete so that later messages find null, not a dangling
      // pointer.
      SetWindowLongPtr(hwnd, kStateSlot, 0);
      delete g;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
      paintGrid(hwnd, *g);
      return 0;
    case WM_ERASEBKGND:
      // paintGrid fills the whole client area itself, so erasing first would only cause flicker.
      return 1;
    case WM_GETDLGCODE:
      // Without this the dialog manager would use the arrow keys to move the focus between
      // controls.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      g->focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      for (int i = 0; i < static_cast<int>(g->colours.size()); ++i) {
        RECT cell = cellRect(hwnd, *g, i);
        if (PtInRect(&cell, POINT{x, y})) choose(hwnd, *g, i, true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      key(hwnd, *g, wParam);
      return 0;
    case kSwatchSetColours: {
      // The low word holds the columns and the high word the count, capped at 256. A null colour
      // pointer empties the grid.
      int columns = std::max<int>(1, LOWORD(wParam));
      int count = std::min<int>(HIWORD(wParam), kMaximumCells);
      const auto* colours = reinterpret_cast<const COLORREF*>(lParam);
      g->colours.assign(colours, colours + (colours ? count : 0));
      g->columns = columns;
      if (g->choice >= static_cast<int>(g->colours.size())) g->choice = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    // An index past the end clears the choice, and -1 passes through as no choice. The parent is
    // not notified, so it may send this from its own handler.
    case kSwatchSetChoice:
      g->choice =
          static_cast<int>(static_cast<INT_PTR>(wParam)) < static_cast<int>(g->colours.size())
              ? static_cast<int>(static_cast<INT_PTR>(wParam))
              : -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case kSwatchGetChoice:
      return g->choice;
    case kSwatchGetColour:
      // wParam is unsigned, so a negative index also fails the test and gives -1.
      return wParam < g->colours.size() ? static_cast<LRESULT>(g->colours[wParam]) : -1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK sampleProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA)) &
                                      0x00FFFFFF);
      FillRect(hdc, &client, brush);
      DeleteObject(brush);
      FrameRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

struct Registration {
  Registration() {
    WNDCLASS wc{};
    // CS_DBLCLKS turns the second of two quick clicks into WM_LBUTTONDBLCLK, which the grid
    // handles like a first click.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = gridProcedure;
    // Room for the Grid pointer that gridOf reads.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kSwatchClass;
    RegisterClass(&wc);
    WNDCLASS sample{};
    sample.style = CS_GLOBALCLASS;
    sample.lpfnWndProc = sampleProcedure;
    sample.lpszClassName = kSampleClass;
    RegisterClass(&sample);
  }
} registration;

}  // namespace

void setSampleColour(HWND sample, COLORREF colour) {
  SetWindowLongPtr(sample, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  InvalidateRect(sample, nullptr, FALSE);
}

}  // namespace qor::platform::choosers
