// The About box: the program's name for the system level, its version and
// the screen's size.
#include <cstring>

#include "shell/resource.h"
#include "shell/main_windows.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"

namespace {

constexpr UINT kNameByLevel[3] = {IDS_ABOUT_NAME_NT3, IDS_ABOUT_NAME_95, IDS_ABOUT_NAME_NT4};
constexpr int kPieceBytes = 128;

}  // namespace

void TerminalWindow::showAbout() {
  const int level = shellLevel < 0 ? 0 : shellLevel > 2 ? 2 : shellLevel;
  char text[3 * kPieceBytes + 64] = "";
  char piece[kPieceBytes];
  loadText(kNameByLevel[level], piece, sizeof piece);
  lstrcat(text, piece);
  loadOwnText(IDS_VERSION_TEXT, piece, sizeof piece);
  lstrcat(text, piece);
  char format[kPieceBytes];
  loadText(IDS_ABOUT_SCREEN, format, sizeof format);
  // At most two numbers of 11 characters each grow the format.
  const int columns = screenPane != nullptr ? screenPane->columnCount() : 0;
  const int lastRow = screenPane != nullptr ? screenPane->lastRow() : 0;
  char screenText[kPieceBytes + 32];
  wsprintf(screenText, format, columns, lastRow);
  lstrcat(text, screenText);
  char caption[kPieceBytes];
  loadText(IDS_ABOUT_NAME_NT3, caption, sizeof caption);
  MessageBox(window(), text, caption, MB_OK);
}
