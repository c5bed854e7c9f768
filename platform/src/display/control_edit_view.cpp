// The "EDIT" class: lines of the field, scrolling the caret into view,
// hit testing and painting.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "control_edit.h"

namespace qor::platform::controls::edit {
namespace {

constexpr int kMargin = 2;  // left and right of the text
constexpr int kTop = 1;
constexpr int kTabColumns = 8;  // TAB stops, in average character widths

HGDIOBJ fontOf(const EditState& s) { return s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT); }

// A password character of 0 turns masking off, and a multi-line field ignores ES_PASSWORD.
bool isPassword(HWND hwnd, const EditState& s) {
  return !isMultiLine(hwnd) && (styleOf(hwnd) & ES_PASSWORD) && s.passwordChar != 0;
}

// Widths of characters in the field's font, measured once each.
class Measure {
 public:
  // Keeps a reference to the state and holds the window's DC until destroyed, so it is made for
  // one operation. Its cached widths therefore never outlive a change of font.
  Measure(HWND hwnd, const EditState& s) : hwnd_(hwnd), s_(s), hdc_(GetDC(hwnd)) {
    SelectObject(hdc_, fontOf(s));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc_, &tm);
    // At least 1, because at() divides by it.
    tab_ = std::max<int>(1, tm.tmAveCharWidth * kTabColumns);
    password_ = isPassword(hwnd, s);
  }
  ~Measure() { ReleaseDC(hwnd_, hdc_); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  // The width of the character at `at` when drawn at x.
  int at(size_t offset, int x) {
    const std::string& t = s_.text;
    // Comes before the TAB test so that a TAB is masked too, and every character, double-byte or
    // not, takes the width of the password character.
    if (password_) return of(std::string(1, s_.passwordChar));
    // The distance to the next stop: with stops every 48 pixels, x = 50 gives 46, and x = 48 gives
    // a full 48, never 0.
    if (t[offset] == '\t') return tab_ - (x % tab_);
    return of(t.substr(offset, stepAt(t, offset)));
  }
  // x of each boundary of [from, to), from 0, and the end.
  std::vector<int> positions(size_t from, size_t to) {
    std::vector<int> xs;
    int x = 0;
    for (size_t i = from; i < to; i += stepAt(s_.text, i)) {
      xs.push_back(x);
      x += at(i, x);
    }
    // The closing x makes one entry more than there are characters, so even an empty range has a
    // back().
    xs.push_back(x);
    return xs;
  }
  HDC dc() const { return hdc_; }

 private:
  int of(const std::string& ch) {
    unsigned key = 0;
    // Packs the one or two bytes of a character into the key, so 0x82 0xA0 becomes 0x82A0.
    for (char c : ch) key = (key << 8) | static_cast<unsigned char>(c);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    SIZE size{};
    GetTextExtentPoint32(hdc_, ch.data(), static_cast<int>(ch.size()), &size);
    cache_[key] = size.cx;
    return size.cx;
  }
  HWND hwnd_;
  const EditState& s_;
  HDC hdc_;
  int tab_ = 1;
  bool password_ = false;
  std::unordered_map<unsigned, int> cache_;
};

int textRoom(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Never 0, which layoutLines would take as no wrapping.
  return std::max<int>(client.right - 2 * kMargin, 1);
}

bool wraps(HWND hwnd) {
  // Either horizontal scrolling style lets lines run on past the right edge, so they are then not
  // wrapped.
  return isMultiLine(hwnd) && !(styleOf(hwnd) & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The boundaries of a line with their x positions.
struct LineRun {
  std::vector<size_t> offsets;
  std::vector<int> xs;
};

LineRun runOf(Measure& m, const EditState& s, const Line& line) {
  LineRun run;
  for (size_t i = line.start; i < line.end; i += stepAt(s.text, i)) run.offsets.push_back(i);
  // The line's end closes the list, matching the final x from positions(): offsets and xs have
  // equal length, and character i spans entries i and i + 1.
  run.offsets.push_back(line.end);
  run.xs = m.positions(line.start, line.end);
  return run;
}

}  // namespace

void textChanged(EditState& s) { s.layoutValid = false; }

const std::vector<Line>& linesOf(HWND hwnd, EditState& s) {
  if (s.layoutValid) return s.lines;
  if (!isMultiLine(hwnd)) {
    // A single-line field is always one line, whatever bytes it holds.
    s.lines = {Line{0, s.text.size()}};
  } else {
    Measure m(hwnd, s);
    int width = wraps(hwnd) ? textRoom(hwnd) : 0;
    s.lines = layoutLines(s.text, width, [&m](size_t at, int x) { return m.at(at, x); });
  }
  s.layoutValid = true;
  // The new layout may have fewer lines than were scrolled past. The list is never empty, so the
  // subtraction cannot wrap around.
  s.firstLine = std::min(s.firstLine, s.lines.size() - 1);
  return s.lines;
}

int lineHeight(HWND hwnd, const EditState& s) {
  HDC hdc = GetDC(hwnd);
  SelectObject(hdc, fontOf(s));
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  ReleaseDC(hwnd, hdc);
  // At least 1, since visibleLines and hitPoint divide by it.
  return std::max<int>(1, tm.tmHeight);
}

int visibleLines(HWND hwnd, EditState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Counts whole lines only, but at least one, so placeCaret can scroll a very low field to the
  // caret's line.
  return std::max<int>(1, (client.bottom - kTop) / lineHeight(hwnd, s));
}

int caretX(HWND hwnd, EditState& s) {
  const auto& lines = linesOf(hwnd, s);
  const Line& line = lines[lineOf(lines, s.caret)];
  Measure m(hwnd, s);
  // A caret at a wrap point gets x = 0, as lineOf assigns that offset to the later line.
  return m.positions(line.start, std::max(line.start, s.caret)).back();
}

void placeCaret(HWND hwnd, EditState& s) {
  const auto& lines = linesOf(hwnd, s);
  size_t line = lineOf(lines, s.caret);
  int x = caretX(hwnd, s);
  int room = textRoom(hwnd);
  // Scrolling past either edge leaves a quarter of the room beyond the caret, so the next few keys
  // do not scroll again. With room 200 and xOffset 0, a caret at x = 300 sets xOffset to 150 and
  // appears 150 pixels in.
  if (x < s.xOffset) s.xOffset = std::max(0, x - room / 4);
  if (x > s.xOffset + room) s.xOffset = x - room + room / 4;
  // Goes back to the start of the text once the caret fits there without scrolling.
  if (!isMultiLine(hwnd) && x <= room) s.xOffset = 0;
  if (isMultiLine(hwnd)) {
    size_t shown = static_cast<size_t>(visibleLines(hwnd, s));
    if (line < s.firstLine) s.firstLine = line;
    if (line >= s.firstLine + shown) s.firstLine = line - shown + 1;
  }
  // The scroll position is kept up to date even without the focus, but the system caret is shared
  // between windows and must not be moved then.
  if (!s.focused) return;
  int lh = isMultiLine(hwnd) ? lineHeight(hwnd, s) : 0;
  SetCaretPos(kMargin + x - s.xOffset, kTop + static_cast<int>(line - s.firstLine) * lh);
}

size_t hitInLine(HWND hwnd, EditState& s, size_t lineIndex, int x) {
  const auto& lines = linesOf(hwnd, s);
  lineIndex = std::min(lineIndex, lines.size() - 1);
  Measure m(hwnd, s);
  LineRun run = runOf(m, s, lines[lineIndex]);
  size_t best = run.offsets.front();
  int bestDistance = -1;
  for (size_t i = 0; i < run.offsets.size(); ++i) {
    int distance = std::abs(run.xs[i] - x);
    // The strict comparison gives a tie to the left boundary: between x = 0 and x = 10, a hit at 5
    // picks the first.
    if (bestDistance < 0 || distance < bestDistance) {
      best = run.offsets[i];
      bestDistance = distance;
    }
  }
  return best;
}

size_t hitPoint(HWND hwnd, EditState& s, int x, int y) {
  const auto& lines = linesOf(hwnd, s);
  long row = 0;
  if (isMultiLine(hwnd)) {
    int lh = lineHeight(hwnd, s);
    // Points above the text need their own case, because division rounds towards zero and would
    // put them in row 0. Row -1 means the line above the first one shown, if there is one.
    row = y < kTop ? -1 : (y - kTop) / lh;
  }
  long line = static_cast<long>(s.firstLine) + row;
  line = std::clamp<long>(line, 0, static_cast<long>(lines.size()) - 1);
  // Undoes the margin and scroll that placeCaret applies, giving an x measured from the line's
  // start.
  return hitInLine(hwnd, s, static_cast<size_t>(line), x - kMargin + s.xOffset);
}

void scrollBy(HWND hwnd, EditState& s, long lines, int pixels) {
  const auto& all = linesOf(hwnd, s);
  // Computed as signed, since lines may be negative and firstLine is unsigned.
  long first = static_cast<long>(s.firstLine) + lines;
  s.firstLine = static_cast<size_t>(std::clamp<long>(first, 0, static_cast<long>(all.size()) - 1));
  s.xOffset = std::max(0, s.xOffset + pixels);
  if (s.focused) {
    int lh = lineHeight(hwnd, s);
    size_t line = lineOf(all, s.caret);
    // The caret's line may now lie above the first one shown; the signed subtraction then gives a
    // y outside the client area, which hides the caret.
    SetCaretPos(kMargin + caretX(hwnd, s) - s.xOffset,
                kTop + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * lh);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

void paint(HWND hwnd, EditState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  HGDIOBJ oldFont = SelectObject(hdc, fontOf(s));
  RECT client;
  GetClientRect(hwnd, &client);
  bool greyed = (styleOf(hwnd) & ES_READONLY) || !IsWindowEnabled(hwnd);
  HBRUSH background = controlColours(hwnd, hdc, greyed ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(hdc, &client, background);
  // Set after controlColours, so a disabled field is grey whatever text colour was chosen there.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(hdc, TRANSPARENT);
  const auto& lines = linesOf(hwnd, s);  // after the parent had its say about colours
  size_t from = selectionStart(s), to = selectionEnd(s);
  bool showSelection = from != to && (s.focused || (styleOf(hwnd) & ES_NOHIDESEL));
  int lh = isMultiLine(hwnd) ? lineHeight(hwnd, s) : 0;
  Measure m(hwnd, s);
  bool password = isPassword(hwnd, s);
  for (size_t index = s.firstLine; index < lines.size(); ++index) {
    int y = kTop + static_cast<int>(index - s.firstLine) * lh;
    if (y >= client.bottom) break;
    const Line& line = lines[index];
    LineRun run = runOf(m, s, line);
    // Draws the characters [a, b) of the line (indexes into run).
    auto draw = [&](size_t a, size_t b, bool selected) {
      if (a >= b) return;
      std::string shown;
      std::vector<INT> advances;
      for (size_t i = a; i < b; ++i) {
        // Entry i + 1 exists even for the last character, because the run ends with the line's
        // end.
        size_t at = run.offsets[i], n = run.offsets[i + 1] - at;
        int w = run.xs[i + 1] - run.xs[i];
        if (password) {
          shown += s.passwordChar;
          advances.push_back(w);
          continue;
        }
        for (size_t k = 0; k < n; ++k) {
          char c = s.text[at + k];
          // A TAB is drawn as a space that advances by the TAB's measured width.
          shown += (c == '\t') ? ' ' : c;
          // ExtTextOut takes one advance per byte here, so the lead byte carries the whole width
          // and the trail byte 0. Using the measured positions keeps the drawn text in step with
          // the caret and hit testing.
          advances.push_back(k == 0 ? w : 0);
        }
      }
      int x = kMargin + run.xs[a] - s.xOffset;
      COLORREF oldText = 0;
      if (selected) {
        RECT r{x, y, kMargin + run.xs[b] - s.xOffset,
               isMultiLine(hwnd) ? y + lh : client.bottom - 1};
        FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        oldText = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      ExtTextOut(hdc, x, y, 0, nullptr, shown.data(), static_cast<UINT>(shown.size()),
                 advances.data());
      if (selected) SetTextColor(hdc, oldText);
    };
    size_t count = run.offsets.size() - 1;
    auto indexOf = [&](size_t offset) {
      // Clamps the offset to this line and leaves the last entry out of the search, so the line's
      // end maps to count. For single-byte text in line [5, 9), a selection from 3 to 7 gives
      // indexes 0 and 2.
      return static_cast<size_t>(std::lower_bound(run.offsets.begin(), run.offsets.end() - 1,
                                                  std::clamp(offset, line.start, line.end)) -
                                 run.offsets.begin());
    };
    // A selection that only touches an end of the line takes the plain path.
    if (showSelection && from < line.end && to > line.start) {
      size_t a = indexOf(from), b = indexOf(to);
      draw(0, a, false);
      draw(a, b, true);
      draw(b, count, false);
    } else {
      draw(0, count, false);
    }
  }
  // The DC gets its own font back before EndPaint releases it.
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

}  // namespace qor::platform::controls::edit
