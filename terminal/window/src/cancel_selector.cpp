// The cancel selector: one button per cancellable activity in rows of
// cells as wide as the widest caption in the system font, chosen by mouse, arrows and Enter, or a
// caption's first letter.
#include "terminal/cancel_selector.h"

#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "terminal/commands.h"
#include "terminal/terminal_window.h"

namespace {

constexpr UINT kIdEnter = KEY_FIRST + 15;
constexpr UINT kIdLeft = KEY_FIRST + 27;
constexpr UINT kIdRight = KEY_FIRST + 28;
constexpr int kClassBytes = 128;
constexpr int kTitleBytes = 80;
constexpr int kSelectorAccelerators = 20;

// Handed by address to VQLWindow::create, so all selectors share this one value.
int registered = 0;

// Loads the text into the buffer and uses the fallback when the result is empty. lstrcpyn cuts the
// fallback to size and still ends it with a null.
void loadTextOr(UINT id, LPSTR buffer, int size, LPCSTR fallback) {
  loadText(id, buffer, size);
  if (buffer[0] == '\0') lstrcpyn(buffer, fallback, size);
}

}  // namespace

// The selector must live on the heap, because onNcDestroy deletes it. The caller gets null if the
// window could not be made, and otherwise a pointer that dies with the window.
CancelSelector* makeCancelSelector(TerminalWindow* window) {
  return CancelSelectorWindow::open(new CancelSelectorWindow, window->window());
}

// A failed create may already have run onNcDestroy, which deletes the object. The watch is
// therefore set up before create, and the delete here happens only if the object still exists.
CancelSelectorWindow* CancelSelectorWindow::open(CancelSelectorWindow* fresh, HWND terminal) {
  const CreationWatch watch(fresh);
  if (fresh->create(terminal) != 0) return fresh;
  if (!watch.gone()) delete fresh;
  return nullptr;
}

// Asks the terminal window afresh on each call, so the answer is never a stored one. An index
// outside the table counts as not running.
bool CancelSelectorWindow::running(int i) const {
  if (i < 0 || i >= kCancelEntryCount) return false;
  return SendMessage(terminal, WM_COMMAND, CMD_QUERY_ACTIVITY, cancelEntries[i].bit) != 0;
}

int CancelSelectorWindow::create(HWND terminalWindow) {
  terminal = terminalWindow;
  char className[kClassBytes];
  char title[kTitleBytes];
  loadTextOr(IDS_CANCEL_SELECTOR_CLASS, className, sizeof className, "QORCancelSelector");
  loadTextOr(IDS_CANCEL_SELECTOR_TITLE, title, sizeof title, "Cancel");
  // Must be read before the window and its buttons exist, since focusCurrent moves the focus.
  // onNcDestroy gives it back.
  previousFocus = GetFocus();
  // Starts on the first running activity. The search stops at the last index without testing it,
  // so current is a valid index even when nothing runs.
  current = 0;
  while (current < kCancelEntryCount - 1 && !running(current)) ++current;
  TEXTMETRIC tm{};
  measureFont(LOGFONT{}, &tm, true, SYSTEM_FONT);
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  // MM_TEXT makes the measured extents pixels. The old mode and font go back before the DC is
  // released.
  const int mode = SetMapMode(dc, MM_TEXT);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  // The widest caption of the shown language.
  int widest = 0;
  for (const CancelEntry& entry : cancelEntries) {
    char caption[kCancelCaptionBytes] = "";
    const int length = loadText(entry.caption, caption, sizeof caption);
    SIZE extent{};
    if (GetTextExtentPoint32(dc, caption, length, &extent) && extent.cx > widest) {
      widest = static_cast<int>(extent.cx);
    }
  }
  SelectObject(dc, old);
  SetMapMode(dc, mode);
  ReleaseDC(desktop, dc);
  charHeight = static_cast<int32_t>(tm.tmHeight);
  charWidth = static_cast<int32_t>(tm.tmAveCharWidth);
  // Nine characters at least; a longer caption with half a character
  // either side.
  const int least = 9 * charWidth;
  // With charWidth 8 the least is 72: a widest caption of 60 gives 68, so the cell is 72 + 4 = 76,
  // while one of 100 gives 108 + 4 = 112.
  cellWidth = (widest + charWidth > least ? widest + charWidth : least) + 4;
  // computeRect reads terminal, charHeight and cellWidth, so all three must be set by now. Its
  // right and bottom hold a width and a height, not coordinates.
  const RECT r = computeRect();
  x = r.left;
  y = r.top;
  width = r.right;
  height = r.bottom;
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(kSelectorAccelerators));
  // Owned by its terminal window, so that it stays over it.
  if (VQLWindow::create(&registered, className, IDC_ARROW,
                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), title,
                        WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_DLGFRAME, 0, terminal,
                        0) == nullptr) {
    return 0;
  }
  ShowWindow(window(), SW_SHOW);
  UpdateWindow(window());
  return 1;
}

// A button is stored only after its window exists, so focusCurrent and relayout can skip null
// entries. Its id, CMD_SELECT_FIRST + i, is what onCommand turns back into an index.
int CancelSelectorWindow::onCreated() {
  for (int i = 0; i < kCancelEntryCount; ++i) {
    char caption[kCancelCaptionBytes] = "";
    loadText(cancelEntries[i].caption, caption, sizeof caption);
    SelectButton* button = makeButton(i);
    if (button == nullptr) return -1;
    if (button->create(window(), nullptr, caption, static_cast<int>(CMD_SELECT_FIRST) + i) ==
        nullptr) {
      return -1;  // the button deleted itself
    }
    buttons[i] = button;
  }
  focusCurrent();
  relayout();
  return 0;
}

void CancelSelectorWindow::focusCurrent() {
  if (current >= 0 && current < kCancelEntryCount && buttons[current] != nullptr) {
    SetFocus(buttons[current]->window());
  }
}

RECT CancelSelectorWindow::computeRect() const {
  const int cell = cellWidth;
  RECT area{};
  SendMessage(terminal, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
  const int frame = GetSystemMetrics(SM_CYFRAME);
  POINT at{area.left, area.bottom - 2 * frame - charHeight - 4};
  // A popup is placed in screen coordinates, while the point was worked out in the terminal's
  // client area.
  ClientToScreen(terminal, &at);
  const int w = area.right;
  int perRow = cell > 0 ? w / cell : 1;
  if (perRow < 1) perRow = 1;
  // Rounds up: 7 entries at 5 per row give (7 + 4) / 5 = 2 rows.
  const int rows = perRow >= kCancelEntryCount ? 1 : (kCancelEntryCount + perRow - 1) / perRow;
  return {at.x, at.y, w, rows * (charHeight + 4) + 2 * frame};
}

void CancelSelectorWindow::relayout() {
  HWND hwnd = window();
  if (hwnd == nullptr) return;
  const RECT r = computeRect();
  MoveWindow(hwnd, r.left, r.top, r.right, r.bottom, TRUE);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int cell = cellWidth;
  int perRow = cell > 0 ? static_cast<int>(client.right) / cell : 1;
  // Capping at the entry count lets a single row stretch over the full width instead of leaving
  // empty cells.
  perRow = perRow < 1 ? 1 : perRow > kCancelEntryCount ? kCancelEntryCount : perRow;
  const int buttonWidth = static_cast<int>(client.right) / perRow;
  // Splits the pixels lost in the division between both sides: a client width of 634 with 5 per
  // row gives buttons of 126 and a margin of (634 - 630) / 2 = 2.
  const int margin = (static_cast<int>(client.right) - perRow * buttonWidth) / 2;
  const int buttonHeight = charHeight + 4;
  for (int i = 0; i < kCancelEntryCount; ++i) {
    if (buttons[i] == nullptr) continue;
    MoveWindow(buttons[i]->window(), margin + (i % perRow) * buttonWidth,
               (i / perRow) * buttonHeight, buttonWidth, buttonHeight, TRUE);
  }
}

void CancelSelectorWindow::close() {
  if (window() != nullptr) SendMessage(window(), WM_CLOSE, 0, 0);
}

void CancelSelectorWindow::tellClosed() {
  if (told_) return;
  // Set before the send, so that a close or destroy arriving during it does not tell the terminal
  // again.
  told_ = true;
  SendMessage(terminal, WM_COMMAND, CMD_CANCEL_SELECTOR_CLOSED, 0);
}

LRESULT CancelSelectorWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
      focusCurrent();
      return 0;
    case WM_CLOSE:
      tellClosed();
      return defaultProc(message, wParam, lParam);
    case WM_DESTROY:
      // Destroyed without a close (its terminal window went first): the
      // window forgets it all the same.
      tellClosed();
      return defaultProc(message, wParam, lParam);
    default:
      return defaultProc(message, wParam, lParam);
  }
}

// Sends the entry's cancel command and closes.  Cancelling the last
// activity may close and delete this selector during the send: nothing of
// the object is touched after it.
void CancelSelectorWindow::choose(int i) {
  HWND self = window();
  HWND to = terminal;
  SendMessage(to, WM_COMMAND, cancelEntries[i].command, 0);
  // Posted, not sent, so the close runs after the current command handler has returned.
  if (IsWindow(self)) PostMessage(self, WM_CLOSE, 0, 0);
}

// The control argument is turned back into a plain LPARAM, because several commands carry a button
// id or a character in it.
LRESULT CancelSelectorWindow::onCommand(WPARAM wParam, WPARAM, UINT, HWND control) {
  const UINT id = LOWORD(wParam);
  const auto lParam = reinterpret_cast<LPARAM>(control);
  if (id >= CMD_SELECT_FIRST && id < CMD_SELECT_FIRST + kCancelEntryCount) {
    choose(static_cast<int>(id - CMD_SELECT_FIRST));
    return 0;
  }
  switch (id) {
    case CMD_QUERY_ACTIVITY:
      return running(static_cast<int>(lParam) - static_cast<int>(CMD_SELECT_FIRST)) ? 1 : 0;
    case CMD_SELECT_PRESSED: {
      const int i = static_cast<int>(lParam) - static_cast<int>(CMD_SELECT_FIRST);
      // Keeps current in step with the pressed button, so the arrows go on from there.
      if (i >= 0 && i < kCancelEntryCount) current = i;
      return 0;
    }
    case CMD_SELECT_CHAR: {
      const auto c = static_cast<char>(lParam & 0xFF);
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
      char typed[2] = {c, '\0'};
      CharUpper(typed);
      // When captions share a first letter, the first running one in table order wins.
      for (int i = 0; i < kCancelEntryCount; ++i) {
        char caption[kCancelCaptionBytes] = "";
        loadText(cancelEntries[i].caption, caption, sizeof caption);
        char first[2] = {caption[0], '\0'};
        CharUpper(first);
        if (first[0] == typed[0] && running(i)) {
          choose(i);
          return 0;
        }
      }
      return 0;
    }
    case kIdEnter:
      choose(current);
      return 0;
    case KEY_ESCAPE:
      SendMessage(window(), WM_CLOSE, 0, 0);
      return 0;
    case kIdLeft:
    case kIdRight: {
      // Adding count - 1 modulo the count steps back without going negative: with 5 entries, left
      // from 0 gives 4. The loop tries each other entry once and leaves current alone if none
      // runs.
      const int step = id == kIdLeft ? kCancelEntryCount - 1 : 1;
      for (int n = 1, i = (current + step) % kCancelEntryCount; n < kCancelEntryCount;
           ++n, i = (i + step) % kCancelEntryCount) {
        if (running(i)) {
          current = i;
          break;
        }
      }
      focusCurrent();
      return 0;
    }
    default:
      // Commands not handled here go on to the terminal with their parameters unchanged.
      PostMessage(terminal, WM_COMMAND, wParam, lParam);
      return 0;
  }
}

void CancelSelectorWindow::onNcDestroy() {
  // The earlier window may have been destroyed meanwhile, hence the IsWindow test. The object is
  // gone after the delete, so nothing may follow it.
  if (previousFocus != nullptr && IsWindow(previousFocus)) SetFocus(previousFocus);
  delete this;
}
