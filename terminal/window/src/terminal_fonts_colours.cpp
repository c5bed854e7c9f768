// The font and colour commands: a chooser on one font or colour of the
// settings, and on OK the panes that show it are told.
#include <iterator>

#include "shell/choosers.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/panes.h"
#include "terminal/terminal_window.h"

namespace {

// Matches a command to a row of one of two tables, lets the user choose a new font or colour,
// stores it in the settings and then updates the windows that depend on it. Each row holds a
// pointer to member, so one routine can edit whichever field the command names. For fonts the
// order matters: store, measure, then tell the panes. Both run methods return false just for an id
// outside their table; a cancelled dialog still counts as handled.
struct FontRow {
  UINT command;
  LOGFONT FontSettings::*font;
  TEXTMETRIC* metrics;  // null: not measured again
};

// A new font needs a row here and, if an open window shows it, a case in runFontCommand. The order
// of rows has no effect.
const FontRow kFontRows[] = {
    {CMD_FONT_VIEW, &FontSettings::ViewFont, &viewFontMetrics},
    {CMD_FONT_EXTENSION, &FontSettings::ExtensionFont, &extensionFontMetrics},
    {CMD_FONT_BACKLOG, &FontSettings::BGFont, &bgFontMetrics},
    {CMD_FONT_NET_SELECT, &FontSettings::NetSelectFont, &netSelectFontMetrics},
    {CMD_FONT_LINE_EDIT, &FontSettings::LineEditFont, &lineEditFontMetrics},
    {CMD_FONT_STATUS, &FontSettings::StatusFont, nullptr},
    {CMD_FONT_MENU, &FontSettings::MenuFont, &menuFontMetrics},
    {CMD_FONT_DIAL, &FontSettings::DialFont, &dialFontMetrics},
    {CMD_FONT_BINARY, &FontSettings::BinaryFont, &binaryFontMetrics},
};

struct ColourRow {
  UINT command;
  COLORREF ColorSettings::*colour;
};

const ColourRow kColourRows[] = {
    {CMD_COLOUR_VIEW_BACK, &ColorSettings::ViewBack},
    {CMD_COLOUR_VIEW_TEXT, &ColorSettings::ViewText},
    {CMD_COLOUR_BACKLOG_BACK, &ColorSettings::BackLogBack},
    {CMD_COLOUR_BACKLOG_TEXT, &ColorSettings::BackLogText},
    {CMD_COLOUR_BACKLOG_BAR, &ColorSettings::BackLogBar},
    {CMD_COLOUR_BACKLOG_CR, &ColorSettings::BackLogCR},
    {CMD_COLOUR_BACKLOG_TAB, &ColorSettings::BackLogTAB},
    {CMD_COLOUR_DIAL_BACK, &ColorSettings::DialBack},
    {CMD_COLOUR_BINARY_BACK, &ColorSettings::BinaryBack},
    {CMD_COLOUR_BINARY_SHADOW, &ColorSettings::BinaryBackShadow},
    {CMD_COLOUR_EDIT_BACK, &ColorSettings::EditBack},
    {CMD_COLOUR_EDIT_TEXT, &ColorSettings::EditText},
    {CMD_COLOUR_STATUS_BACK, &ColorSettings::StatusBack},
    {CMD_COLOUR_STATUS_BOX, &ColorSettings::StatusBox},
    {CMD_COLOUR_STATUS_TEXT, &ColorSettings::StatusText},
};

// The font chooser on a copy of the font; true on OK with the choice in it.
bool chooseFontFor(HWND owner, LOGFONT* font) {
  // With this setting on, the pointer's position is saved before the dialog and restored
  // afterwards, on OK and on cancel alike.
  const bool autoCursor = Settings.Startup.AutoCursoronDialog != 0;
  POINT mouse{};
  if (autoCursor) GetCursorPos(&mouse);
  // The dialog edits a copy, so cancelling or failing leaves the caller's font as it was.
  LOGFONT copy = *font;
  CHOOSEFONT cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &copy;
  // The dialog opens with the current font selected and refuses a font name that is not installed.
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
  cf.nFontType = SCREEN_FONTTYPE;
  const BOOL chosen = ChooseFont(&cf);
  if (autoCursor) SetCursorPos(mouse.x, mouse.y);
  if (!chosen) return false;
  *font = copy;
  return true;
}

}  // namespace

bool TerminalWindow::runFontCommand(UINT command) {
  const FontRow* row = nullptr;
  for (const FontRow& r : kFontRows) {
    if (r.command == command) row = &r;
  }
  if (row == nullptr) return false;
  // A reference into the settings: the choice takes effect there as soon as the chooser returns
  // true.
  LOGFONT& font = Settings.Fonts.*(row->font);
  if (!chooseFontFor(window(), &font)) return true;
  // Measured before the panes are told, so that the shared metrics already fit the new font when
  // they lay out again.
  if (row->metrics != nullptr) measureFont(font, row->metrics);
  switch (command) {
    case CMD_FONT_VIEW:
    case CMD_FONT_EXTENSION: {
      // The extension font keeps the view font's size.
      LOGFONT& extension = Settings.Fonts.ExtensionFont;
      // If the view font has height -16 and the user picks an extension font of height -20, the
      // extension font still ends with -16. Its metrics are therefore measured again, replacing
      // those taken above for the chosen size.
      extension.lfHeight = Settings.Fonts.ViewFont.lfHeight;
      extension.lfWidth = Settings.Fonts.ViewFont.lfWidth;
      measureFont(extension, &extensionFontMetrics);
      // Both commands change the screen, but the argument is true only for the view font, which
      // the backlog windows are repainted for as well.
      afterScreenFontChange(command == CMD_FONT_VIEW);
      break;
    }
    case CMD_FONT_BACKLOG:
      if (backlogPane != nullptr) backlogPane->repaintBacklogWindows();
      break;
    case CMD_FONT_LINE_EDIT:
      if (lineEditorWindow != nullptr) lineEditorWindow->applyFont();
      break;
    case CMD_FONT_STATUS:
    case CMD_FONT_MENU:
      if (smartIconBar != nullptr) smartIconBar->relayout();
      break;
    case CMD_FONT_DIAL:
      if (dialerWindow != nullptr) dialerWindow->applyFont();
      break;
    case CMD_FONT_BINARY:
      if (transferWindow != nullptr) transferWindow->applyFont();
      break;
    default:
      break;
  }
  return true;
}

void TerminalWindow::afterScreenFontChange(bool viewFont) {
  // When this returns true, neither the relayout nor the backlog repaint below is done.
  if (fitWindowToEntry()) return;
  tellScreenPane(CMD_SCREEN_RELAYOUT);
  if (viewFont && backlogPane != nullptr) backlogPane->repaintBacklogWindows();
}

bool TerminalWindow::runColourCommand(UINT command) {
  const ColourRow* row = nullptr;
  for (const ColourRow& r : kColourRows) {
    if (r.command == command) row = &r;
  }
  if (row == nullptr) return false;
  // The chooser gets the address of the settings field. When it returns false no pane is told, and
  // the command still counts as handled.
  if (!chooseColour(window(), &(Settings.Color.*(row->colour)))) return true;
  switch (command) {
    case CMD_COLOUR_VIEW_BACK:
    case CMD_COLOUR_VIEW_TEXT:
      tellScreenPane(CMD_SCREEN_COLOURS);
      break;
    case CMD_COLOUR_BACKLOG_BACK:
    case CMD_COLOUR_BACKLOG_TEXT:
    case CMD_COLOUR_BACKLOG_CR:
    case CMD_COLOUR_BACKLOG_TAB:
      if (backlogPane != nullptr) backlogPane->refreshBacklogPalette();
      break;
    case CMD_COLOUR_STATUS_BACK:
    case CMD_COLOUR_STATUS_BOX:
      if (smartIconBar != nullptr) smartIconBar->refreshBackground();
      break;
    // The remaining colours, such as the dial and edit ones, are stored in the settings and no
    // window is told from here.
    default:
      break;
  }
  return true;
}
