// The "EDIT" class, single and multi-line: CP932 text with a caret and
// selection that keep double-byte characters (and CR LF line breaks)
// whole, typing (a lead byte waits for its trail byte), keys, the mouse, a
// length limit, password and read-only fields, the clipboard, the EM_
// messages and EN_ notifications.
#include "control_edit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include "win/text.h"

namespace qor::platform::controls::edit {

// The most text a field holds, whatever limit is asked for.
constexpr size_t kMaximumEditLength = 1 << 20;
constexpr size_t kDefaultEditLimit = 30000;

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool isMultiLine(HWND hwnd) { return (styleOf(hwnd) & ES_MULTILINE) != 0; }
// The anchor is the fixed end and the caret the moving one, so either may come first; equal values
// mean no selection.
size_t selectionStart(const EditState& s) { return std::min(s.caret, s.anchor); }
size_t selectionEnd(const EditState& s) { return std::max(s.caret, s.anchor); }

namespace {

// Character and line numbers are ints, as the classic calls read them (a
// 32-bit -1 is -1 too).
int intOf(WPARAM wParam) { return static_cast<int>(static_cast<uint32_t>(wParam)); }

bool readOnly(HWND hwnd) { return (styleOf(hwnd) & ES_READONLY) != 0; }

// The follow-up to each edit made by replaceSelection. The parent hears EN_UPDATE before the
// repaint is asked for and EN_CHANGE after it. setText does not come through here, so WM_SETTEXT
// sends both itself.
void changed(HWND hwnd, EditState& s) {
  s.modified = true;
  textChanged(s);
  notifyParent(hwnd, EN_UPDATE);
  placeCaret(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  notifyParent(hwnd, EN_CHANGE);
}

// Keys, the mouse and EM_SETSEL all set the selection here, so neither end is left inside a
// double-byte character.
void select(HWND hwnd, EditState& s, size_t anchor, size_t caret) {
  s.anchor = snap(s.text, anchor);
  s.caret = snap(s.text, caret);
  placeCaret(hwnd, s);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Only stores the text; repainting and notifying are up to WM_SETTEXT. The limit set by
// EM_LIMITTEXT is not applied, only the fixed maximum.
void setText(HWND hwnd, EditState& s, LPCSTR text) {
  std::string value = text ? std::string(text).substr(0, kMaximumEditLength) : std::string();
  s.text = isMultiLine(hwnd) ? withCrLf(value) : value;
  s.caret = s.anchor = 0;
  s.xOffset = 0;
  s.firstLine = 0;
  s.modified = false;
  // Otherwise a lead byte typed into the old text would join the next byte typed into the new one.
  s.pendingLead = -1;
  textChanged(s);
}

// The order of the tests matters: Ctrl+C comes before the read-only test so that it works in such
// a field, and a waiting lead byte is settled before the new byte is judged by itself.
void typed(HWND hwnd, EditState& s, unsigned char c) {
  switch (c) {
    case 0x03:
      copySelection(hwnd, s);
      return;  // Ctrl+C
    case 0x16:
      paste(hwnd, s);
      return;  // Ctrl+V
    case 0x18:
      cutSelection(hwnd, s);
      return;  // Ctrl+X
    default:
      break;
  }
  if (readOnly(hwnd)) {
    MessageBeep(0);
    return;
  }
  s.goalX = -1;
  // Both bytes go in as one string: 0x83 is held, then 0x41 completes it. If the limit leaves room
  // for one byte only, neither goes in.
  if (s.pendingLead >= 0) {
    std::string pair{static_cast<char>(s.pendingLead), static_cast<char>(c)};
    s.pendingLead = -1;
    // A byte that cannot be a trail byte goes on as an ordinary one, so a backspace after a lead
    // byte drops that byte and also deletes the character before the caret.
    bool trail = c >= 0x40 && c <= 0xFC && c != 0x7F;
    if (trail) {
      replaceSelection(hwnd, s, pair);
      return;
    }
    // A lead byte without its trail byte is dropped.
  }
  if (c == 0x08) {
    // With no selection, the character before the caret is made one and then replaced with
    // nothing. At the start of the text both ends stay equal and no notification is sent.
    if (s.caret == s.anchor) s.anchor = previousBoundary(s.text, s.caret);
    if (s.caret != s.anchor) replaceSelection(hwnd, s, "");
    return;
  }
  bool multi = isMultiLine(hwnd);
  // Either character puts in a whole CR LF pair. In a single-line field they fall through to the
  // control character test and are dropped.
  if (multi && (c == '\r' || c == '\n')) {
    replaceSelection(hwnd, s, "\r\n");
    return;
  }
  if (multi && c == '\t') {
    replaceSelection(hwnd, s, "\t");
    return;
  }
  if (c < 0x20 || c == 0x7F) return;  // other control characters do not go into the text
  if (QorIsLeadByte(c)) {
    s.pendingLead = c;
    return;
  }
  if ((styleOf(hwnd) & ES_NUMBER) && (c < '0' || c > '9')) {
    MessageBeep(0);
    return;
  }
  replaceSelection(hwnd, s, std::string(1, static_cast<char>(c)));
}

// The caret one line up or down, keeping its x.
size_t verticalMove(HWND hwnd, EditState& s, long lines) {
  const auto& all = linesOf(hwnd, s);
  long line = static_cast<long>(lineOf(all, s.caret)) + lines;
  // The x is taken once at the start of a run of vertical moves, so passing through a short line
  // does not lose the column. Other moves set goalX back to -1.
  if (s.goalX < 0) s.goalX = caretX(hwnd, s);
  if (line < 0) return lines < -1 ? 0 : s.caret;
  if (line >= static_cast<long>(all.size())) return lines > 1 ? s.text.size() : s.caret;
  return hitInLine(hwnd, s, static_cast<size_t>(line), s.goalX);
}

void key(HWND hwnd, EditState& s, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool multi = isMultiLine(hwnd);
  const auto& lines = linesOf(hwnd, s);
  const Line& line = lines[lineOf(lines, s.caret)];
  size_t to = s.caret;
  bool keepGoal = false;
  switch (vk) {
    case VK_LEFT:
      to = previousBoundary(s.text, s.caret);
      break;
    case VK_RIGHT:
      to = nextBoundary(s.text, s.caret);
      break;
    case VK_HOME:
      to = (control || !multi) ? 0 : line.start;
      break;
    case VK_END:
      to = (control || !multi) ? s.text.size() : line.end;
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      // In a single-line field Up and Down act as Left and Right. The page keys leave the caret
      // where it is, though without Shift they still drop the selection.
      if (!multi) {
        if (vk == VK_UP) to = previousBoundary(s.text, s.caret);
        if (vk == VK_DOWN) to = nextBoundary(s.text, s.caret);
        break;
      }
      // A page is one line short of the view, so a line of the old page stays visible: 9 lines
      // move by 8. The move is at least one line, even in a very low field.
      long page = std::max(1, visibleLines(hwnd, s) - 1);
      long step = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
      to = verticalMove(hwnd, s, step);
      keepGoal = true;
      break;
    }
    case VK_DELETE:
      // Shift+Delete cuts a selection; without one it deletes as Delete
      // does (a program may hand the field a Delete while Shift is held).
      if (shift && s.caret != s.anchor) {
        cutSelection(hwnd, s);
      } else if (!readOnly(hwnd)) {
        // Works as backspace does, but the anchor moves forward over the next character; at the
        // end of the text nothing happens.
        if (s.caret == s.anchor) s.anchor = nextBoundary(s.text, s.caret);
        if (s.caret != s.anchor) replaceSelection(hwnd, s, "");
      }
      s.goalX = -1;
      return;
    case VK_INSERT:
      if (shift && !control) paste(hwnd, s);
      if (control && !shift) copySelection(hwnd, s);
      return;
    default:
      return;
  }
  if (!keepGoal) s.goalX = -1;
  // Left or Right without Shift closes a selection at its edge and does not step on from the
  // caret: with 3 to 7 selected, Left goes to 3 and Right to 7.
  if (!shift && s.caret != s.anchor && (vk == VK_LEFT || vk == VK_RIGHT)) {
    to = vk == VK_LEFT ? selectionStart(s) : selectionEnd(s);
  }
  // Shift keeps the anchor and so extends the selection; otherwise both ends move together.
  select(hwnd, s, shift ? s.anchor : to, to);
}

// The word (characters up to a blank or line end) around an offset.
void selectWord(HWND hwnd, EditState& s, size_t at) {
  const auto& lines = linesOf(hwnd, s);
  const Line& line = lines[lineOf(lines, at)];
  // The scan runs from the line's start, moving `from` past each blank before the offset. In "one
  // two", offset 5 selects 4 to 7; offset 3, the blank itself, selects the word before it, 0 to 3.
  size_t from = line.start, to = line.start;
  for (size_t i = line.start; i < line.end; i = nextBoundary(s.text, i)) {
    size_t next = nextBoundary(s.text, i);
    if (isBlankAt(s.text, i)) {
      if (i >= at) break;
      from = next;
    }
    to = next;
    if (i >= at && isBlankAt(s.text, next)) break;
  }
  select(hwnd, s, from, std::max(from, std::min(to, line.end)));
}

// A negative number means the caret's line. Other numbers come back unchecked, so the caller must
// compare them with the line count.
size_t lineIndexOf(HWND hwnd, EditState& s, WPARAM wParam) {
  const auto& lines = linesOf(hwnd, s);
  auto line = intOf(wParam);
  if (line < 0) return lineOf(lines, s.caret);
  return static_cast<size_t>(line);
}

LRESULT editMessage(HWND hwnd, EditState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_GETSEL: {
      auto from = static_cast<DWORD>(selectionStart(s));
      auto to = static_cast<DWORD>(selectionEnd(s));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      // The packed answer stops at 65535 for each end; offsets beyond that are complete only
      // through the two pointers.
      return MAKELRESULT(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
    }
    case EM_SETSEL: {
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      s.goalX = -1;
      // A negative start drops the selection where the caret stands, whatever the end says.
      if (start < 0) {
        select(hwnd, s, s.caret, s.caret);  // no selection
        return 0;
      }
      size_t a = static_cast<size_t>(start);
      // So 0 and -1 select the whole text, with the caret at its end. A start beyond the end is
      // kept as given, with the anchor after the caret.
      size_t b = end < 0 ? s.text.size() : static_cast<size_t>(end);
      select(hwnd, s, a, b);
      return 0;
    }
    case EM_REPLACESEL:
      s.goalX = -1;
      if (lParam) {
        std::string_view with = reinterpret_cast<LPCSTR>(lParam);
        // Neither this nor replaceSelection looks at ES_READONLY, so a program can still change a
        // field the user cannot type into.
        replaceSelection(hwnd, s, isMultiLine(hwnd) ? withCrLf(with) : std::string(with));
      }
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit, 1048576 bytes. Text already longer than a new limit is
      // not cut; it only leaves no room for more.
      s.limit = wParam == 0 || wParam > kMaximumEditLength ? kMaximumEditLength
                                                           : static_cast<size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_GETMODIFY:
      return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      LONG_PTR style = GetWindowLong(hwnd, GWL_STYLE);
      SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      s.passwordChar = static_cast<char>(wParam);
      textChanged(s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(s.passwordChar);
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(linesOf(hwnd, s).size());
    case EM_LINEFROMCHAR: {
      auto at = intOf(wParam);
      // A negative offset asks for the line where the selection starts, and one past the end
      // counts as the end of the text.
      size_t offset = at < 0 ? selectionStart(s) : std::min(static_cast<size_t>(at), s.text.size());
      return static_cast<LRESULT>(lineOf(linesOf(hwnd, s), offset));
    }
    case EM_LINEINDEX: {
      const auto& lines = linesOf(hwnd, s);
      size_t line = lineIndexOf(hwnd, s, wParam);
      return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_LINELENGTH: {
      const auto& lines = linesOf(hwnd, s);
      auto at = intOf(wParam);
      if (at >= 0) {
        const Line& line = lines[lineOf(lines, std::min(static_cast<size_t>(at), s.text.size()))];
        return static_cast<LRESULT>(line.end - line.start);
      }
      // The characters of the selection's lines that are not selected.
      const Line& first = lines[lineOf(lines, selectionStart(s))];
      const Line& last = lines[lineOf(lines, selectionEnd(s))];
      // With 3 to 7 selected in a line of 10 this gives 3 + 3 = 6. The minimum covers a selection
      // that ends beyond the line's end, where the unsigned difference would wrap.
      return static_cast<LRESULT>((selectionStart(s) - first.start) +
                                  (last.end - std::min(last.end, selectionEnd(s))));
    }
    case EM_GETLINE: {
      if (lParam == 0) return 0;
      const auto& lines = linesOf(hwnd, s);
      size_t index = isMultiLine(hwnd) ? static_cast<size_t>(wParam) : 0;
      if (index >= lines.size()) return 0;
      // The caller puts the buffer's size in its first WORD. It must be read before the text
      // overwrites it, and it is copied bytewise because a character buffer need not be aligned
      // for a WORD.
      WORD room = 0;
      std::copy_n(reinterpret_cast<const char*>(lParam), sizeof room,
                  reinterpret_cast<char*>(&room));
      const Line& line = lines[index];
      size_t n = std::min<size_t>(room, line.end - line.start);
      std::copy_n(s.text.data() + line.start, n, reinterpret_cast<char*>(lParam));
      return static_cast<LRESULT>(n);  // not terminated, as the classic call
    }
    case EM_SCROLLCARET:
      placeCaret(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case EM_LINESCROLL:
      if (!isMultiLine(hwnd)) return FALSE;
      {
        HDC hdc = GetDC(hwnd);
        SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRIC tm{};
        GetTextMetrics(hdc, &tm);
        ReleaseDC(hwnd, hdc);
        // The horizontal amount comes in characters and is turned into pixels by the font's
        // average width: 3 characters of 8 pixels scroll by 24.
        scrollBy(hwnd, s, static_cast<long>(lParam), intOf(wParam) * tm.tmAveCharWidth);
      }
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      if (isMultiLine(hwnd)) return static_cast<LRESULT>(s.firstLine);
      // A single-line field answers with the first visible character, not a line.
      return static_cast<LRESULT>(hitInLine(hwnd, s, 0, s.xOffset));
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* s = trackState<EditState>(hwnd, msg);
  // No state exists before WM_NCCREATE, and trackState has just freed it at WM_NCDESTROY; the
  // default procedure takes both cases.
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  // A new font changes the measured text as much as an edit would. This has to come first, as
  // commonMessage answers WM_SETFONT and the procedure returns.
  if (msg == WM_SETFONT) textChanged(*s);
  if (auto r = commonMessage(hwnd, msg, wParam, lParam, s->font, TextChange::Own)) return *r;
  switch (msg) {
    case WM_NCCREATE: {
      s->limit = kDefaultEditLimit;
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // The name may be a resource number in place of a pointer, and must not be read as text
      // then. The first text is stored without notifying the parent.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::string text = std::string(cs->lpszName).substr(0, kMaximumEditLength);
        s->text = (cs->style & ES_MULTILINE) ? withCrLf(text) : text;
      }
      return TRUE;
    }
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_SIZE:
      textChanged(*s);
      if (s->focused) placeCaret(hwnd, *s);
      return 0;
    case WM_SETTEXT:
      setText(hwnd, *s, reinterpret_cast<LPCSTR>(lParam));
      notifyParent(hwnd, EN_UPDATE);
      placeCaret(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      notifyParent(hwnd, EN_CHANGE);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      size_t n = std::min(s->text.size(), static_cast<size_t>(wParam) - 1);
      // The size includes the terminator, so a buffer of 5 takes 4 bytes. If the fourth is the
      // first half of a double-byte character, the cut moves back and 3 are copied.
      if (n < s->text.size()) n = snap(s->text, n);
      std::copy_n(s->text.data(), n, reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s->text.size());
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (!isMultiLine(hwnd)) return code;
      code |= DLGC_WANTTAB;
      // Return is claimed only with ES_WANTRETURN; otherwise the dialog keeps it for its default
      // button.
      if ((styleOf(hwnd) & ES_WANTRETURN) && wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      s->focused = true;
      // A message queue has one caret, so it is made when the focus arrives and destroyed when it
      // leaves. It is placed before it is shown, so it does not appear in the wrong spot.
      CreateCaret(hwnd, nullptr, 1, lineHeight(hwnd, *s));
      placeCaret(hwnd, *s);
      ShowCaret(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // A character half typed before the focus left must not be completed by a byte typed after
      // it returns.
      s->pendingLead = -1;
      DestroyCaret();
      InvalidateRect(hwnd, nullptr, FALSE);
      notifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_CHAR:
      typed(hwnd, *s, static_cast<unsigned char>(wParam));
      return 0;
    case WM_KEYDOWN:
      key(hwnd, *s, wParam);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      s->goalX = -1;
      size_t at = hitPoint(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)),
                           static_cast<SHORT>(HIWORD(lParam)));
      select(hwnd, *s, (wParam & MK_SHIFT) ? s->anchor : at, at);
      s->tracking = true;
      // With the capture the drag goes on outside the field, where coordinates can be negative;
      // this is why they are read as signed 16-bit values.
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) {
        select(hwnd, *s, s->anchor,
               hitPoint(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)),
                        static_cast<SHORT>(HIWORD(lParam))));
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns. That
        // message also ends a drag when another window takes the capture.
        s->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      if (isMultiLine(hwnd)) {
        selectWord(hwnd, *s,
                   hitPoint(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)),
                            static_cast<SHORT>(HIWORD(lParam))));
      } else {
        select(hwnd, *s, 0, s->text.size());
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (!isMultiLine(hwnd)) return DefWindowProc(hwnd, msg, wParam, lParam);
      // One notch of 120 scrolls three lines, towards the start when positive. Multiplying before
      // dividing keeps small steps: 40 gives one line.
      scrollBy(hwnd, *s, -3 * static_cast<SHORT>(HIWORD(wParam)) / 120, 0);
      return 0;
    case WM_CUT:
      cutSelection(hwnd, *s);
      return 0;
    case WM_COPY:
      copySelection(hwnd, *s);
      return 0;
    case WM_PASTE:
      paste(hwnd, *s);
      return 0;
    case WM_CLEAR:
      clearSelection(hwnd, *s);
      return 0;
    default:
      return editMessage(hwnd, *s, msg, wParam, lParam);
  }
}

struct Registration {
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and double-clicks would not
  // select.
  Registration() { registerControlClass("EDIT", editProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;

}  // namespace

// Typing, deleting and EM_REPLACESEL change the text here. False means nothing fitted, and the
// text and selection are as before.
bool replaceSelection(HWND hwnd, EditState& s, std::string_view with) {
  size_t from = selectionStart(s), to = selectionEnd(s);
  std::string insert(with);
  // The selected text counts as free space: limit 10, length 9 and 3 selected leave 10 - 6 = 4.
  // The inner minimum keeps the unsigned result at 0 when the text is already over the limit.
  size_t room = s.limit - std::min(s.limit, s.text.size() - (to - from));
  if (insert.size() > room) {
    // The part that fits still goes in, cut at a whole character, and the parent is told.
    // Replacing with nothing never gets here, so deleting works in a full field.
    insert = insert.substr(0, snap(insert, room));
    notifyParent(hwnd, EN_MAXTEXT);
    if (insert.empty()) {
      MessageBeep(0);
      return false;
    }
  }
  s.text.replace(from, to - from, insert);
  // The caret stays on a character start.
  s.caret = s.anchor = snap(s.text, from + insert.size());
  changed(hwnd, s);
  return true;
}

}  // namespace qor::platform::controls::edit
