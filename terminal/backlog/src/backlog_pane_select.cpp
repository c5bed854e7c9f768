// The backlog pane's selection: made with the mouse (with drag scrolling)
// or with the keyboard caret of keyboard mode, painted inverted, and sent
// to the host (quoted or plain), copied to the clipboard or saved to a
// file through the selection menu and its commands; the quote header; the
// search.
#include <algorithm>
#include <cstring>
#include <string>

#include "shell/choosers.h"
#include "shell/dialog_support.h"
#include "shell/error_box.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_file.h"
#include "shell/text_functions.h"
#include "terminal/backlog_pane.h"
#include "terminal/backlog_search.h"
#include "resource_ids.h"

namespace {

constexpr char kHeaderTitle[] = "取込ヘッダ";
constexpr char kSaveTitle[] = "作成ファイル名選択";
constexpr int kSelectionCommands = 5;
constexpr int kMenuTextBytes = 128;
// Messages handled after the selection menu closes, so that the chosen
// command runs at once.
constexpr int kMenuAftermath = 8;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The line's bytes of [from, to), without the blanks that directly follow
// a TAB (its fillers).
void appendWithoutFillers(std::string& out, std::string_view line, size_t from, size_t to) {
  // The scan starts at the line's first byte, not at from, because only the bytes before from show
  // whether a blank there is a filler. In "a\t   b" with from 3 and to 6, the blanks at 3 and 4
  // still belong to the TAB at 1, so only "b" is appended.
  bool afterTab = false;
  to = std::min(to, line.size());
  for (size_t k = 0; k < to; ++k) {
    const char c = line[k];
    // A filler keeps afterTab set, so the whole run of blanks behind a TAB is dropped, up to the
    // first other byte.
    const bool filler = afterTab && c == ' ';
    afterTab = c == '\t' || filler;
    if (k >= from && !filler) out += c;
  }
}

}  // namespace

// ---- Hit test and the selection's shape ----------------------------------------------

int BacklogPaneWindow::lineAt(int y) const {
  const int lh = lineHeight();
  // Rows above the pane round away from zero, since plain division would put y = -1 into row 0.
  // With a line height of 16, -1 and -16 give row -1 and -17 gives -2. The result may lie before
  // the first line or past the last; callers must check or clamp it.
  const int row = y >= 0 ? y / lh : -((-y + lh - 1) / lh);
  return scroll_.top() + row;
}

// Walks the line cell by cell until a character's right edge passes x, and returns the byte
// columns where that character starts and ends. With edge 4 and cell width 8, x = 13 in "ab"
// passes "a" (right edge 12) and gives 1 and 2. It takes the ring's commit lock, a plain mutex, so
// a caller must not hold that lock already.
bool BacklogPaneWindow::hitColumn(int x, int line, int* first, int* following) const {
  std::lock_guard<std::mutex> hold(ring_.commitLock());
  if (line < 0 || line >= ring_.lineCount()) return false;
  const std::string_view text = ring_.line(line);
  const int cw = cellWidth();
  x = std::max(x, 0);
  int right = edgeSpace();
  for (size_t k = 0; k < text.size();) {
    // A double-byte character is hit as a whole, so a selection cannot start or end inside it. A
    // lead byte that ends the line counts as a single byte.
    const bool pair = QorIsLeadByte(static_cast<std::uint8_t>(text[k])) && k + 1 < text.size();
    const size_t width = pair ? 2 : 1;
    right += static_cast<int>(width) * cw;
    if (right > x) {
      *first = static_cast<int>(k);
      *following = static_cast<int>(k + width);
      return true;
    }
    k += width;
  }
  *first = *following = static_cast<int>(text.size());
  // Right of the text is still a hit: both columns are the line's length, so a selection started
  // there is empty until it is extended.
  return true;
}

// Works from the rows as they stand at the current scroll position, so it must run before the top
// line changes if the old image is to be repainted.
void BacklogPaneWindow::invalidateSelection(const BacklogSelection& s) {
  if (!s.exists()) return;
  const int lh = lineHeight();
  const int cw = cellWidth();
  const int edge = edgeSpace();
  RECT client{0, 0, 0, 0};
  GetClientRect(window(), &client);
  const int last = s.oneLine() ? s.startLine : s.endLine - 1;
  RECT rows = client;
  rows.top = (s.startLine - scroll_.top()) * lh;
  rows.bottom = (last + 1 - scroll_.top()) * lh;
  if (s.oneLine()) {
    rows.left = edge + s.startCol * cw;
    rows.right = edge + std::max(s.endCol, s.startCol + 1) * cw;
  }
  if (rows.bottom <= 0 || rows.top >= client.bottom) return;
  // The background must be erased too: the selection is painted by inverting, and inverting pixels
  // that are already inverted would make it vanish.
  InvalidateRect(window(), &rows, TRUE);
}

void BacklogPaneWindow::setSelection(const BacklogSelection& next) {
  const BacklogSelection previous = selection_;
  // Stored before the comparison, so a changed anchor is kept even when the image stays the same,
  // and before UpdateWindow, because the paint it triggers reads selection_.
  selection_ = next;
  const bool same = previous.exists() == next.exists() && previous.startLine == next.startLine &&
                    previous.endLine == next.endLine && previous.startCol == next.startCol &&
                    previous.endCol == next.endCol;
  if (same) return;
  invalidateSelection(previous);
  invalidateSelection(next);
  UpdateWindow(window());
}

void BacklogPaneWindow::clearSelection() {
  if (!selection_.exists()) return;
  // The copy keeps its flags, without which invalidateSelection would return at once. Nothing is
  // repainted here; callers that need the image gone immediately call UpdateWindow themselves.
  const BacklogSelection previous = selection_;
  selection_.mouse = selection_.keyboard = false;
  invalidateSelection(previous);
}

// Lines fell out of the ring: the selection follows its lines, and goes
// when its first line fell out.
void BacklogPaneWindow::shiftSelection(int dropped) {
  if (!selection_.exists() || dropped <= 0) return;
  if (selection_.startLine < dropped || selection_.anchorLine < dropped) {
    clearSelection();
    dragging_ = false;
    return;
  }
  selection_.startLine -= dropped;
  selection_.endLine -= dropped;
  selection_.anchorLine -= dropped;
}

// Rebuilds the selection from its fixed anchor and the point given; the mouse and the keyboard
// caret both come through here. On the anchor's line it selects columns, on another line whole
// lines.
void BacklogPaneWindow::extendSelection(int x, int y) {
  if (!selection_.exists()) return;
  BacklogSelection next = selection_;
  const int count = ring_.lineCount();
  int c = std::max(0, lineAt(y));
  if (c == next.anchorLine) {
    int d = 0;
    int e = 0;
    if (!hitColumn(x, c, &d, &e)) return;
    next.startLine = next.endLine = c;
    // The anchor's own character stays selected in either direction. With anchor columns 4 and 5,
    // dragging left to the character at 1 to 2 gives 1 to 5.
    next.startCol = std::min(next.anchorStartCol, d);
    next.endCol = std::max(next.anchorEndCol, e);
  } else if (c > next.anchorLine) {
    next.startLine = next.anchorLine;
    next.endLine = std::min(c, count);
    if (next.endLine <= next.startLine) next.endLine = next.startLine + 1;
  } else {
    next.startLine = c;
    next.endLine = next.anchorLine + 1;
  }
  setSelection(next);
}

void BacklogPaneWindow::startMouseSelection(int x, int y) {
  const int line = lineAt(y);
  int first = 0;
  int following = 0;
  if (!hitColumn(x, line, &first, &following)) return;
  BacklogSelection next;
  next.mouse = true;
  next.anchorLine = next.startLine = next.endLine = line;
  next.anchorStartCol = next.startCol = first;
  next.anchorEndCol = next.endCol = following;
  // The header starts afresh from the settings with a new mouse selection, so a change made in
  // editQuoteHeader does not outlast the selection it was made for.
  copyBounded(quoteHeader_, Settings.Startup.Header, sizeof quoteHeader_);
  setSelection(next);
}

// Called by onPaint with the commit lock held, so it reads the ring without locking; taking the
// lock here would block the thread on itself.
void BacklogPaneWindow::paintSelection(HDC dc, int index, int y) {
  const BacklogSelection& s = selection_;
  if (!s.exists()) return;
  const int cw = cellWidth();
  const int edge = edgeSpace();
  RECT r{0, y, 0, y + lineHeight()};
  if (s.oneLine()) {
    if (index != s.startLine) return;
    r.left = edge + s.startCol * cw;
    r.right = edge + s.endCol * cw;
  } else {
    if (index < s.startLine || index >= s.endLine) return;
    r.left = edge;
    // Two cells more than the text, so the inversion also covers the line-end mark. A line of 10
    // bytes with edge 4 and cell width 8 is inverted up to x = 100.
    r.right = edge + (static_cast<int>(ring_.line(index).size()) + 2) * cw;
  }
  if (r.right > r.left) InvertRect(dc, &r);
}

// ---- Mouse ---------------------------------------------------------------------------

LRESULT BacklogPaneWindow::selectionMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam,
                                            bool* handled) {
  // The casts keep the sign: while the mouse is captured, positions left of or above the pane
  // arrive as negative numbers.
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_LBUTTONDOWN: {
      *handled = true;
      HWND target = commandTarget();
      // The terminal window's click that activated it is the pane's.
      if (!detached_ && SendMessage(target, WM_COMMAND, CMD_QUERY_CLICK_TAKEN, 0) != 0) {
        SendMessage(target, WM_COMMAND, CMD_CLEAR_CLICK_TAKEN, 0);
        return 0;
      }
      // With the capture, moves and the button's release reach the pane even when the mouse has
      // left it, which drag scrolling relies on.
      SetCapture(window());
      // A press while a mouse selection exists only removes it. dragging_ stays false, so moving
      // on with this press selects nothing; the next press starts a new selection.
      if (selection_.mouse) {
        clearSelection();
        UpdateWindow(window());
        return 0;
      }
      clearSelection();
      dragging_ = true;
      startMouseSelection(x, y);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // dragScroll handles queued messages, so a move can arrive while its loop runs; without the
      // autoScrolling_ test it would start a second loop inside the first.
      if (!dragging_ || !selection_.exists() || autoScrolling_) break;
      *handled = true;
      extendSelection(x, y);
      RECT client{0, 0, 0, 0};
      GetClientRect(window(), &client);
      const int lh = lineHeight();
      if (y >= client.bottom - lh) {
        // The pane may be deleted while dragScroll runs, so nothing after these calls may touch a
        // member.
        dragScroll(true);
      } else if (y <= lh) {
        dragScroll(false);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() != window()) break;
      [[fallthrough]];
    case WM_NCLBUTTONUP:
      // Ends the extending of the selection and also a running dragScroll loop, which tests this
      // flag. The selection itself stays for the menu or a command.
      dragging_ = false;
      if (GetCapture() == window()) ReleaseCapture();
      break;
    case WM_RBUTTONUP:
      *handled = true;
      if (selection_.exists()) {
        showSelectionMenu();
      } else {
        hidePane();
      }
      return 0;
    case WM_SETFOCUS:
      // A backlog window has no keyboard mode and so no caret.
      if (!caretCreated_ && !detached_) {
        CreateCaret(window(), nullptr, cellWidth(),
                    std::max(1, static_cast<int>(viewMetrics_->tmHeight)));
        // Set before placeCaret, which does nothing while the flag is false.
        caretCreated_ = true;
        placeCaret();
        ShowCaret(window());
      }
      break;
    case WM_KILLFOCUS:
      // The caret is shared by all windows of the message queue, so it is given up with the focus
      // and made again when the focus returns.
      if (caretCreated_) {
        DestroyCaret();
        caretCreated_ = false;
      }
      break;
    default:
      break;
  }
  return 0;
}

// While the left button is held and the mouse stays in the last row
// (down) or the first (up): a line at a time, the selection following the
// mouse, one queued message handled between steps.
void BacklogPaneWindow::dragScroll(bool down) {
  // The destructor sets the shared flag to false, and this copy outlives the object, so it can
  // still be read after pumpMessage has let the pane go.
  const std::shared_ptr<bool> alive = alive_;
  HWND hwnd = window();
  autoScrolling_ = true;
  for (;;) {
    // GetKeyState changes only as input messages are taken from the queue, so the release is seen
    // through the pumpMessage call below.
    if ((GetKeyState(VK_LBUTTON) & 0x8000) == 0 || !dragging_) break;
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    const int lh = lineHeight();
    // With a line height of 16 and a client height of 160, scrolling down goes on while y is at
    // least 144, scrolling up while y is at most 16.
    if (down ? p.y < client.bottom - lh : p.y > lh) break;
    if (down) {
      if (scrollLineDown() == 0) break;
    } else {
      if (scroll_.top() <= 0) break;
      scrollLineUp();
    }
    // After the scroll another line lies under the unmoved mouse, so the selection is extended
    // again.
    extendSelection(p.x, p.y);
    VQLWindow::pumpMessage();
    // autoScrolling_ is a member and must not be reset once the object is gone.
    if (!*alive) return;
  }
  autoScrolling_ = false;
}

// ---- Keyboard mode -------------------------------------------------------------------

void BacklogPaneWindow::placeCaret() {
  if (!caretCreated_) return;
  SetCaretPos(edgeSpace() + caretColumn_ * cellWidth(), caretRow_ * lineHeight());
  ShowCaret(window());
}

void BacklogPaneWindow::enterKeyboardMode() {
  if (keyboardMode_) {
    SetFocus(window());
    return;
  }
  if (!scroll_.shown()) {
    GetClientRect(window(), &savedPaneSize_);
    const RECT area = terminalRect();
    // Set before the resize, because onWindowPosChanged would otherwise store the stretched
    // rectangle as the pane's remembered place.
    enlarged_ = true;
    SetWindowPos(window(), nullptr, area.left, area.top, area.right, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    fitRows();
    showPane(true);
    if (!scroll_.shown()) {
      // Nothing to show: the pane stays hidden, at its former size.
      enlarged_ = false;
      SetWindowPos(window(), nullptr, area.left, area.top, savedPaneSize_.right,
                   savedPaneSize_.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      fitRows();
      return;
    }
  }
  copyBounded(quoteHeader_, Settings.Startup.Header, sizeof quoteHeader_);
  caretColumn_ = 0;
  caretRow_ = 0;
  keyboardMode_ = true;
  // The answer is the child that had the focus role before; endKeyboardMode hands it back.
  previousFocusChild_ = reinterpret_cast<HWND>(SendMessage(
      commandTarget(), WM_COMMAND, CMD_SET_FOCUS_CHILD, reinterpret_cast<LPARAM>(window())));
  SetFocus(window());
  // If the pane already had the focus, no new caret is made, and this call moves the existing one
  // to the first cell.
  placeCaret();
}

void BacklogPaneWindow::endKeyboardMode() {
  // Makes repeated calls harmless: after Enter has sent a selection from a stretched pane,
  // hidePane has already ended the mode when selectionKey calls this again.
  if (!keyboardMode_) return;
  keyboardMode_ = false;
  HWND previous = previousFocusChild_;
  previousFocusChild_ = nullptr;
  SendMessage(commandTarget(), WM_COMMAND, CMD_SET_FOCUS_CHILD, reinterpret_cast<LPARAM>(previous));
  if (previous != nullptr && IsWindow(previous)) SetFocus(previous);
}

void BacklogPaneWindow::startKeyboardSelection() {
  clearSelection();
  const int line = scroll_.top() + caretRow_;
  int first = 0;
  int following = 0;
  const int x = edgeSpace() + caretColumn_ * cellWidth();
  if (!hitColumn(x, line, &first, &following)) return;
  BacklogSelection next;
  next.keyboard = true;
  next.anchorLine = next.startLine = next.endLine = line;
  // Unlike a mouse selection, this one starts empty at the caret. From column 3, moving right to 5
  // selects bytes 3 to 5, and moving left to 1 selects bytes 1 and 2.
  next.anchorStartCol = next.anchorEndCol = next.startCol = next.endCol = first;
  setSelection(next);
}

int BacklogPaneWindow::editQuoteHeader() {
  if (!selection_.mouse && !keyboardMode_) return 0;
  // Edited in a copy: the pane may go while the dialog runs.
  char header[sizeof quoteHeader_];
  copyBounded(header, quoteHeader_, sizeof header);
  const std::shared_ptr<bool> alive = alive_;
  if (runTextInput(window(), sizeof header, header, kHeaderTitle) == 1 && *alive) {
    copyBounded(quoteHeader_, header, sizeof quoteHeader_);
  }
  return 1;
}

// The keys of the pane; false for ids that are no key of it.
bool BacklogPaneWindow::selectionKey(UINT id) {
  // The line is copied and the lock released before any key is handled, because scrolling,
  // painting and hitColumn take the same lock.
  std::string line;
  {
    std::lock_guard<std::mutex> hold(ring_.commitLock());
    const int index = scroll_.top() + caretRow_;
    if (index >= 0 && index < ring_.lineCount()) line = ring_.line(index);
  }
  // The caret may stand right of the text; there the byte reads as NUL, which is not a blank.
  auto byteAt = [&line](int column) {
    return column >= 0 && column < static_cast<int>(line.size()) ? line[column] : '\0';
  };
  const int length = static_cast<int>(line.size());
  bool moved = true;  // a key after which the keyboard selection follows the caret
  switch (id) {
    case KEY_UP:
      if (keyboardMode_ && caretRow_ > 0) {
        --caretRow_;
      } else {
        scrollLineUp();
      }
      break;
    case KEY_DOWN:
      if (keyboardMode_ && caretRow_ + 1 < scroll_.rows()) {
        // Inside the pane only the caret moves; in the last row the text scrolls under it instead.
        ++caretRow_;
      } else {
        scrollLineDown();
      }
      break;
    case KEY_LEFT:
      if (keyboardMode_ && caretColumn_ > 0) --caretColumn_;
      break;
    case KEY_RIGHT: {
      if (!keyboardMode_) break;
      RECT client{0, 0, 0, 0};
      GetClientRect(window(), &client);
      const int columns = (static_cast<int>(client.right) - edgeSpace()) / cellWidth();
      if (caretColumn_ + 1 < columns) {
        const bool pair = QorIsLeadByte(static_cast<std::uint8_t>(byteAt(caretColumn_))) &&
                          caretColumn_ + 1 < length;
        caretColumn_ += pair ? 2 : 1;
      }
      break;
    }
    case KEY_PAGE_UP:
      scrollPageUp();
      break;
    case KEY_PAGE_DOWN:
      scrollPageDown();
      break;
    // Goes left out of the current word and over the blanks before it, stopping on the last byte
    // of the previous word: in "ab cd", from 4 to 1.
    case KEY_K58:
      while (caretColumn_ > 0 && !isBlank(byteAt(caretColumn_))) --caretColumn_;
      while (caretColumn_ > 0 && isBlank(byteAt(caretColumn_))) --caretColumn_;
      break;
    case KEY_K59:
      // Brings a caret from beyond the text back to its end, then moves to the start of the next
      // word or the line's end: in "ab cd", from 0 to 3 and then to 5.
      caretColumn_ = std::min(caretColumn_, length);
      while (caretColumn_ < length && !isBlank(byteAt(caretColumn_))) ++caretColumn_;
      while (caretColumn_ < length && isBlank(byteAt(caretColumn_))) ++caretColumn_;
      break;
    case KEY_ENTER:
      moved = false;
      if (!keyboardMode_) break;
      if (selection_.keyboard) {
        if (selection_.oneLine() && selection_.startCol == selection_.endCol) {
          // Enter pressed twice without moving selects nothing, so the range is widened to the
          // whole line: startLine 4 gets endLine 5.
          selection_.endLine = selection_.startLine + 1;
        }
        sendSelection(true, true);
        endKeyboardMode();
      } else {
        startKeyboardSelection();
      }
      break;
    case KEY_ESCAPE:
      moved = false;
      // Escape works in two steps: it first drops the selection, and without one it leaves
      // keyboard mode and hides a pane that the mode had opened.
      if (keyboardMode_ && !selection_.keyboard) {
        endKeyboardMode();
        hideIfEnlarged();
      } else {
        clearSelection();
        UpdateWindow(window());
      }
      break;
    case KEY_K46:
      moved = false;
      if (selection_.keyboard) showSelectionMenu();
      break;
    case KEY_K21:
      moved = false;
      editQuoteHeader();
      break;
    default:
      return false;
  }
  if (moved) {
    if (selection_.keyboard) {
      // The caret's cell is turned into pixels so that the keyboard uses the mouse's rules; the
      // row's top edge maps back to exactly top + caretRow_.
      extendSelection(edgeSpace() + caretColumn_ * cellWidth(), caretRow_ * lineHeight());
    }
    placeCaret();
  }
  return true;
}

// ---- The selection menu and its commands ---------------------------------------------

void BacklogPaneWindow::hideIfEnlarged() {
  // enlarged_ is set when keyboard mode opened a hidden pane, so a pane that was already on view
  // stays there.
  if (enlarged_) hidePane();
}

void BacklogPaneWindow::showSelectionMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  int order[kSelectionCommands] = {0, 1, 2, 3, 4};
  // Only the places of the first two entries change: k selects both the text and the command id,
  // so an entry keeps its command.
  if (selection_.oneLine()) std::swap(order[0], order[1]);
  for (int k : order) {
    char text[kMenuTextBytes];
    if (loadText(IDS_SELECTION_MENU + static_cast<UINT>(k), text, sizeof text) == 0) {
      wsprintf(text, "%04X", CMD_BACKLOG_SEND_QUOTED + k);
    }
    AppendMenu(menu, MF_STRING, CMD_BACKLOG_SEND_QUOTED + static_cast<UINT>(k), text);
  }
  POINT at{0, 0};
  GetCursorPos(&at);
  const std::shared_ptr<bool> alive = alive_;
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, window(), nullptr);
  DestroyMenu(menu);
  // TrackPopupMenu only posts the chosen command. Handling messages here lets it run, and as the
  // commands clear the selection, one that still exists afterwards means nothing was chosen.
  for (int k = 0; k < kMenuAftermath && *alive; ++k) {
    if (VQLWindow::pumpMessage() == 0 && !*alive) return;
  }
  if (!*alive) return;
  if (selection_.exists()) {
    // Dismissed.
    clearSelection();
    UpdateWindow(window());
    hideIfEnlarged();
  }
}

LRESULT BacklogPaneWindow::paneCommand(UINT id, LPARAM lParam) {
  if (!selectionKey(id)) runSelectionCommand(id, lParam);
  return 0;
}

void BacklogPaneWindow::runSelectionCommand(UINT id, LPARAM lParam) {
  switch (id) {
    case CMD_BACKLOG_SEND_QUOTED:
      sendSelection(true, true);
      break;
    case CMD_BACKLOG_SEND_PLAIN:
      sendSelection(false, true);
      break;
    case CMD_BACKLOG_SEND_TEXT:
      sendSelection(false, false);
      break;
    case CMD_BACKLOG_COPY:
      // onCommand passes 0, so a choice from the menu copies without the quote header; paneCommand
      // passes on its caller's value.
      copySelection(lParam == 1);
      break;
    case CMD_BACKLOG_SAVE:
      saveSelection();
      break;
    default:
      break;
  }
}

// Returns a NUL-terminated block that the caller must free or hand over, or null without a
// selection or memory. Line breaks stand only between lines: "ab" and "cd" with the header "> "
// and crlf false give "> ab\r> cd".
HGLOBAL BacklogPaneWindow::buildSelectionText(bool withHeader, bool crlf) const {
  const BacklogSelection& s = selection_;
  if (!s.exists()) return nullptr;
  const std::string_view header = withHeader ? std::string_view(quoteHeader_) : std::string_view();
  std::string text;
  {
    std::lock_guard<std::mutex> hold(ring_.commitLock());
    const int count = ring_.lineCount();
    if (s.oneLine()) {
      text += header;
      if (s.startLine < count) {
        appendWithoutFillers(text, ring_.line(s.startLine), static_cast<size_t>(s.startCol),
                             static_cast<size_t>(std::max(s.startCol, s.endCol)));
      }
    } else {
      for (int line = s.startLine; line < s.endLine && line < count; ++line) {
        if (line > s.startLine) text += crlf ? "\r\n" : "\r";
        text += header;
        const std::string_view bytes = ring_.line(line);
        appendWithoutFillers(text, bytes, 0, bytes.size());
      }
    }
  }
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, text.size() + 1);
  if (block == nullptr) return nullptr;
  auto* out = static_cast<char*>(GlobalLock(block));
  std::memcpy(out, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

// Each command first clears the selection's image; without a selection it
// does nothing.
void BacklogPaneWindow::sendSelection(bool quoted, bool withCr) {
  if (!selection_.exists()) return;
  // The text must be taken first, since nothing can be built once the selection is cleared.
  HGLOBAL block = buildSelectionText(quoted, false);
  clearSelection();
  UpdateWindow(window());
  if (block == nullptr) return;
  // The receiver may close the pane while it handles the text, so the target and the block are
  // held in locals and only the last step needs the object.
  const std::shared_ptr<bool> alive = alive_;
  HWND target = commandTarget();
  SendMessage(target, WM_COMMAND, CMD_SEND_STRING, reinterpret_cast<LPARAM>(GlobalLock(block)));
  GlobalUnlock(block);
  if (withCr) SendMessage(target, WM_COMMAND, CMD_SEND_CR, 0);
  GlobalFree(block);
  if (*alive) hideIfEnlarged();
}

void BacklogPaneWindow::copySelection(bool withHeader) {
  if (!selection_.exists()) return;
  HGLOBAL block = buildSelectionText(withHeader, true);
  clearSelection();
  UpdateWindow(window());
  if (block == nullptr) return;
  if (OpenClipboard(window())) {
    EmptyClipboard();
    // Once SetClipboardData succeeds the block belongs to the system and must not be freed; only
    // after a failure is it still ours.
    if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    CloseClipboard();
  } else {
    GlobalFree(block);
  }
  hideIfEnlarged();
}

// The chooser names the file; an existing one is replaced only when the
// user agrees; a file that cannot be written is reported.
void BacklogPaneWindow::saveSelection() {
  if (!selection_.exists()) return;
  // The text is fixed before the dialogs open, as their message loops let lines drop or the pane
  // close; the file can still be written then.
  HGLOBAL block = buildSelectionText(false, true);
  clearSelection();
  UpdateWindow(window());
  if (block == nullptr) return;
  const std::shared_ptr<bool> alive = alive_;
  char path[kChooserPathBytes] = "";
  if (chooseSaveFile(window(), Settings.Directory.Log, kSaveTitle, path)) {
    bool write = true;
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
      char question[kMenuTextBytes];
      if (loadText(IDS_SELECTION_SAVE_REPLACE, question, sizeof question) == 0) {
        copyBounded(question, "?", sizeof question);
      }
      char text[kErrorTextMax];
      wsprintf(text, "%s\r\n%s", path, question);
      // A window that is gone cannot own the question, so it is then asked without an owner.
      write = MessageBox(*alive ? window() : nullptr, text, kSaveTitle,
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (write) {
      TextFile file;
      bool written = file.openWrite(path) != 0;
      if (written) {
        file.write(static_cast<LPCSTR>(GlobalLock(block)));
        GlobalUnlock(block);
        file.write("\r\n");
        // The save counts as done only if closing succeeds as well.
        written = file.close() != 0;
      }
      if (!written) showErrorBoxWithText(IDS_SELECTION_SAVE_FAILED, path);
    }
  }
  GlobalFree(block);
  if (*alive) hideIfEnlarged();
}

// ---- Search --------------------------------------------------------------------------

void BacklogPaneWindow::searchBacklog(LPCSTR text, int forward) {
  // Messages are handled during the search, so another request can arrive before this one ends;
  // searching_ turns it away.
  if (searching_ || text == nullptr || text[0] == '\0') return;
  searching_ = true;
  const std::shared_ptr<bool> alive = alive_;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Queued messages are handled between batches of lines; the search
  // stops when the pane went meanwhile.
  const int found = searchBacklogRing(ring_, text, scroll_.top(), forward != 0, [&alive] {
    VQLWindow::pumpMessage();
    return *alive;
  });
  SetCursor(previous);
  // Checked before searching_ is reset, as that member is gone with the pane.
  if (!*alive) return;
  searching_ = false;
  if (found < 0) return;
  if (showPane(true)) return;
  apply(scroll_.toLine(found));
}
