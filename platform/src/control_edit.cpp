// The "EDIT" class, single line: CP932 text with a caret and selection that
// keep double-byte characters whole, typing (a lead byte waits for its
// trail byte), keys, the mouse, a length limit, password and read-only
// fields, the EM_ messages and EN_ notifications.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "control_common.h"

namespace qor::platform::controls {
namespace {

// The most text a field holds, whatever limit is asked for.
constexpr size_t kMaximumEditLength = 1 << 20;
constexpr size_t kDefaultEditLimit = 30000;
// Painting, caret placement and hit testing all start from this margin and must agree on it.
constexpr int kMargin = 2;

// caret, anchor and scroll are byte offsets into text, kept on character starts and within its
// length. The selection is the range between caret and anchor, in either order; equal values mean
// there is none.
struct EditState {
  std::string text;
  size_t caret = 0;
  size_t anchor = 0;  // the other end of the selection
  // Bounds what replaceSelection lets in; WM_SETTEXT and the creation text are held to
  // kMaximumEditLength instead.
  size_t limit = kDefaultEditLimit;
  size_t scroll = 0;  // first byte shown
  bool modified = false;
  bool focused = false;
  // True from the button press to its release; mouse moves extend the selection only meanwhile.
  bool tracking = false;
  // A typed lead byte waiting for its trail byte, or -1. Losing focus or setting the text discards
  // it.
  int pendingLead = -1;
  // Has an effect only with ES_PASSWORD; 0 shows the plain text even then.
  char passwordChar = '*';
  HFONT font = nullptr;
};

// A trail byte can fall in these ranges too, so one byte alone does not tell where a character
// starts. That is why boundaries scans from the beginning of the text.
bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// Byte offsets where characters start, and the end.
std::vector<size_t> boundaries(const std::string& text) {
  std::vector<size_t> at;
  for (size_t i = 0; i < text.size();) {
    at.push_back(i);
    // A lead byte at the very end counts as one character. The bytes 41 82 A0 42 give 0, 1, 3 and
    // 4.
    i += (isLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  at.push_back(text.size());
  return at;
}

// The nearest character start at or before `offset`.
size_t snap(const std::string& text, size_t offset) {
  // An offset past the end becomes the end. In the bytes 41 82 A0 42, offset 2 lies inside a
  // character and yields 1.
  offset = std::min(offset, text.size());
  size_t best = 0;
  for (size_t b : boundaries(text)) {
    if (b > offset) break;
    best = b;
  }
  return best;
}

// Strictly before `offset`, and 0 when nothing precedes it, so callers can detect the start by an
// unchanged position.
size_t previousBoundary(const std::string& text, size_t offset) {
  size_t best = 0;
  for (size_t b : boundaries(text)) {
    if (b >= offset) break;
    best = b;
  }
  return best;
}

// Strictly after `offset`; at the end it returns the text's size, so the position stays put.
size_t nextBoundary(const std::string& text, size_t offset) {
  for (size_t b : boundaries(text)) {
    if (b > offset) return b;
  }
  return text.size();
}

// What is shown: the text, or one password character per character.
std::string shown(HWND hwnd, const EditState& s, size_t from, size_t to) {
  std::string part = s.text.substr(from, to - from);
  if (!(styleOf(hwnd) & ES_PASSWORD) || s.passwordChar == 0) return part;
  // boundaries also lists the end, hence one less: an eight-bit letter and a double-byte character
  // make three entries and two marks.
  return std::string(boundaries(part).size() - 1, s.passwordChar);
}

// Measures what is shown, so password fields line up with their marks. The field's font must
// already be selected into hdc.
int widthOf(HWND hwnd, HDC hdc, const EditState& s, size_t from, size_t to) {
  std::string text = shown(hwnd, s, from, to);
  SIZE size{};
  GetTextExtentPoint32(hdc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The caller must hand the context back with ReleaseDC.
HDC fieldContext(HWND hwnd, const EditState& s) {
  HDC hdc = GetDC(hwnd);
  SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  return hdc;
}

// Keeps the caret in view and puts the system caret on it.
void placeCaret(HWND hwnd, EditState& s) {
  HDC hdc = fieldContext(hwnd, s);
  RECT client;
  GetClientRect(hwnd, &client);
  int room = std::max<int>(client.right - 2 * kMargin, 1);
  // Moving left brings the caret to the left edge at once; moving right scrolls one character at a
  // time until the stretch up to the caret fits.
  if (s.caret < s.scroll) s.scroll = s.caret;
  while (s.scroll < s.caret && widthOf(hwnd, hdc, s, s.scroll, s.caret) > room) {
    s.scroll = nextBoundary(s.text, s.scroll);
  }
  int x = kMargin + widthOf(hwnd, hdc, s, s.scroll, s.caret);
  ReleaseDC(hwnd, hdc);
  // The system caret is shared between windows, so an unfocused field must not move it.
  if (s.focused) SetCaretPos(x, 1);
}

// The notifications are sent, not posted, and the parent may read or change the field while
// handling them. The state is therefore complete before they go out.
void changed(HWND hwnd, EditState& s) {
  s.modified = true;
  placeCaret(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  notifyParent(hwnd, EN_UPDATE);
  notifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; false (with EN_MAXTEXT) when it would pass the
// limit.
bool replaceSelection(HWND hwnd, EditState& s, const std::string& with) {
  size_t from = std::min(s.caret, s.anchor), to = std::max(s.caret, s.anchor);
  std::string insert = with;
  // Free bytes once the selection is gone: limit 10, text 9 and 2 selected leave 3. The inner min
  // stops the subtraction from wrapping when the text is already over the limit.
  size_t room = s.limit - std::min(s.limit, s.text.size() - (to - from));
  if (insert.size() > room) {
    // Cutting at a character start may use less than the room: two double-byte characters into 3
    // bytes leave the first one.
    insert = insert.substr(0, snap(insert, room));
    notifyParent(hwnd, EN_MAXTEXT);
    // The selection is kept when nothing fits. Deletions pass an empty string, which is never
    // larger than the room, so they do not end here.
    if (insert.empty()) {
      MessageBeep(0);
      return false;
    }
  }
  s.text.replace(from, to - from, insert);
  s.caret = s.anchor = from + insert.size();
  changed(hwnd, s);
  return true;
}

// Takes offsets from any source, since both are clamped and snapped here before use.
void select(HWND hwnd, EditState& s, size_t anchor, size_t caret) {
  s.anchor = snap(s.text, anchor);
  s.caret = snap(s.text, caret);
  placeCaret(hwnd, s);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void typed(HWND hwnd, EditState& s, unsigned char c) {
  if (styleOf(hwnd) & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  // Must come before the isLead test: a trail byte can look like a lead byte and would otherwise
  // be held back as a new one.
  if (s.pendingLead >= 0) {
    std::string pair{static_cast<char>(s.pendingLead), static_cast<char>(c)};
    s.pendingLead = -1;
    replaceSelection(hwnd, s, pair);
    return;
  }
  if (c == 0x08) {
    // Without a selection the anchor moves back one character, so both cases share one deletion.
    // At the start of the text nothing changes and no notification goes out.
    if (s.caret == s.anchor) s.anchor = previousBoundary(s.text, s.caret);
    if (s.caret != s.anchor) replaceSelection(hwnd, s, "");
    return;
  }
  if (c < 0x20 || c == 0x7F) return;  // control characters do not go into a line
  if (isLead(c)) {
    s.pendingLead = c;
    return;
  }
  if ((styleOf(hwnd) & ES_NUMBER) && (c < '0' || c > '9')) {
    MessageBeep(0);
    return;
  }
  replaceSelection(hwnd, s, std::string(1, static_cast<char>(c)));
}

void key(HWND hwnd, EditState& s, WPARAM vk) {
  bool extend = GetKeyState(VK_SHIFT) < 0;
  size_t to = s.caret;
  switch (vk) {
    case VK_LEFT: to = previousBoundary(s.text, s.caret); break;
    case VK_RIGHT: to = nextBoundary(s.text, s.caret); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = s.text.size(); break;
    case VK_DELETE:
      if (styleOf(hwnd) & ES_READONLY) return;
      if (s.caret == s.anchor) s.anchor = nextBoundary(s.text, s.caret);
      if (s.caret != s.anchor) replaceSelection(hwnd, s, "");
      return;
    default:
      return;
  }
  // A plain arrow collapses a selection to its edge instead of moving on: with 2 to 5 selected,
  // Left goes to 2 and Right to 5.
  if (!extend && s.caret != s.anchor && (vk == VK_LEFT || vk == VK_RIGHT)) {
    to = vk == VK_LEFT ? std::min(s.caret, s.anchor) : std::max(s.caret, s.anchor);
  }
  // With Shift the anchor stays and the selection grows or shrinks; otherwise both ends move
  // together.
  select(hwnd, s, extend ? s.anchor : to, to);
}

// The character boundary nearest to x (client coordinates).
size_t hit(HWND hwnd, EditState& s, int x) {
  HDC hdc = fieldContext(hwnd, s);
  size_t best = s.scroll;
  int bestDistance = -1;
  for (size_t b : boundaries(s.text)) {
    // Text scrolled off to the left cannot be hit, but text beyond the right edge can, so a drag
    // past that edge reaches hidden characters and select scrolls to them.
    if (b < s.scroll) continue;
    int distance = std::abs(kMargin + widthOf(hwnd, hdc, s, s.scroll, b) - x);
    if (bestDistance < 0 || distance < bestDistance) {
      best = b;
      bestDistance = distance;
    }
  }
  ReleaseDC(hwnd, hdc);
  return best;
}

void paint(HWND hwnd, EditState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  HGDIOBJ oldFont = SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH background = controlColours(hwnd, hdc,
                                     (styleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd) ? WM_CTLCOLORSTATIC
                                                                                             : WM_CTLCOLOREDIT);
  FillRect(hdc, &client, background);
  // Comes after controlColours because the parent may set a text colour on this context while
  // answering.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(hdc, TRANSPARENT);
  size_t from = std::min(s.caret, s.anchor), to = std::max(s.caret, s.anchor);
  bool showSelection = from != to && (s.focused || (styleOf(hwnd) & ES_NOHIDESEL));
  int x = kMargin;
  // Draws one stretch at x and moves x past it, so the calls must follow text order.
  auto run = [&](size_t a, size_t b, bool selected) {
    if (a >= b) return;
    std::string text = shown(hwnd, s, a, b);
    int width = widthOf(hwnd, hdc, s, a, b);
    COLORREF oldText = 0;
    if (selected) {
      RECT r{x, 1, x + width, client.bottom - 1};
      FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      oldText = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    TextOut(hdc, x, 1, text.data(), static_cast<int>(text.size()));
    if (selected) SetTextColor(hdc, oldText);
    x += width;
  };
  size_t start = s.scroll;
  if (showSelection) {
    // The max calls clip to the scrolled start. With scroll 4, selection 2 to 6 and 9 bytes of
    // text, the stretches are 4-4 (skipped), 4-6 highlighted and 6-9.
    run(start, std::max(start, from), false);
    run(std::max(start, from), std::max(start, to), true);
    run(std::max(start, to), s.text.size(), false);
  } else {
    run(start, s.text.size(), false);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

int lineHeight(HWND hwnd, const EditState& s) {
  HDC hdc = GetDC(hwnd);
  SelectObject(hdc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  ReleaseDC(hwnd, hdc);
  return tm.tmHeight;
}

LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* s = trackState<EditState>(hwnd, msg);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  // A message answered here does not reach the switch below.
  if (auto r = commonMessage(hwnd, msg, wParam, lParam, s->font, TextChange::Own)) return *r;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // The name may be a resource ordinal instead of a pointer, which must not be read as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        s->text = std::string(cs->lpszName).substr(0, kMaximumEditLength);
      }
      return TRUE;
    }
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    case WM_SETTEXT:
      s->text = lParam ? std::string(reinterpret_cast<LPCSTR>(lParam)).substr(0, kMaximumEditLength) : "";
      // The old offsets mean nothing in the new text. changed() is not used here, because it would
      // mark the field as modified.
      s->caret = s->anchor = s->scroll = 0;
      s->modified = false;
      s->pendingLead = -1;
      placeCaret(hwnd, *s);
      InvalidateRect(hwnd, nullptr, TRUE);
      notifyParent(hwnd, EN_UPDATE);
      notifyParent(hwnd, EN_CHANGE);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      size_t n = std::min(s->text.size(), static_cast<size_t>(wParam) - 1);
      // A cut copy must not end in half a character: for the bytes 41 82 A0 42 and a buffer of 3,
      // n goes from 2 to 1.
      if (n < s->text.size()) n = snap(s->text, n);
      std::copy_n(s->text.data(), n, reinterpret_cast<char*>(lParam));
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s->text.size());
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
      // Set before placeCaret, which moves the system caret only for a focused field; that caret
      // must exist by then as well.
      s->focused = true;
      CreateCaret(hwnd, nullptr, 1, lineHeight(hwnd, *s));
      placeCaret(hwnd, *s);
      ShowCaret(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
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
      // The cast keeps the sign: under capture the mouse can be left of the field, where x is
      // negative.
      size_t at = hit(hwnd, *s, static_cast<SHORT>(LOWORD(lParam)));
      select(hwnd, *s, (wParam & MK_SHIFT) ? s->anchor : at, at);
      s->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) select(hwnd, *s, s->anchor, hit(hwnd, *s, static_cast<SHORT>(LOWORD(lParam))));
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      select(hwnd, *s, 0, s->text.size());
      return 0;
    case EM_GETSEL: {
      auto from = static_cast<DWORD>(std::min(s->caret, s->anchor));
      auto to = static_cast<DWORD>(std::max(s->caret, s->anchor));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      // The packed result caps each end at 0xFFFF; the pointers receive the full offsets.
      return MAKELRESULT(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
    }
    case EM_SETSEL: {
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      // A negative start drops the selection where the caret is; a negative end means the end of
      // the text, so 0 and -1 select everything.
      if (start < 0) {
        select(hwnd, *s, s->caret, s->caret);  // no selection
        return 0;
      }
      size_t a = static_cast<size_t>(start);
      size_t b = end < 0 ? s->text.size() : static_cast<size_t>(end);
      select(hwnd, *s, std::min(a, b), std::max(a, b));
      return 0;
    }
    case EM_REPLACESEL:
      // Works on read-only fields too, since ES_READONLY is tested in typed and key, not in
      // replaceSelection.
      if (lParam) replaceSelection(hwnd, *s, reinterpret_cast<LPCSTR>(lParam));
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the maximum. Text already longer than a new limit is left alone.
      s->limit = wParam == 0 || wParam > kMaximumEditLength ? kMaximumEditLength : static_cast<size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      LONG_PTR style = GetWindowLong(hwnd, GWL_STYLE);
      SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      s->passwordChar = static_cast<char>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(s->passwordChar);
    case EM_GETLINECOUNT:
      return 1;
    case EM_LINELENGTH:
      return static_cast<LRESULT>(s->text.size());
    case EM_GETLINE: {
      if (lParam == 0) return 0;
      WORD room = 0;
      // The buffer's first WORD holds its capacity and must be read before the text overwrites it.
      // Copying bytes avoids any demand on alignment.
      std::copy_n(reinterpret_cast<const char*>(lParam), sizeof room, reinterpret_cast<char*>(&room));
      size_t n = std::min<size_t>(room, s->text.size());
      std::copy_n(s->text.data(), n, reinterpret_cast<char*>(lParam));
      return static_cast<LRESULT>(n);  // not terminated, as the classic call
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The object's constructor registers the class during static initialisation. CS_DBLCLKS is what
// makes the double-click message arrive.
struct Registration {
  Registration() { registerControlClass("EDIT", editProc, CS_DBLCLKS | CS_PARENTDC); }
} registration;

}  // namespace
}  // namespace qor::platform::controls
