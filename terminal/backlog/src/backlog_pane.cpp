// The backlog pane's window: creation, show and hide, the scrolls, size
// changes and the scroll bar, painting with its marks, the loader's
// notices and the save at the end.
#include "terminal/backlog_pane.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

#include "shell/error_box.h"
#include "shell/font_metrics.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/window_settings.h"
#include "terminal/backlog_drag_bar.h"
#include "terminal/backlog_file.h"
#include "terminal/backlog_window.h"
#include "win/gdi_polyline.h"
#include "resource_ids.h"

namespace {

constexpr char kFallbackClassName[] = "QorBacklogPane";
constexpr UINT kClassNameId = IDS_BACKLOG_PANE_CLASS;
constexpr UINT kTitleId = IDS_BACKLOG_PANE_TITLE;
int registeredClass = 0;

// Private notices posted from the loader's thread.
constexpr UINT kLinesDroppedNotice = WM_USER + 0x220;
constexpr UINT kLoadProgressNotice = WM_USER + 0x221;
// Posted to itself: the scroll bar follows lines that fell out.
constexpr UINT kScrollBarNotice = WM_USER + 0x222;
// From the loader's thread: a chosen file could not be read (wParam its
// errno).
constexpr UINT kLoadFailedNotice = WM_USER + 0x223;

// Palette entries of the backlog colours.
constexpr int kBackground = 10;
constexpr int kText = 11;
constexpr int kLineEnd = 13;
constexpr int kTabMark = 14;

RECT terminalRectOf(HWND terminal) {
  RECT rect{0, 0, 0, 0};
  SendMessage(terminal, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&rect));
  return rect;
}

}  // namespace

BacklogPaneWindow::BacklogPaneWindow(int session, const TEXTMETRIC* viewMetrics,
                                     std::function<BacklogScroll::Cursor()> cursor)
    : session_(session),
      viewMetrics_(viewMetrics),
      ring_(ownRing_),
      scroll_(ring_, std::move(cursor)),
      loader_(ring_),
      guiThread_(GetCurrentThreadId()) {
  palette_ = createViewPalette(nullptr);
}

BacklogPaneWindow::BacklogPaneWindow(BacklogPaneWindow* pane)
    : session_(pane->session_),
      viewMetrics_(&bgFontMetrics),
      ring_(pane->ring_),
      scroll_(ring_, nullptr),
      loader_(ring_),
      guiThread_(GetCurrentThreadId()),
      owner_(pane->owner_),
      detached_(true),
      head_(pane),
      searchText_(pane->searchText_) {
  palette_ = createViewPalette(nullptr);
}

BacklogPaneWindow::~BacklogPaneWindow() {
  *alive_ = false;
  if (palette_ != nullptr) DeleteObject(palette_);
}

BacklogPaneWindow* BacklogPaneWindow::createBacklogPane(
    HWND terminal, int session, const TEXTMETRIC* viewMetrics,
    std::function<BacklogScroll::Cursor()> cursor, char* searchText) {
  if (terminal == nullptr || viewMetrics == nullptr) return nullptr;
  if (session < 1 || session > kSessionCount) return nullptr;
  auto* pane = new (std::nothrow) BacklogPaneWindow(session, viewMetrics, std::move(cursor));
  if (pane == nullptr) return nullptr;
  BacklogRingSettings ring;
  ring.lineWidth = Settings.View.Width;
  ring.units = Settings.Buffers.BackLog;
  ring.tab = Settings.Backlog.Tab;
  if (!pane->ring_.allocate(ring)) {
    delete pane;
    return nullptr;
  }
  pane->ring_.setRecording(true);
  pane->ring_.setListener(pane);
  pane->owner_ = terminal;
  if (searchText != nullptr) pane->searchText_ = searchText;
  char className[128];
  char title[80];
  if (loadText(kClassNameId, className, sizeof className) == 0) {
    lstrcpyn(className, kFallbackClassName, sizeof className);
  }
  if (loadText(kTitleId, title, sizeof title) == 0) title[0] = '\0';
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  pane->handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(IDA_BACKLOG_KEYS));
  WNDCLASS known;
  if (GetClassInfo(ownInstance(), className, &known) == 0) registeredClass = 0;
  // The remembered height when it fits the area, else as many lines as fit
  // above one screen line; never below one line.
  const RECT area = terminalRectOf(terminal);
  const int lh = pane->lineHeight();
  const int fontHeight = static_cast<int>(viewMetrics->tmHeight);
  const int limit = ((area.bottom - fontHeight) / lh) * lh;
  const WindowRect& remembered = Settings.WindowPosition.RectBacklog[session - 1];
  int height = limit;
  if (rememberedPlace(remembered) && remembered.height < limit) height = remembered.height;
  pane->x = area.left;
  pane->y = area.top;
  pane->width = area.right;
  pane->height = std::max(height, lh);
  // A failed creation has deleted the object (WM_NCDESTROY).
  if (pane->create(&registeredClass, className, IDC_IBEAM, nullptr, title,
                   WS_CHILD | WS_CLIPSIBLINGS, 0, terminal, BACKLOG_PANE_ID) == nullptr) {
    return nullptr;
  }
  char path[kPathValueBytes * 2];
  char name[kPathValueBytes];
  expandFileNameTemplate(name, Settings.FileName.BackLog, session);
  lstrcpyn(path, Settings.Directory.BackLog, sizeof path);
  appendBackslash(path, sizeof path);
  lstrcat(path, name);
  pane->backlogPath_ = path;
  HWND hwnd = pane->window();
  pane->loader_.setProgress([hwnd] { PostMessage(hwnd, kLoadProgressNotice, 0, 0); });
  pane->loader_.start(pane->backlogPath_);
  pane->dragBar_ = BacklogDragBar::createDragBar(hwnd, terminal, lh + 1);
  return pane;
}

int BacklogPaneWindow::lineHeight() const {
  return std::max(1, static_cast<int>(viewMetrics_->tmHeight) + lineSpace());
}

int BacklogPaneWindow::cellWidth() const {
  return std::max(1, static_cast<int>(viewMetrics_->tmAveCharWidth));
}

RECT BacklogPaneWindow::terminalRect() const { return terminalRectOf(owner_); }

int BacklogPaneWindow::edgeSpace() const {
  return detached_ ? Settings.Backlog.EdgeSpace : Settings.View.EdgeSpace;
}

int BacklogPaneWindow::lineSpace() const {
  return detached_ ? Settings.Backlog.Space : Settings.View.Space;
}

const LOGFONT& BacklogPaneWindow::textFont() const {
  return detached_ ? Settings.Fonts.BGFont : Settings.Fonts.ViewFont;
}

int BacklogPaneWindow::onCreated() {
  fitRows();
  return 0;
}

void BacklogPaneWindow::onNcDestroy() {
  VQLWindow::onNcDestroy();
  delete this;
}

void BacklogPaneWindow::fitRows() {
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  const int lh = lineHeight();
  scroll_.setRows(std::max(1, static_cast<int>(client.bottom) / lh),
                  std::max(1, static_cast<int>(client.bottom + lh - 1) / lh));
}

void BacklogPaneWindow::updateScrollBar() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = ring_.lineCount();
  info.nPage = static_cast<UINT>(std::max(1, scroll_.rows()));
  info.nPos = scroll_.top();
  SetScrollInfo(scrollBarOwner(), SB_VERT, &info, TRUE);
}

void BacklogPaneWindow::apply(BacklogMove move) {
  HWND hwnd = window();
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  const int lh = lineHeight();
  switch (move) {
    case BacklogMove::kNone:
      return;
    case BacklogMove::kShown:
      if (!scroll_.shown()) return;
      InvalidateRect(hwnd, nullptr, TRUE);
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
      break;
    case BacklogMove::kLineUp:
      ScrollWindow(hwnd, 0, lh, &client, &client);
      break;
    case BacklogMove::kLineDown: {
      ScrollWindow(hwnd, 0, -lh, &client, &client);
      RECT uncovered = client;
      uncovered.top = (scroll_.rows() - 1) * lh;
      InvalidateRect(hwnd, &uncovered, TRUE);
      break;
    }
    case BacklogMove::kRepaint:
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
  }
  UpdateWindow(hwnd);
  updateScrollBar();
}

int BacklogPaneWindow::showPane(bool force) {
  const BacklogMove move = scroll_.show(force);
  apply(move);
  return move == BacklogMove::kShown ? 1 : 0;
}

void BacklogPaneWindow::hidePane() {
  // A backlog window stays until it is closed.
  if (detached_) return;
  if (!scroll_.hide()) return;
  // Keys must not go on into a hidden pane.
  endKeyboardMode();
  ShowWindow(window(), SW_HIDE);
  if (enlarged_) {
    // Back to the size it had before keyboard selection stretched it.
    enlarged_ = false;
    const RECT area = terminalRect();
    SetWindowPos(window(), nullptr, area.left, area.top, savedPaneSize_.right,
                 savedPaneSize_.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    fitRows();
  }
}

// The TAB width of the settings, changed or not, for the lines that come
// next: only while no load writes the ring.
void BacklogPaneWindow::followTabWidth() {
  if (ring_.tab() != Settings.Backlog.Tab) ring_.setTab(Settings.Backlog.Tab);
}

void BacklogPaneWindow::putBytes(const BYTE* bytes, int count) {
  if (count <= 0) return;
  // Received bytes wait for a load to end: the loader is the ring's only
  // writer while it runs.
  if (loader_.running()) loader_.finish();
  followTabWidth();
  ring_.put(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
}

int BacklogPaneWindow::scrollLineUp() {
  if (showPane(true)) return 1;
  const BacklogMove move = scroll_.lineUp();
  apply(move);
  return move == BacklogMove::kNone ? 0 : 1;
}

int BacklogPaneWindow::scrollLineDown() {
  if (showPane(false)) return 1;
  const BacklogMove move = scroll_.lineDown();
  apply(move);
  return move == BacklogMove::kNone ? 0 : 1;
}

void BacklogPaneWindow::scrollPageUp() {
  if (showPane(true)) return;
  apply(scroll_.pageUp());
}

void BacklogPaneWindow::scrollPageDown() {
  if (showPane(true)) return;
  apply(scroll_.pageDown());
}

int BacklogPaneWindow::scrollToTop() {
  if (!scroll_.shown()) return 0;
  apply(scroll_.toTop());
  return 1;
}

int BacklogPaneWindow::scrollToBottom() {
  if (!scroll_.shown() || ring_.lineCount() == 0) return 0;
  apply(scroll_.toBottom());
  return 1;
}

void BacklogPaneWindow::scrollToLine(int index) {
  if (showPane(true)) return;
  apply(scroll_.toLine(index));
}

void BacklogPaneWindow::growPane() {
  RECT area = terminalRect();
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  const int lh = lineHeight();
  const int limit = static_cast<int>(area.bottom - area.top) -
                    (Settings.View.Space + static_cast<int>(viewMetrics_->tmHeight));
  const int h = client.bottom;
  if (h >= limit || h + lh >= limit) return;
  SetWindowPos(window(), nullptr, 0, 0, client.right, h + lh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  fitRows();
  RECT strip = client;
  strip.bottom = h + lh;
  strip.top = std::max(0, h - static_cast<int>(viewMetrics_->tmHeight) - 2 * Settings.View.Space);
  InvalidateRect(window(), &strip, TRUE);
  UpdateWindow(window());
  if (scroll_.shown()) updateScrollBar();
}

void BacklogPaneWindow::shrinkPane() {
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  const int lh = lineHeight();
  if (client.bottom - lh < lh) return;
  SetWindowPos(window(), nullptr, 0, 0, client.right, client.bottom - lh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  fitRows();
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
  if (scroll_.shown()) updateScrollBar();
}

void BacklogPaneWindow::relayoutPane() {
  const RECT area = terminalRect();
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  const int lh = lineHeight();
  const int fontHeight = static_cast<int>(viewMetrics_->tmHeight);
  const int limit = (static_cast<int>(area.bottom) / lh) * lh - fontHeight;
  int h = client.bottom;
  if (h >= limit) h = ((limit - fontHeight) / lh) * lh;
  if (enlarged_) h = limit - static_cast<int>(area.top);
  h = std::max(h, lh);
  MoveWindow(window(), area.left, area.top, area.right, h, TRUE);
  fitRows();
  if (scroll_.shown()) updateScrollBar();
}

void BacklogPaneWindow::applyViewSpacing() {
  relayoutPane();
  fitDragBar();
  InvalidateRect(window(), nullptr, TRUE);
}

void BacklogPaneWindow::refreshBacklogPalette() {
  palette_ = createViewPalette(palette_);
  InvalidateRect(window(), nullptr, TRUE);
}

void BacklogPaneWindow::freezePaneSize() {
  GetWindowRect(window(), &frozenRect_);
  sizeFrozen_ = true;
}

void BacklogPaneWindow::restorePaneSize() {
  if (!sizeFrozen_) return;
  SetWindowPos(window(), nullptr, 0, 0, frozenRect_.right - frozenRect_.left,
               frozenRect_.bottom - frozenRect_.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  sizeFrozen_ = false;
  fitRows();
}

// A chosen file that cannot be read says where and why.  What is not a
// regular file (a pipe, a device, a folder) is refused unopened: opening
// a pipe for reading waits for a writer.  The loader reports a file it
// could not open or read.
void BacklogPaneWindow::reloadBacklog(LPCSTR path) {
  if (path == nullptr || path[0] == '\0') return;
  const DWORD attributes = GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    showFileErrorBox(IDS_CANNOT_READ_FILE, path, GetLastError());
    return;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    SetLastError(ERROR_BAD_FILE_TYPE);
    showFileErrorBox(IDS_CANNOT_READ_FILE, path, ERROR_BAD_FILE_TYPE);
    return;
  }
  loadedPath_ = path;
  loader_.finish();
  followTabWidth();
  HWND hwnd = window();
  loader_.start(path, [hwnd](int error) {
    PostMessage(hwnd, kLoadFailedNotice, static_cast<WPARAM>(error), 0);
  });
}

void BacklogPaneWindow::onLinesDropped(int count) {
  if (GetCurrentThreadId() == guiThread_) {
    linesDropped(count);
    return;
  }
  // The loader drops a line with every line it adds past the ring's size:
  // the window takes them all at its notice.
  droppedPending_.fetch_add(count);
  if (!droppedPosted_.exchange(true) && !PostMessage(window(), kLinesDroppedNotice, 0, 0)) {
    droppedPosted_ = false;
  }
}

void BacklogPaneWindow::onLineAdded() {}

void BacklogPaneWindow::linesDropped(int count) {
  windowsLinesDropped(count);
  shiftSelection(count);
  const BacklogMove move = scroll_.linesDropped(count);
  if (!scroll_.shown()) return;
  // Received text drops a line with every line it adds: the shown pane is
  // painted and its scroll bar set when the receive pump gives way to the
  // message loop, once for all the lines dropped until then.
  if (move == BacklogMove::kRepaint) InvalidateRect(window(), nullptr, TRUE);
  if (!scrollBarPosted_) {
    scrollBarPosted_ = PostMessage(window(), kScrollBarNotice, 0, 0) != 0;
    if (!scrollBarPosted_) updateScrollBar();
  }
}

int BacklogPaneWindow::onWindowPosChanged() {
  fitRows();
  fitDragBar();
  if (enlarged_ || sizeFrozen_ || session_ < 1 || session_ > kSessionCount) return 0;
  rememberRect(Settings.WindowPosition.RectBacklog[session_ - 1]);
  return 0;
}

LRESULT BacklogPaneWindow::onCommand(WPARAM /*wParam*/, WPARAM id, UINT /*code*/,
                                     HWND /*control*/) {
  // Keys come from the accelerator table with 1 in the high word.
  const UINT command = LOWORD(id);
  switch (command) {
    case CMD_FOCUS_GAINED:
      SetFocus(window());
      break;
    default:
      if (!selectionKey(command)) runSelectionCommand(command, 0);
      break;
  }
  return 0;
}

LRESULT BacklogPaneWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT result = selectionMessage(message, wParam, lParam, &handled);
  if (handled) return result;
  switch (message) {
    case kLinesDroppedNotice: {
      droppedPosted_ = false;
      const int count = droppedPending_.exchange(0);
      if (count > 0) linesDropped(count);
      return 0;
    }
    case kLoadProgressNotice:
      if (scroll_.shown()) updateScrollBar();
      for (BacklogPaneWindow* view : windows_) view->updateScrollBar();
      return 0;
    case kScrollBarNotice:
      scrollBarPosted_ = false;
      if (scroll_.shown()) updateScrollBar();
      return 0;
    case kLoadFailedNotice: {
      const std::string reason =
          std::error_code(static_cast<int>(wParam), std::generic_category()).message();
      showFileErrorBoxWithReason(IDS_CANNOT_READ_FILE, loadedPath_.c_str(), reason.c_str());
      return 0;
    }
    case WM_DESTROY:
      // The backlog windows close with the pane; the save holds in every
      // mode; a load still running ends first.
      closeBacklogWindows();
      loader_.finish();
      saveBacklog();
      break;
    case WM_PALETTECHANGED:
      if (reinterpret_cast<HWND>(wParam) != window()) refreshBacklogPalette();
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

// The backlog file's folder is made when there is something to keep; a
// save that fails says where and why.
void BacklogPaneWindow::saveBacklog() {
  if (Settings.Backlog.Save <= 0 || ring_.lineCount() == 0) return;
  if (!ensureFolderOf(backlogPath_.c_str())) {
    showFileErrorBox(IDS_CANNOT_WRITE_FILE, backlogPath_.c_str(), GetLastError());
    return;
  }
  if (saveBacklogFile(backlogPath_, ring_, Settings.Backlog.Save) == BacklogSaveResult::kFailed) {
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    showFileErrorBoxWithReason(IDS_CANNOT_WRITE_FILE, backlogPath_.c_str(), reason.c_str());
  }
}

int BacklogPaneWindow::onEraseBackground(HDC dc) {
  HPALETTE previous = SelectPalette(dc, palette_, TRUE);
  RealizePalette(dc);
  RECT area;
  GetClientRect(window(), &area);
  RECT clip;
  if (GetClipBox(dc, &clip) != 0) IntersectRect(&area, &area, &clip);
  const COLORREF background = SetBkColor(dc, PALETTEINDEX(kBackground));
  ExtTextOut(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
  SetBkColor(dc, background);
  SelectPalette(dc, previous, TRUE);
  return 1;
}

void BacklogPaneWindow::onPaint(HDC dc) {
  HPALETTE previousPalette = SelectPalette(dc, palette_, TRUE);
  RealizePalette(dc);
  const int previousMode = SetMapMode(dc, MM_TEXT);
  const int previousBkMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousText = SetTextColor(dc, PALETTEINDEX(kText));
  HFONT viewFont = CreateFontIndirect(&textFont());
  HGDIOBJ previousFont = SelectObject(dc, viewFont);
  std::vector<int> advances(static_cast<size_t>(ring_.lineWidth()) + 2, cellWidth());
  const int lh = lineHeight();
  TextLines lines;
  MarkStrokes tabs, ends;
  {
    // A load may add lines meanwhile; the lines shown stay whole.
    std::lock_guard<std::mutex> hold(ring_.commitLock());
    const int count = ring_.lineCount();
    int last = scroll_.top();
    for (int index = scroll_.top(); index < count; ++index) {
      const int y = (index - scroll_.top()) * lh;
      if (y >= paintRect.bottom) break;
      last = index + 1;
      if (y + lh > paintRect.top) paintLine(y, ring_.line(index), advances, &lines, &tabs, &ends);
    }
    // The text of all lines in one call, their marks over it, then the
    // selection over them.
    for (size_t n = 0; n < lines.items.size(); ++n) lines.items[n].lpstr = lines.texts[n].data();
    if (!lines.items.empty()) {
      PolyTextOut(dc, lines.items.data(), static_cast<int>(lines.items.size()));
    }
    drawMarks(dc, tabs, kTabMark);
    drawMarks(dc, ends, kLineEnd);
    for (int index = scroll_.top(); index < last; ++index) {
      const int y = (index - scroll_.top()) * lh;
      if (y + lh > paintRect.top) paintSelection(dc, index, y);
    }
  }
  SelectObject(dc, previousFont);
  DeleteObject(viewFont);
  SetTextColor(dc, previousText);
  SetBkMode(dc, previousBkMode);
  SetMapMode(dc, previousMode);
  SelectPalette(dc, previousPalette, TRUE);
}

void BacklogPaneWindow::drawMarks(HDC dc, const MarkStrokes& marks, int colour) {
  if (marks.counts.empty()) return;
  HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  PolyPolyline(dc, marks.points.data(), marks.counts.data(),
               static_cast<DWORD>(marks.counts.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The line's text kept for drawing with the other lines', each TAB byte
// drawn as a blank; each TAB's mark is a right arrow, the line end's a
// return arrow, both a quarter of the font's height lower than the text,
// kept for drawing with the marks of the other lines.
void BacklogPaneWindow::paintLine(int y, std::string_view text, std::vector<int>& advances,
                                  TextLines* lines, MarkStrokes* tabs, MarkStrokes* ends) {
  const int edge = edgeSpace();
  const int cw = cellWidth();
  const int fh = std::max(1, static_cast<int>(viewMetrics_->tmHeight));
  const size_t length = std::min(text.size(), advances.size());
  std::string shown(text.substr(0, length));
  const int middle = y + fh / 2 + fh / 4;
  for (size_t k = 0; k < length; ++k) {
    if (shown[k] != '\t') continue;
    shown[k] = ' ';
    const int left = edge + static_cast<int>(k) * cw + 1;
    const int right = edge + (static_cast<int>(k) + 1) * cw - 1;
    const int tip = std::max(1, (right - left) / 2);
    // The head's upper barb, its lower one, back to the tip, the shaft.
    tabs->points.insert(tabs->points.end(), {{right - tip, middle - tip},
                                             {right, middle},
                                             {right - tip, middle + tip},
                                             {right, middle},
                                             {left, middle}});
    tabs->counts.push_back(5);
  }
  if (length > 0) {
    // The text's bytes are pointed to once all lines are laid out.
    lines->texts.push_back(std::move(shown));
    lines->items.push_back(POLYTEXT{edge, y, static_cast<UINT>(length), nullptr, ETO_CLIPPED,
                                    paintRect, advances.data()});
  }
  const int left = edge + static_cast<int>(text.size()) * cw + 1;
  const int right = edge + (static_cast<int>(text.size()) + 1) * cw - 1;
  const int tip = std::max(1, (right - left) / 2);
  // Down the riser, along to the tip, its upper barb and back, the lower.
  ends->points.insert(ends->points.end(), {{right, middle - fh / 3},
                                           {right, middle},
                                           {left, middle},
                                           {left + tip, middle - tip},
                                           {left, middle},
                                           {left + tip, middle + tip}});
  ends->counts.push_back(6);
}
