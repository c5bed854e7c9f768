// The pane's commands: the escape decoder's screen operations, forwarded by
// the terminal window with their lParam, and the window's own commands.
#include "terminal/screen_commands.h"

#include <algorithm>

#include "escape.h"
#include "terminal/screen_pane.h"

// Turns a command id and its packed lParam into calls on the pane. The low 32 bits hold two
// unsigned 16-bit arguments: the low word is a count, an erase mode, a column or a region bottom,
// the high word a row or a region top. Cursor targets may lie outside the screen here, since
// moveCursor limits them. Ids without a case are ignored, and the result is 0 either way.
LRESULT ScreenPane::onCommand(UINT id, LPARAM lParam) {
  const DWORD value = static_cast<DWORD>(lParam);
  const int n = LOWORD(value);
  switch (id) {
    case CMD_FOCUS_GAINED:
    case ESC_CURSOR_SHOW:
      createCaret();
      break;
    case CMD_FOCUS_LOST:
    case ESC_CURSOR_HIDE:
      destroyCaret();
      break;
    case ESC_CLEAR_SCREEN:
      clearScreen();
      break;
    case ESC_CURSOR_POSITION:
      moveCursor(LOWORD(value), HIWORD(value));
      break;
    case ESC_CURSOR_LEFT:
      // A count of 0 must not reach moveCursor, whose clamp would end a pending wrap: with 10
      // columns, column 10 would become 9.
      if (n != 0) moveCursor(cursorColumn - n, cursorRow);
      break;
    case ESC_CURSOR_RIGHT:
      if (n != 0) moveCursor(cursorColumn + n, cursorRow);
      break;
    case ESC_CURSOR_UP:
      if (n != 0) moveCursor(cursorColumn, cursorRow - n);
      break;
    case ESC_CURSOR_DOWN:
      if (n != 0) moveCursor(cursorColumn, cursorRow + n);
      break;
    case ESC_SAVE_CURSOR:
      saveCursor();
      break;
    case ESC_RESTORE_CURSOR:
      restoreCursor();
      break;
    case ESC_TAB:
      flushScreen();
      for (int i = 0; i < n; ++i) tabForward();
      moveCaret();
      break;
    case ESC_SET_SCROLL_REGION:
      setScrollRegion(HIWORD(value), LOWORD(value));
      break;
    case ESC_RESET_SCROLL_REGION:
      resetScrollRegion();
      break;
    case ESC_INSERT_CHAR:
      // Past a line's width more blanks change nothing more: the host's
      // count is limited to it.
      for (int i = std::min(n, static_cast<int>(columns)); i > 0; --i) insertBlank();
      break;
    case ESC_DELETE_CHAR:
      deleteChars(n);
      break;
    case ESC_INSERT_LINE:
      insertLines(n);
      break;
    case ESC_DELETE_LINE:
      deleteLines(n);
      break;
    case ESC_ERASE_CHAR:
      eraseChars(n);
      break;
    case ESC_ERASE_IN_LINE:
      eraseInLine(n);
      break;
    case ESC_INDEX:
      screenLineFeed();
      break;
    case ESC_REVERSE_INDEX:
      reverseIndex();
      break;
    case ESC_NEXT_LINE:
      cursorColumn = 0;
      screenLineFeed();
      break;
    case ESC_ERASE_BELOW:
      eraseBelow();
      break;
    case CMD_SCREEN_COLOURS:
      if (view_ != nullptr) view_->rebuildPalette();
      invalidateRows(0, lastRow);
      updateWindow();
      // The ring already holds the scrolled rows and the whole window is redrawn from row 0; a
      // count left over would move the image a second time.
      pendingScroll = 0;
      break;
    case CMD_SCREEN_RELAYOUT:
      // The result is not needed: if relayout fails the old ring stays in use, and repainting all
      // its rows is still valid.
      relayoutScreen();
      invalidateRows(0, lastRow);
      updateWindow();
      pendingScroll = 0;
      break;
    case CMD_SCREEN_BACKSPACE_DEFAULT:
      backspaceClears = settings_.backspaceCls != 0 ? 1 : 0;
      break;
    case CMD_SCREEN_SET_BACKSPACE:
      backspaceClears = lParam != 0 ? 1 : 0;
      break;
    default:
      break;
  }
  return 0;
}
