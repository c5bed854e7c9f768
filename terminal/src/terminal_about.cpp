// The About box: the program's name for the system level, its version and
// the screen's size.
#include <cstring>

#include "shell/resource.h"
#include "shell/startup.h"
#include "terminal/pane_window.h"
#include "terminal/terminal_window.h"

namespace {

constexpr UINT kNameByLevel[3] = {0x401D, 0x4056, 0x4060};
constexpr UINT IDS_ABOUT_SCREEN = 0x401C;
constexpr UINT IDS_ABOUT_CAPTION = 0x401D;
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
  loadText(IDS_ABOUT_CAPTION, caption, sizeof caption);
  MessageBox(window(), text, caption, MB_OK);
}
