// The backlog pane's drag bar: its place and paint, and the drag that sets
// the pane's height.  The tracking bar is drawn by inverting it in every
// visible window under it (the terminal window and its children), so a
// second inversion takes it away again.
#include "terminal/backlog_drag_bar.h"

#include <algorithm>
#include <new>

#include "shell/resource.h"
#include "shell/settings.h"
#include "resource_ids.h"

namespace {

constexpr char kFallbackClassName[] = "QorBacklogDragBar";
int registeredClass = 0;

// Inverts rect (client coordinates of hwnd) in hwnd and in each visible
// child under it, each pixel in the window that shows it.
void invertAcross(HWND hwnd, const RECT& rect) {
  if (IsRectEmpty(&rect)) return;
  if (HDC dc = GetDC(hwnd)) {
    InvertRect(dc, &rect);
    ReleaseDC(hwnd, dc);
  }
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    MapWindowPoints(hwnd, child, corners, 2);
    RECT client{0, 0, 0, 0};
    GetClientRect(child, &client);
    RECT inChild{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    RECT part{0, 0, 0, 0};
    if (IntersectRect(&part, &inChild, &client)) invertAcross(child, part);
  }
}

}  // namespace

int BacklogDragBar::barHeight() {
  const int h = Settings.Backlog.BarHeight;
  if (h == -1) return std::max(0, GetSystemMetrics(SM_CYFRAME));
  return std::max(0, h);
}

BacklogDragBar* BacklogDragBar::createDragBar(HWND pane, HWND terminal, int minHeight) {
  if (pane == nullptr) return nullptr;
  auto* bar = new (std::nothrow) BacklogDragBar(pane, terminal, minHeight);
  if (bar == nullptr) return nullptr;
  char className[128];
  char title[80];
  if (loadText(IDS_DRAG_BAR_CLASS, className, sizeof className) == 0) {
    lstrcpyn(className, kFallbackClassName, sizeof className);
  }
  if (loadText(IDS_DRAG_BAR_TITLE, title, sizeof title) == 0) title[0] = '\0';
  WNDCLASS known;
  if (GetClassInfo(ownInstance(), className, &known) == 0) registeredClass = 0;
  const RECT place = bar->placeIn(pane);
  bar->x = place.left;
  bar->y = place.top;
  bar->width = place.right - place.left;
  bar->height = place.bottom - place.top;
  // A failed creation has deleted the object (WM_NCDESTROY).
  if (bar->create(&registeredClass, className, IDC_SIZENS, nullptr, title,
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, pane,
                  BACKLOG_DRAG_BAR_ID) == nullptr) {
    return nullptr;
  }
  ShowWindow(bar->window(), SW_SHOW);
  UpdateWindow(bar->window());
  return bar;
}

void BacklogDragBar::onNcDestroy() {
  VQLWindow::onNcDestroy();
  delete this;
}

RECT BacklogDragBar::placeIn(HWND pane) const {
  RECT client{0, 0, 0, 0};
  GetClientRect(pane, &client);
  const int h = barHeight();
  const int top = std::max(0, static_cast<int>(client.bottom) - h);
  return RECT{0, top, client.right, top + h};
}

void BacklogDragBar::fit() {
  const RECT place = placeIn(pane_);
  SetWindowPos(window(), nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void BacklogDragBar::onPaint(HDC dc) {
  HBRUSH brush = CreateSolidBrush(Settings.Color.BackLogBar);
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}

int BacklogDragBar::terminalY(LPARAM lParam) const {
  POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  MapWindowPoints(window(), terminal_, &p, 1);
  return p.y;
}

// Within the terminal area, minHeight below its top; the pane never
// reaches below the area's bottom.
int BacklogDragBar::limitY(int y) const {
  const int low = static_cast<int>(area_.top) + minHeight_;
  const int high = std::max(low, static_cast<int>(area_.bottom) - barHeight());
  return std::clamp(y, low, high);
}

void BacklogDragBar::invertTrack() { invertAcross(terminal_, track_); }

void BacklogDragBar::begin(int y) {
  SetCapture(window());
  SendMessage(terminal_, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area_));
  // The cursor is kept in the area, minHeight below its top.
  POINT corners[2] = {{area_.left, area_.top + minHeight_}, {area_.right, area_.bottom}};
  MapWindowPoints(terminal_, nullptr, corners, 2);
  const RECT confine{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  ClipCursor(&confine);
  const int top = limitY(y);
  track_ = RECT{area_.left, top, area_.right, top + barHeight()};
  tracking_ = true;
  invertTrack();
}

void BacklogDragBar::follow(int y) {
  const int top = limitY(y);
  if (top == track_.top) return;
  invertTrack();
  track_.top = top;
  track_.bottom = top + barHeight();
  invertTrack();
}

void BacklogDragBar::end(bool apply) {
  if (!tracking_) return;
  tracking_ = false;
  invertTrack();
  ClipCursor(nullptr);
  if (GetCapture() == window()) ReleaseCapture();
  if (!apply) return;
  const int h = static_cast<int>(track_.bottom - area_.top);
  SendMessage(pane_, WM_COMMAND, CMD_BACKLOG_HEIGHT, h);
  MoveWindow(pane_, 0, area_.top, area_.right, h, TRUE);
}

LRESULT BacklogDragBar::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!tracking_) begin(terminalY(lParam));
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_) follow(terminalY(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (tracking_) {
        follow(terminalY(lParam));
        end(true);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Taken away mid-drag: the tracking bar goes, the pane stays.
      if (tracking_ && reinterpret_cast<HWND>(lParam) != window()) end(false);
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}
