// Backlog windows: their creation and place, their messages, keys and
// menu, and the pane's side of them (the list of a session's windows, the
// lines that fell out, spacing and font changes, the close with the pane).
#include "terminal/backlog_window.h"

#include <algorithm>
#include <new>

#include "shell/dialog_support.h"
#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/backlog_drag_bar.h"
#include "resource_ids.h"

namespace {

// Used only when the text resource is missing, that is when loadText returns 0.
constexpr char kFallbackClassName[] = "QorBacklogWindow";
// Takes two integers in this order: the session number, then the slot counted from 1. A text
// loaded in its place must keep the same two.
constexpr char kFallbackTitle[] = "Backlog %d-%d";
constexpr char kSearchBackTitle[] = "後方検索";
constexpr char kSearchForwardTitle[] = "前方検索";
// The terminating zero is included, so a search text has at most 40 bytes. searchText_ must hold
// at least this many, since promptSearch copies back with this bound.
constexpr int kSearchTextBytes = 41;
// One flag for all backlog windows, handed to create() by address.
int registeredClass = 0;

}  // namespace

// ---- The pane's side -----------------------------------------------------------------

void BacklogPaneWindow::openBacklogWindow() { BacklogWindow::createBacklogWindow(head_, this); }

void BacklogPaneWindow::applyBacklogSpacing() {
  for (BacklogPaneWindow* view : windows_) {
    view->fitRows();
    // The whole client area is marked and its background erased, because rows drawn at the old
    // spacing would otherwise show between the new ones.
    InvalidateRect(view->window(), nullptr, TRUE);
    view->updateScrollBar();
  }
}

void BacklogPaneWindow::repaintBacklogWindows() { applyBacklogSpacing(); }

void BacklogPaneWindow::fitDragBar() {
  if (dragBar_ != nullptr) dragBar_->fit();
}

// A window whose top line fell out shows the line that many lines on.
void BacklogPaneWindow::windowsLinesDropped(int count) {
  // Line numbers count from the oldest line kept, so dropping lines renumbers the rest, and each
  // window's selection and top line have to follow.
  for (BacklogPaneWindow* view : windows_) {
    view->shiftSelection(count);
    const int top = view->scroll_.top();
    if (count > top) {
      view->scroll_.place(std::min(count, std::max(0, ring_.lineCount() - 1)));
      view->apply(BacklogMove::kRepaint);
    } else {
      // The same text stays on screen under a smaller number (top 10 less 3 dropped is 7), so only
      // the scroll bar changes.
      view->scroll_.place(top - count);
      view->updateScrollBar();
    }
  }
}

void BacklogPaneWindow::forgetWindow(BacklogWindow* window) {
  // The remaining windows keep their opening order, which WM_DESTROY relies on to find the one
  // before. A window not in the list changes nothing.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void BacklogPaneWindow::closeBacklogWindows() {
  // Set before the first window goes: it stops WM_DESTROY from passing the activation along and
  // createBacklogWindow from adding windows.
  closingWindows_ = true;
  // DestroyWindow runs WM_DESTROY at once, and that erases the window from windows_. Looping over
  // a copy keeps the iterators valid.
  const std::vector<BacklogWindow*> open = windows_;
  for (BacklogWindow* w : open) DestroyWindow(w->window());
  windows_.clear();
}

// ---- Creation ------------------------------------------------------------------------

BacklogWindow* BacklogWindow::createBacklogWindow(BacklogPaneWindow* pane,
                                                  BacklogPaneWindow* from) {
  if (pane == nullptr || from == nullptr || pane->closingWindows_) return nullptr;
  if (pane->ring_.lineCount() == 0) return nullptr;
  // Fewer windows than the limit also means that the lowest free slot is below the limit, which
  // keeps the index into the remembered rectangles in step with it.
  if (static_cast<int>(pane->windows_.size()) >= kBacklogWindowLimit) return nullptr;
  // The lowest slot no open window holds.
  int slot = 0;
  // A closed window's slot is used again: with slots 0 and 2 open, the new window gets 1.
  while (std::any_of(pane->windows_.begin(), pane->windows_.end(),
                     [slot](const BacklogWindow* w) { return w->slot_ == slot; })) {
    ++slot;
  }
  auto* view = new (std::nothrow) BacklogWindow(pane, slot);
  if (view == nullptr) return nullptr;
  if (bgFontMetrics.tmHeight == 0) measureFont(Settings.Fonts.BGFont, &bgFontMetrics);
  char className[128];
  char format[80];
  char title[80 + 16];
  if (loadText(IDS_BACKLOG_WINDOW_CLASS, className, sizeof className) == 0) {
    lstrcpyn(className, kFallbackClassName, sizeof className);
  }
  if (loadText(IDS_BACKLOG_WINDOW_TITLE, format, sizeof format) == 0) {
    lstrcpyn(format, kFallbackTitle, sizeof format);
  }
  // Session 2 with slot 0 gives "Backlog 2-1" in the fallback format.
  wsprintf(title, format, pane->session_, slot + 1);
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  view->handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(IDA_BACKLOG_KEYS));
  view->handles.menu = LoadMenu(library, MAKEINTRESOURCE(IDM_BACKLOG_WINDOW));
  view->handles.icon = LoadIcon(library, MAKEINTRESOURCE(IDI_BACKLOG));
  WNDCLASS known;
  // The class name is loaded anew for each window, so a flag set earlier may not fit it. The flag
  // is cleared if Windows does not know this name for the instance.
  if (GetClassInfo(ownInstance(), className, &known) == 0) registeredClass = 0;
  // The slot's remembered rectangle (unset: the system's default place).
  view->placeAndSizeFrom(Settings.WindowPosition.RectBacklogShadow[pane->session_ - 1][slot]);
  // A failed creation has deleted the object (WM_NCDESTROY).
  if (view->create(
          &registeredClass, className, IDC_ARROW, nullptr, title,
          WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VSCROLL | WS_CLIPCHILDREN,
          0, nullptr, 0) == nullptr) {
    return nullptr;
  }
  // Listed only after creation succeeded, so the list never holds a window whose object is already
  // deleted.
  pane->windows_.push_back(view);
  view->fitRows();
  // Opened from a scrolled view, the new window starts at the same top line.
  if (from->scroll_.shown()) {
    view->scroll_.place(from->scroll_.top());
  } else {
    // At the end of the text.
    RECT client{0, 0, 0, 0};
    GetClientRect(view->window(), &client);
    const int rows = static_cast<int>(client.bottom) / view->lineHeight();
    const int columns = (static_cast<int>(client.right) - view->edgeSpace()) / view->cellWidth();
    int top = pane->ring_.lineCount() - rows;
    if (rows > 0 && columns > 0) ++top;
    view->scroll_.place(top);
  }
  HWND hwnd = view->window();
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  view->updateScrollBar();
  return view;
}

// ---- Messages ------------------------------------------------------------------------

LRESULT BacklogWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      BacklogPaneWindow* pane = head_;
      if (!pane->closingWindows_) {
        // The activation goes to the view before this one (the terminal
        // window, the pane's, for the first).
        const auto& list = pane->windows_;
        // The search must come before forgetWindow, which takes this window out of the list.
        const auto at = std::find(list.begin(), list.end(), this);
        HWND next = owner_;
        if (at != list.begin() && at != list.end()) next = (*(at - 1))->window();
        if (next != nullptr && IsWindow(next)) SetActiveWindow(next);
      }
      pane->forgetWindow(this);
      return defaultProc(message, wParam, lParam);
    }
    case WM_CLOSE:
      // repeatLines runs only while scroll_ is shown, so hiding it also ends a repeat in progress.
      scroll_.hide();
      return defaultProc(message, wParam, lParam);
    case WM_CHAR:
      // Typing in a backlog window types to the host.
      PostMessage(owner_, WM_CHAR, wParam, lParam);
      return 0;
    case WM_VSCROLL:
      verticalScroll(LOWORD(wParam));
      return 0;
    default:
      return BacklogPaneWindow::onMessage(message, wParam, lParam);
  }
}

void BacklogWindow::verticalScroll(int request) {
  switch (request) {
    case SB_LINEUP:
    case SB_LINEDOWN:
      // A line step that arrives while another runs, for example through repeatLines' message
      // pump, is dropped, not queued. Page and thumb requests are not held back.
      if (scrollBusy_) break;
      scrollBusy_ = true;
      if (request == SB_LINEUP) {
        scrollLineUp();
      } else {
        scrollLineDown();
      }
      scrollBusy_ = false;
      break;
    case SB_PAGEUP:
      scrollPageUp();
      break;
    case SB_PAGEDOWN:
      scrollPageDown();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The position comes whole from the scroll bar (past 65535 lines).
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(window(), SB_VERT, &info)) scrollToLine(info.nTrackPos);
      break;
    }
    default:
      break;
  }
}

int BacklogWindow::onWindowPosChanged() {
  fitRows();
  // session_ - 1 is an array index, hence the range check. The rows are fitted in either case.
  if (!placedNormally() || session_ < 1 || session_ > kSessionCount) return 0;
  rememberRect(Settings.WindowPosition.RectBacklogShadow[session_ - 1][slot_]);
  return 0;
}

// No wider than the longest line with its margins, frame and scroll bar.
void BacklogWindow::onGetMinMaxInfo(LPMINMAXINFO info) {
  // 80 cells of 8 pixels with an edge of 4, a frame of 4 and a scroll bar of 17 give 640 + 8 + 8 +
  // 17 = 673. The greatest height stays as Windows set it.
  info->ptMaxTrackSize.x = ring_.lineWidth() * cellWidth() + 2 * edgeSpace() +
                           2 * GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXVSCROLL);
}

// ---- Keys and menu -------------------------------------------------------------------

LRESULT BacklogWindow::onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) {
  const UINT command = LOWORD(id);
  switch (command) {
    case KEY_ESCAPE:
      if (keyboardMode_) return BacklogPaneWindow::onCommand(wParam, id, code, control);
      // The first Escape only drops the selection; the next one closes the window.
      if (selection_.exists()) {
        clearSelection();
        UpdateWindow(window());
      } else {
        // Posted, not sent, so the window is not destroyed while this handler is still running in
        // it.
        PostMessage(window(), WM_CLOSE, 0, 0);
      }
      break;
    case KEY_K20:
    case CMD_BACKLOG_SEARCH_BACK:
      promptSearch(false);
      break;
    case KEY_K21:
    case CMD_BACKLOG_SEARCH_FORWARD:
      promptSearch(true);
      break;
    case KEY_DOWN:
    case KEY_UP:
      // Goes through verticalScroll to share its scrollBusy_ guard.
      verticalScroll(command == KEY_UP ? SB_LINEUP : SB_LINEDOWN);
      break;
    case KEY_PAGE_DOWN:
      scrollPageDown();
      break;
    case KEY_PAGE_UP:
      scrollPageUp();
      break;
    case KEY_K56:
    case KEY_K57:
      repeatLines(command == KEY_K56);
      break;
    case KEY_K60:
    case KEY_K61:
      // The new window takes its top line from this one, not from the pane.
      openBacklogWindow();
      break;
    default:
      return BacklogPaneWindow::onCommand(wParam, id, code, control);
  }
  return 0;
}

void BacklogWindow::repeatLines(bool down) {
  if (scrollBusy_) return;
  scrollBusy_ = true;
  // Pumped messages can close this window and delete the object. The local copy of the pointer
  // keeps the flag readable after that.
  const std::shared_ptr<bool> alive = alive_;
  // Runs while Shift is down. GetKeyState follows the messages this thread has taken from its
  // queue, so the release is noticed only because the loop pumps.
  while (scroll_.shown() && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    // A step of 0 lines means there is nothing further to scroll to.
    if ((down ? scrollLineDown() : scrollLineUp()) == 0) break;
    VQLWindow::pumpMessage();
    // No member may be touched here, not even scrollBusy_, as the object is gone.
    if (!*alive) return;
  }
  scrollBusy_ = false;
}

// The terminal window's search text, edited in a copy (this window may
// go while the prompt runs).
void BacklogWindow::promptSearch(bool forward) {
  char text[kSearchTextBytes];
  copyBounded(text, searchText_, sizeof text);
  const std::shared_ptr<bool> alive = alive_;
  // Any result but 1 leaves the old search text as it was. The flag is tested after the prompt
  // returns and before searchText_ or any other member is used.
  if (runTextInput(window(), sizeof text, text, forward ? kSearchForwardTitle : kSearchBackTitle) !=
          1 ||
      !*alive) {
    return;
  }
  copyBounded(searchText_, text, kSearchTextBytes);
  searchBacklog(text, forward ? 1 : 0);
}
