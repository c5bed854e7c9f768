// The line editor's window: docked below the terminal area or floating
// over the terminal window (its frame switched by each click), the
// remembered rectangle, the font and colours, sending the text.
#include <algorithm>
#include <cstring>

#include "shell/font_metrics.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/line_editor.h"

namespace {

constexpr UINT kIdEnter = KEY_FIRST + 15;
constexpr UINT kIdShiftEnter = KEY_FIRST + 46;
constexpr int kLineEditorAccelerators = 23;
constexpr int kLineEditorIcon = 17;
constexpr char kTitle[] = "Line Editor";
constexpr char kClassName[] = "QORLineEditor";
constexpr DWORD kPopupStyle = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_DLGFRAME;
constexpr DWORD kCaptionedStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | WS_CLIPCHILDREN;

// Shared by the editors of all sessions, as the window class is registered under one name; both
// create() calls get its address.
int registered = 0;

int lineHeight() {
  // A height of 0 means that the fonts have not been measured yet, so the first caller has it
  // done.
  if (lineEditFontMetrics.tmHeight == 0) measureConfiguredFonts();
  return static_cast<int>(lineEditFontMetrics.tmHeight);
}

int metric(int index) { return GetSystemMetrics(index); }

// A caption is both of its bits (the dialog frame alone is one of them).
bool captioned(HWND hwnd) {
  // The popup style has WS_DLGFRAME, which is one of the two bits of WS_CAPTION. A plain non-zero
  // test would therefore report a caption on the captionless popup too.
  return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_CAPTION) == WS_CAPTION;
}

}  // namespace

// A setting of zero or less counts as one line, so callers can multiply by the result and compare
// with 1 without a check of their own.
int lineEditorMaxLines() { return Settings.LineEdit.MaxLine < 1 ? 1 : Settings.LineEdit.MaxLine; }

LineEditor* makeLineEditor(HWND terminal, int session, LineHistory* history) {
  return LineEditorWindow::open(new LineEditorWindow, terminal, session, history);
}

LineEditorWindow* LineEditorWindow::open(LineEditorWindow* fresh, HWND terminal, int session,
                                         LineHistory* history) {
  // The watch is set up before creation starts, because a creation that fails midway can destroy
  // the window and with it the object. After a failure, fresh may be used only when gone() says
  // no.
  const CreationWatch watch(fresh);
  if (fresh->createLineEditor(terminal, session, history) != 0) return fresh;
  // A window that existed has deleted its object on its way out.
  if (!watch.gone()) {
    // No window means no WM_DESTROY to give the reserved strip back, so it is released here before
    // the object goes.
    if (fresh->reserved_ != 0) {
      SendMessage(terminal, WM_COMMAND, CMD_RELEASE_BOTTOM, fresh->reserved_);
    }
    delete fresh;
  }
  return nullptr;
}

int LineEditorWindow::createLineEditor(HWND terminalWindow, int session, LineHistory* lines) {
  terminal = terminalWindow;
  port = session;
  history = lines;
  maxLines = lineEditorMaxLines();
  const int frameHeight = 2 * metric(SM_CYBORDER) + 2 * metric(SM_CYDLGFRAME);
  // Sessions count from 1 and the stored rectangles from 0, so session 1 uses entry 0; a number
  // outside the range has no entry to read.
  if (1 <= port && port <= kSessionCount) {
    if (!placeAndSizeFrom(Settings.WindowPosition.RectLineEdit[port - 1])) {
      RECT t{};
      GetWindowRect(terminal, &t);
      x = t.left;
      y = t.top;
      width = t.right - t.left;
      // Room for the lines plus the dialog frame. With 16-pixel lines, three lines, a border of 1
      // and a dialog frame of 3, this is 48 + 8 = 56. The window then starts that far below the
      // terminal window's top.
      height = maxLines * lineHeight() + frameHeight;
      y += height;
    }
  }
  HINSTANCE library = resourceInstance != nullptr ? resourceInstance : ownInstance();
  handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(kLineEditorAccelerators));
  handles.icon = LoadIcon(library, MAKEINTRESOURCE(kLineEditorIcon));
  const HBRUSH background = registered ? nullptr : GetSysColorBrush(COLOR_WINDOW);
  if (Settings.LineEdit.Child) {
    // Set before computeRect(), which chooses its branch by it: the floating branch measures the
    // editor's own window, and that does not exist yet.
    docked = 1;
    const RECT r = computeRect();
    x = r.left;
    y = r.top;
    width = r.right;
    height = r.bottom;
    // The strip is reserved after the rectangle is computed and before the window is created.
    // reserved_ keeps the amount, so that the same height is given back later.
    SendMessage(terminal, WM_COMMAND, CMD_RESERVE_BOTTOM, height);
    reserved_ = height;
    // A failed creation may have deleted this object, so the failure path returns at once and
    // touches no member.
    if (VQLWindow::create(&registered, kClassName, IDC_ARROW, background, kTitle,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_DLGFRAME, 0, terminal,
                          kLineEditorId) == nullptr) {
      return 0;
    }
  } else {
    docked = 0;
    // Owned by its terminal window, so that it stays over it.
    if (VQLWindow::create(&registered, kClassName, IDC_ARROW, background, kTitle, kPopupStyle, 0,
                          terminal, 0) == nullptr) {
      return 0;
    }
  }
  ShowWindow(window(), SW_SHOW);
  UpdateWindow(window());
  if (docked) {
    // The answer is the child that had the focus role before; it is kept so that WM_CLOSE can hand
    // the role back.
    previousFocusChild = reinterpret_cast<HWND>(
        SendMessage(terminal, WM_COMMAND, CMD_SET_FOCUS_CHILD, reinterpret_cast<LPARAM>(window())));
  }
  SetFocus(editWindow());
  return 1;
}

int LineEditorWindow::onCreated() {
  edit = makeEditControl();
  if (edit == nullptr) return -1;
  // The control gets the history pointer before its window exists, so recall is ready for the
  // first key. The same list is filled by sendLineEditorText().
  edit->setHistory(history);
  if (edit->create(
          "EDIT",
          WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
          window(), handles.accelerators, kLineEditControlId, 0) == nullptr) {
    delete edit;
    edit = nullptr;
    return -1;
  }
  font = CreateFontIndirect(&Settings.Fonts.LineEditFont);
  if (font == nullptr) return -1;
  SendMessage(editWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return 0;
}

void LineEditorWindow::sizeEditToClient() {
  // Size changes can come while there is no edit field, before it is made or after it is closed.
  if (editWindow() == nullptr) return;
  RECT client{};
  GetClientRect(window(), &client);
  MoveWindow(editWindow(), 0, 0, client.right, client.bottom, TRUE);
}

void LineEditorWindow::tellClosed() {
  if (told_) return;
  // Set before the message goes out, so that a close which leads to WM_DESTROY, or a call that
  // comes back in during the message, does not tell the terminal twice.
  told_ = true;
  SendMessage(terminal, WM_COMMAND, CMD_LINE_EDITOR_CLOSED, 0);
}

LRESULT LineEditorWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
      if (editWindow() != nullptr) SetFocus(editWindow());
      return 0;
    case WM_CTLCOLOREDIT: {
      const COLORREF back = Settings.Color.EditBack;
      auto dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, back);
      SetTextColor(dc, Settings.Color.EditText);
      // The brush is kept between messages because the control paints with it after this returns.
      // It is made again only when the configured colour has changed, and the old one is deleted
      // then; onNcDestroy() deletes the last.
      if (brush_ == nullptr || brushColour_ != back) {
        if (brush_ != nullptr) DeleteObject(brush_);
        brush_ = CreateSolidBrush(back);
        brushColour_ = back;
      }
      return reinterpret_cast<LRESULT>(brush_);
    }
    case WM_LBUTTONDOWN:
      if (!docked) switchFrame();
      return 0;
    case WM_CLOSE:
      if (docked) {
        SendMessage(terminal, WM_COMMAND, CMD_SET_FOCUS_CHILD,
                    reinterpret_cast<LPARAM>(previousFocusChild));
      }
      if (editWindow() != nullptr) {
        // The control lets go of the font first, since onNcDestroy() deletes it.
        SendMessage(editWindow(), WM_SETFONT, 0, FALSE);
        SendMessage(editWindow(), WM_CLOSE, 0, 0);
      }
      // The control's object deletes itself with its window, so the pointer is dropped here and
      // later messages find no edit field.
      edit = nullptr;
      tellClosed();
      return defaultProc(message, wParam, lParam);
    case WM_DESTROY:
      // Destroyed without a close (its terminal window went first): the
      // window forgets it all the same.
      tellClosed();
      if (reserved_ != 0) {
        SendMessage(terminal, WM_COMMAND, CMD_RELEASE_BOTTOM, reserved_);
        // Cleared once released, so that the same strip is not given back a second time.
        reserved_ = 0;
      }
      // A parent gets WM_DESTROY before its children do, so the pointer is dropped while the
      // control still exists.
      edit = nullptr;
      return defaultProc(message, wParam, lParam);
    default:
      return defaultProc(message, wParam, lParam);
  }
}

LRESULT LineEditorWindow::onCommand(WPARAM wParam, WPARAM, UINT, HWND control) {
  const UINT id = LOWORD(wParam);
  if (id == CMD_FOCUS_GAINED) {
    // Focus goes to this window, whose WM_SETFOCUS passes it on to the edit field.
    if (docked) SetFocus(window());
  } else if (id == kIdEnter || id == kIdShiftEnter) {
    sendLineEditorText();
  } else if (id >= KEY_FIRST && id < KEY_FIRST + KEY_COUNT) {
    SendMessage(terminal, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control));
  }
  return 0;
}

// The result is a position and a size in a RECT: callers use right as the width and bottom as the
// height. The floating branch expects the window's style to be switched already while its
// rectangle is still the one of the old frame.
RECT LineEditorWindow::computeRect() const {
  const int t = maxLines * lineHeight();
  if (docked) {
    RECT area{};
    SendMessage(terminal, WM_COMMAND, CMD_GET_TERMINAL_RECT, reinterpret_cast<LPARAM>(&area));
    LONG top = area.bottom - (t + 2 * metric(SM_CYDLGFRAME) + 2 * metric(SM_CYBORDER));
    // A terminal area too low for the editor shortens it: the top stops at the area's top and the
    // height becomes the whole area.
    if (top < area.top) top = area.top;
    return {area.left, top, area.right, area.bottom - top};
  }
  RECT w{};
  GetWindowRect(window(), &w);
  LONG top = w.top;
  LONG h = w.bottom - w.top;
  const int caption = metric(SM_CYCAPTION);
  const int frame = metric(SM_CYFRAME);
  // The top moves by the caption and frame so that the text keeps its place on the screen. With a
  // caption of 23, a frame of 4 and 48 pixels of lines, a popup at 200 with height 56 becomes a
  // captioned window at 173 with height 48 + 23 + 8 = 79. The other branch turns that back into
  // 200 and 56.
  if (captioned(window())) {
    top -= caption + frame;
    h = t < h ? t + caption + 2 * frame : h + caption + frame;
  } else {
    top += caption + frame;
    h = t < h ? t + 2 * metric(SM_CYBORDER) + 2 * metric(SM_CYDLGFRAME) : h - caption - frame;
  }
  return {w.left, top, w.right - w.left, h};
}

void LineEditorWindow::switchFrame() {
  HWND hwnd = window();
  const bool popup = (GetWindowLong(hwnd, GWL_STYLE) & WS_POPUP) != 0;
  // The style changes before computeRect(), which reads it to learn which frame to compute for.
  // The new frame is drawn only through SWP_FRAMECHANGED in the call below.
  SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(popup ? kCaptionedStyle : kPopupStyle));
  const RECT r = computeRect();
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right, r.bottom, SWP_NOZORDER | SWP_FRAMECHANGED);
  InvalidateRect(hwnd, nullptr, TRUE);
}

int LineEditorWindow::onWindowPosChanged() {
  HWND hwnd = window();
  // A docked editor's place follows from the terminal area, so only a floating one in its normal
  // state is remembered, under its session.
  if (!docked && placedNormally() && 1 <= port && port <= kSessionCount) {
    WindowRect& stored = Settings.WindowPosition.RectLineEdit[port - 1];
    rememberRect(stored);
    // Stored as the captionless popup's rectangle.
    if (captioned(hwnd)) {
      stored.y += metric(SM_CYCAPTION) + metric(SM_CYFRAME);
    }
  }
  sizeEditToClient();
  return 1;
}

void LineEditorWindow::onGetMinMaxInfo(LPMINMAXINFO info) {
  // Windows sends this message during creation as well, before the window handle is known, and
  // computeRect() needs the handle.
  if (docked || info == nullptr || window() == nullptr) return;
  info->ptMaxTrackSize.y = computeRect().bottom;
  // The lower limit is one line of text plus the frame the window has at the moment.
  info->ptMinTrackSize.y =
      lineHeight() + (captioned(window()) ? metric(SM_CYCAPTION) + 2 * metric(SM_CYFRAME)
                                          : 2 * metric(SM_CYBORDER) + 2 * metric(SM_CYDLGFRAME));
}

void LineEditorWindow::redock() {
  if (!docked || window() == nullptr) return;
  RECT r = computeRect();
  // The strip is already taken out of the terminal area here, so the editor belongs just below it.
  // computeRect() makes the height the area's bottom minus the top, so top plus height is that
  // bottom edge: 540 + 60 = 600.
  SetWindowPos(window(), nullptr, r.left, r.top + r.bottom, r.right, r.bottom,
               SWP_NOZORDER | SWP_FRAMECHANGED);
  sizeEditToClient();
}

void LineEditorWindow::applyFont() {
  // The new font is made before the old one is given up, so when this fails the field keeps the
  // font it has.
  HFONT replaced = CreateFontIndirect(&Settings.Fonts.LineEditFont);
  if (replaced != nullptr && editWindow() != nullptr) {
    SendMessage(editWindow(), WM_SETFONT, reinterpret_cast<WPARAM>(replaced), TRUE);
    // Deleted after WM_SETFONT, when the control no longer uses it.
    if (font != nullptr) DeleteObject(font);
    font = replaced;
  } else if (replaced != nullptr) {
    DeleteObject(replaced);
  }
  RECT r = computeRect();
  if (docked) {
    // The old strip is released before the rectangle is computed again, so that the new one is
    // measured from the full area; otherwise the editor would be placed above its own old strip.
    SendMessage(terminal, WM_COMMAND, CMD_RELEASE_BOTTOM, reserved_);
    reserved_ = 0;
    r = computeRect();
    SendMessage(terminal, WM_COMMAND, CMD_RESERVE_BOTTOM, r.bottom);
    reserved_ = r.bottom;
  }
  SetWindowPos(window(), nullptr, r.left, r.top, r.right, r.bottom,
               SWP_NOZORDER | SWP_FRAMECHANGED);
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
  sizeEditToClient();
}

void LineEditorWindow::sendLineEditorText() {
  HWND hwnd = editWindow();
  if (hwnd == nullptr) return;
  const auto length = static_cast<SIZE_T>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  // One byte more than the text, for the terminating null that WM_GETTEXT writes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
  if (auto* text = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr) {
    SendMessage(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text));
    // An empty text is still sent to the terminal but leaves no entry in the history.
    if (text[0] != '\0' && history != nullptr) history->add(text);
    // The text is lent for the length of this call: the block is unlocked and freed right after
    // it.
    SendMessage(terminal, WM_COMMAND, CMD_SEND_LINE, reinterpret_cast<LPARAM>(text));
    GlobalUnlock(block);
  }
  if (block != nullptr) GlobalFree(block);
  // The terminal's send may have closed the editor.
  if (editWindow() != nullptr)
    SendMessage(editWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
}

void LineEditorWindow::putChar(BYTE c) { lineEditorPutChar(c, 0); }

// Characters go in as WM_CHAR messages, so overwrite typing applies to them as to typed ones. In a
// one-line editor a carriage return is dropped; it neither breaks the line nor sends the text.
void LineEditorWindow::lineEditorPutChar(BYTE c, BYTE second) {
  if (editWindow() == nullptr) return;
  if (maxLines == 1 && c == '\r') return;
  if (second != 0) {
    // The trail byte after the lead byte, as the keyboard delivers them.
    SendMessage(editWindow(), WM_CHAR, c, 1);
    SendMessage(editWindow(), WM_CHAR, second, 1);
    return;
  }
  SendMessage(editWindow(), WM_CHAR, c, 1);
}

void LineEditorWindow::close() {
  // The close runs to its end inside this call and deletes the object in onNcDestroy(), so a
  // caller must not use its pointer afterwards.
  if (window() != nullptr) SendMessage(window(), WM_CLOSE, 0, 0);
}

// The text as one block (one-line editor), or as its first line and the
// rest after the line break.
void LineEditorWindow::takeText(HGLOBAL* first, HGLOBAL* rest) {
  *first = *rest = nullptr;
  HWND hwnd = editWindow();
  if (hwnd == nullptr) return;
  const auto length = static_cast<SIZE_T>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  HGLOBAL whole = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
  auto* text = whole != nullptr ? static_cast<char*>(GlobalLock(whole)) : nullptr;
  // Both results are still null here, which is how the caller learns that there was no text to
  // take.
  if (text == nullptr) {
    if (whole != nullptr) GlobalFree(whole);
    return;
  }
  SendMessage(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text));
  if (lineEditorMaxLines() == 1) {
    // The block itself is handed over, unlocked, and from here on the caller has to free it.
    GlobalUnlock(whole);
    *first = whole;
    return;
  }
  const size_t size = std::strlen(text);
  size_t end = 0;
  while (end < size && text[end] != '\r') ++end;
  // For "ab\r\ncd", end is 2 and after is 4, so the blocks hold "ab" and "cd". Without a break
  // both equal the size, and the rest is a block with an empty string, not null.
  size_t after = end;
  while (after < size && (text[after] == '\r' || text[after] == '\n')) ++after;
  auto copyOut = [](const char* from, size_t n) -> HGLOBAL {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n + 1);
    auto* into = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (into == nullptr) {
      if (block != nullptr) GlobalFree(block);
      return nullptr;
    }
    // No null is copied: the block is one byte longer than n and starts out zeroed, which ends the
    // string.
    std::memcpy(into, from, n);
    GlobalUnlock(block);
    return block;
  };
  *first = copyOut(text, end);
  // The rest is copied only when the first line was, so a null first block means that there is no
  // second one to free.
  if (*first != nullptr) *rest = copyOut(text + after, size - after);
  GlobalUnlock(whole);
  GlobalFree(whole);
}

void LineEditorWindow::onNcDestroy() {
  // The child windows are gone by the time this message comes, so nothing still draws with the
  // font or the brush.
  if (font != nullptr) DeleteObject(font);
  font = nullptr;
  if (brush_ != nullptr) DeleteObject(brush_);
  brush_ = nullptr;
  delete this;
}
