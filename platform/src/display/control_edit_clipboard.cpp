// The "EDIT" class and the clipboard: the selection copied as CF_TEXT,
// cut, cleared, and the clipboard's text pasted over it (a single-line
// field takes its first line only).
#include <algorithm>
#include <cstring>

#include "control_edit.h"
#include "win/clipboard.h"

namespace qor::platform::controls::edit {

namespace {

// A password is not given away.
bool isPassword(HWND hwnd) { return (styleOf(hwnd) & ES_PASSWORD) && !isMultiLine(hwnd); }

}  // namespace

void copySelection(HWND hwnd, EditState& s) {
  size_t from = selectionStart(s), to = selectionEnd(s);
  if (from == to || isPassword(hwnd)) return;
  if (!OpenClipboard(hwnd)) return;
  EmptyClipboard();
  // One byte more than the selection, because CF_TEXT data ends in a NUL.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, to - from + 1);
  if (block) {
    auto* data = static_cast<char*>(GlobalLock(block));
    std::memcpy(data, s.text.data() + from, to - from);
    data[to - from] = '\0';
    GlobalUnlock(block);
    // Once SetClipboardData succeeds the system owns the block, so it is freed here only when the
    // call fails.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

void clearSelection(HWND hwnd, EditState& s) {
  // Tested before the read-only style, so a read-only field stays silent when nothing is selected.
  if (selectionStart(s) == selectionEnd(s)) return;
  if (styleOf(hwnd) & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  replaceSelection(hwnd, s, "");
}

void cutSelection(HWND hwnd, EditState& s) {
  if (selectionStart(s) == selectionEnd(s) || isPassword(hwnd)) return;
  if (styleOf(hwnd) & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  // The copy has to come first, since replaceSelection removes the bytes it reads.
  copySelection(hwnd, s);
  replaceSelection(hwnd, s, "");
}

void paste(HWND hwnd, EditState& s) {
  if (styleOf(hwnd) & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  if (!OpenClipboard(hwnd)) return;
  std::string text;
  bool found = false;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (auto* data = static_cast<const char*>(GlobalLock(block))) {
      // GlobalSize bounds the search for the NUL, so data without one is not read past its block.
      text.assign(data, strnlen(data, GlobalSize(block)));
      GlobalUnlock(block);
      found = true;
    }
  }
  CloseClipboard();
  // Empty clipboard text still counts as found and so deletes the selection; a failed read leaves
  // the field and its pending state untouched.
  if (!found) return;
  s.pendingLead = -1;
  s.goalX = -1;
  if (isMultiLine(hwnd)) {
    replaceSelection(hwnd, s, withCrLf(text));
  } else {
    replaceSelection(hwnd, s, firstLine(text));
  }
}

}  // namespace qor::platform::controls::edit
