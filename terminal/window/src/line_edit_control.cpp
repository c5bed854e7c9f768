// The line editor's edit field: the EDIT class with overwrite typing that
// keeps double-byte characters whole, new lines with automatic indent,
// and recall of the session's history in a one-line editor.
#include <string>

#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/line_editor.h"

namespace {

constexpr UINT kIdEnter = KEY_FIRST + 15;
constexpr UINT kIdInsert = KEY_FIRST + 21;  // insert and overwrite in turn
constexpr UINT kIdDown = KEY_FIRST + 25;
constexpr UINT kIdUp = KEY_FIRST + 26;
constexpr UINT kIdShiftEnter = KEY_FIRST + 46;
constexpr BYTE kIdeographicSpace[2] = {0x81, 0x40};

// The range is half-open: KEY_FIRST is in it, KEY_FIRST + KEY_COUNT is not.
bool isKeyId(UINT id) { return id >= KEY_FIRST && id < KEY_FIRST + KEY_COUNT; }

// The text of the caret's line.
std::string caretLine(HWND edit) {
  const auto line =
      static_cast<WPARAM>(SendMessage(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0));
  const LRESULT start = SendMessage(edit, EM_LINEINDEX, line, 0);
  if (start < 0) return {};
  const auto length =
      static_cast<size_t>(SendMessage(edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  // EM_GETLINE reads the size of its buffer from the buffer's first two bytes, so the string is
  // two bytes longer than the line and even an empty line has room for that count. It goes in low
  // byte first: a length of 300 (0x012C) is stored as 0x2C, 0x01. A longer line than a WORD can
  // count is read up to 0xFFFF bytes.
  std::string text(length + sizeof(WORD), '\0');
  const auto room = static_cast<WORD>(length > 0xFFFF ? 0xFFFF : length);
  text[0] = static_cast<char>(room & 0xFF);
  text[1] = static_cast<char>(room >> 8);
  const auto got = static_cast<size_t>(
      SendMessage(edit, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data())));
  // EM_GETLINE adds no terminating null, so the count it returns sets the length; this also cuts
  // off the two extra bytes.
  text.resize(got < length ? got : length);
  return text;
}

// Whether the caret stands at the end of its line (nothing to replace).
bool caretAtLineEnd(HWND edit) {
  DWORD from = 0, to = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const LRESULT start = SendMessage(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
  const LRESULT length = SendMessage(edit, EM_LINELENGTH, static_cast<WPARAM>(from), 0);
  // Both sides count from the start of the whole text: a line that starts at 10 and holds 5
  // characters ends at 15. With a selection, its start is what counts.
  return start >= 0 && static_cast<LRESULT>(from) >= start + length;
}

}  // namespace

LRESULT LineEditControl::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      // An insertMode of 0 means overwrite typing. overwrite() calls defaultProc itself, so the
      // character must not go on to the default procedure below, which would enter it twice.
      if (insertMode == 0) {
        overwrite(static_cast<BYTE>(wParam), wParam, lParam);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      // The parent hears of the click first, so that a click in the field also switches the frame
      // of a floating editor; the field then handles it as usual.
      SendMessage(parentWindow(), message, wParam, lParam);
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

void LineEditControl::overwrite(BYTE c, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handles.window;
  // This test comes first because a trail byte can have the same value as a lead byte; tested
  // later, it would be taken for the start of another character.
  if (trailPending_) {
    // The second byte of a double-byte character already placed.
    trailPending_ = false;
    defaultProc(WM_CHAR, wParam, lParam);
    return;
  }
  // BackSpace, the full stop and the control characters go in as typed.
  if (c < 0x20 || c == '.' || c == 0x7F) {
    defaultProc(WM_CHAR, wParam, lParam);
    return;
  }
  const std::string line = caretLine(hwnd);
  const bool doubleFirst = !line.empty() && IsDBCSLeadByte(static_cast<BYTE>(line[0]));
  // Taken before the deletion: replacing the last character of a line leaves the caret at its end,
  // and a later test would give a different answer.
  const bool atEnd = caretAtLineEnd(hwnd);
  auto deleteOne = [&] {
    // At the line's end there is nothing to replace (a Delete there would
    // join the next line).
    if (!caretAtLineEnd(hwnd)) defaultProc(WM_KEYDOWN, VK_DELETE, 0x01530001);
  };
  if (IsDBCSLeadByte(c)) {
    deleteOne();
    if (!doubleFirst) deleteOne();
    defaultProc(WM_CHAR, wParam, lParam);
    // The trail byte arrives as a WM_CHAR of its own, and this flag lets it in without deleting
    // anything more.
    trailPending_ = true;
    return;
  }
  deleteOne();
  defaultProc(WM_CHAR, wParam, lParam);
  if (doubleFirst && !atEnd) defaultProc(WM_CHAR, ' ', lParam);
}

// Shows the line at historyIndex, or empties the field when recalling is 0, so callers set both
// before the call.
void LineEditControl::showRecalled() {
  SendMessage(handles.window, WM_SETTEXT, 0,
              reinterpret_cast<LPARAM>(recalling ? history->lineAt(historyIndex) : ""));
  // The caret after the recalled text.
  SendMessage(handles.window, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  const LRESULT length = SendMessage(handles.window, WM_GETTEXTLENGTH, 0, 0);
  SendMessage(handles.window, EM_SETSEL, static_cast<WPARAM>(length), length);
}

LRESULT LineEditControl::onCommand(WPARAM wParam, WPARAM, UINT, HWND control) {
  const UINT id = LOWORD(wParam);
  const auto lParam = reinterpret_cast<LPARAM>(control);
  HWND hwnd = handles.window;
  const int maxLines = lineEditorMaxLines();
  if (id == kIdShiftEnter || id == kIdEnter) recalling = 0;
  // newest() gives -1 when there is nothing to recall. Then, and in an editor of several lines, Up
  // and Down fall through to the caret keys further down.
  if (maxLines == 1 && history != nullptr && history->newest() != -1) {
    if (id == kIdUp) {
      // The first Up starts at the newest line and later ones go back until the oldest, where the
      // key does nothing. With A, B and C entered in that order, three Ups show C, B and A.
      if (!recalling) {
        historyIndex = history->newest();
        recalling = 1;
      } else if (historyIndex == history->oldest()) {
        return 0;
      } else {
        historyIndex = LineHistory::previous(historyIndex);
      }
      showRecalled();
      return 0;
    }
    if (id == kIdDown) {
      if (!recalling) return 0;
      // Down on the newest line ends the recall, and showRecalled() then leaves the field empty.
      if (historyIndex == history->newest()) {
        recalling = 0;
      } else {
        historyIndex = LineHistory::next(historyIndex);
      }
      showRecalled();
      return 0;
    }
  }
  if (id == kIdUp || id == kIdDown) {
    const WPARAM vk = id == kIdUp ? VK_UP : VK_DOWN;
    const LPARAM scan = id == kIdUp ? 0x01480001 : 0x01500001;
    SendMessage(hwnd, WM_KEYDOWN, vk, scan);
    // Bits 30 and 31 mark the message as the release of a key that was down.
    SendMessage(hwnd, WM_KEYUP, vk, static_cast<LPARAM>(static_cast<DWORD>(scan) | 0xC0000000u));
    return 0;
  }
  if (id == kIdInsert) {
    insertMode = insertMode ? 0 : 1;
    MessageBeep(static_cast<UINT>(-1));
    return 0;
  }
  // Shift+Enter reaches the parent as Enter, so it sends the text from whichever line the caret is
  // on, while Enter itself may go to newLine().
  if (id == kIdShiftEnter) return SendMessage(parentWindow(), WM_COMMAND, kIdEnter, lParam);
  if (id == kIdEnter && maxLines > 1) return newLine(wParam, lParam);
  if (isKeyId(id)) return SendMessage(parentWindow(), WM_COMMAND, wParam, lParam);
  return defaultProc(WM_COMMAND, wParam, lParam);
}

LRESULT LineEditControl::newLine(WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handles.window;
  recalling = 0;
  // Read before the break goes in, because afterwards the caret's line is the new one and its
  // blanks are not those to repeat.
  const std::string line = caretLine(hwnd);
  size_t blanks = 0;
  while (blanks < line.size()) {
    const auto b = static_cast<BYTE>(line[blanks]);
    if (b == ' ' || b == '\t') {
      ++blanks;
    } else if (b == kIdeographicSpace[0] && blanks + 1 < line.size() &&
               static_cast<BYTE>(line[blanks + 1]) == kIdeographicSpace[1]) {
      // The two bytes count together, so the indent cannot end in half a character: a space and
      // one such blank give 3.
      blanks += 2;
    } else {
      break;
    }
  }
  const std::string indent = Settings.LineEdit.AutoIndent ? line.substr(0, blanks) : std::string();
  const auto caretLineNumber = SendMessage(hwnd, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
  if (caretLineNumber + 1 >= lineEditorMaxLines()) {
    // The last allowed line: Enter sends the text.
    return SendMessage(parentWindow(), WM_COMMAND, kIdEnter, lParam);
  }
  (void)wParam;
  // In overwrite typing Enter inserts no break: the caret moves down and then to the start of the
  // line it is on.
  if (insertMode == 0) {
    const LRESULT result = defaultProc(WM_KEYDOWN, VK_DOWN, 0x01500001);
    const LRESULT start = SendMessage(hwnd, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
    SendMessage(hwnd, EM_SETSEL, static_cast<WPARAM>(start), start);
    SendMessage(hwnd, EM_SCROLLCARET, 0, 0);
    return result;
  }
  const LRESULT result = defaultProc(WM_CHAR, '\r', 1);
  // The indent typed after the break, double-byte blanks whole.
  for (const char b : indent) defaultProc(WM_CHAR, static_cast<BYTE>(b), 1);
  return result;
}

void LineEditControl::onNcDestroy() {
  VQLControl::onNcDestroy();
  // The object goes with its window, so this stays the last statement and no member may be used
  // after it.
  delete this;
}
