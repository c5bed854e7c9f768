// The "EDIT" class (internal): the state of one field and what its parts
// share: the procedure and editing (control_edit.cpp), lines, scrolling,
// the caret and painting (control_edit_view.cpp), the clipboard
// (control_edit_clipboard.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "control_common.h"
#include "control_edit_text.h"

namespace qor::platform::controls::edit {

struct EditState {
  std::string text;      // CP932; CR LF between lines of a multi-line field
  size_t caret = 0;      // byte offsets, on character starts
  size_t anchor = 0;     // the other end of the selection
  size_t limit = 0;      // most bytes the text may hold
  int xOffset = 0;       // pixels scrolled to the left
  size_t firstLine = 0;  // first line shown (multi-line)
  std::vector<Line> lines;
  bool layoutValid = false;
  int goalX = -1;  // the x that Up and Down keep, -1 none
  bool modified = false;
  bool focused = false;
  bool tracking = false;
  int pendingLead = -1;
  char passwordChar = '*';
  HFONT font = nullptr;
};

DWORD styleOf(HWND hwnd);
bool isMultiLine(HWND hwnd);
size_t selectionStart(const EditState& s);
size_t selectionEnd(const EditState& s);

// Replaces the selection with `with` (cut at the limit, with EN_MAXTEXT);
// false when nothing could go in.
bool replaceSelection(HWND hwnd, EditState& s, std::string_view with);

// ---- View (control_edit_view.cpp) ----
// The lines, laid out again when the text, the font or the size changed.
const std::vector<Line>& linesOf(HWND hwnd, EditState& s);
void textChanged(EditState& s);
int lineHeight(HWND hwnd, const EditState& s);
// Scrolls the caret into view and puts the system caret on it.
void placeCaret(HWND hwnd, EditState& s);
// The caret's x within its line (pixels from the line's start).
int caretX(HWND hwnd, EditState& s);
// The character boundary nearest to a point (client coordinates); for a
// line, the boundary nearest to x in it.
size_t hitPoint(HWND hwnd, EditState& s, int x, int y);
size_t hitInLine(HWND hwnd, EditState& s, size_t line, int x);
// Scrolls by lines (multi-line) and pixels; keeps the caret where it is.
void scrollBy(HWND hwnd, EditState& s, long lines, int pixels);
int visibleLines(HWND hwnd, EditState& s);
void paint(HWND hwnd, EditState& s);

// ---- Clipboard (control_edit_clipboard.cpp) ----
void copySelection(HWND hwnd, EditState& s);
void cutSelection(HWND hwnd, EditState& s);
void paste(HWND hwnd, EditState& s);
void clearSelection(HWND hwnd, EditState& s);

}  // namespace qor::platform::controls::edit
