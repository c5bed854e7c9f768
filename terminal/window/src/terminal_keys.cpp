// Keys: the key ids of the accelerator table turned into commands or typed
// characters through the key-assignment table, and the list of commands a
// key may carry.
#include <algorithm>
#include <iterator>

#include "shell/key_assignments.h"
#include "terminal/commands.h"
#include "terminal/terminal_window.h"

namespace {

struct CommandRange {
  UINT first, last;
};

// The commands of keys, command icons and menus (sorted).  None takes a
// pointer, a buffer or a record in its lParam: a key file naming any other
// id must not make the window read its characters as an address.
constexpr CommandRange kKeyCommands[] = {
    {CMD_NONE, CMD_NONE},
    {CMD_LOG_STOP, CMD_LOG_STOP},
    {CMD_SEND_TEXT_FILE_DIALOG, CMD_SEND_TEXT_FILE_DIALOG},
    {CMD_LINE_EDITOR, CMD_CLOSE},
    {CMD_SEND_RECENT_FILE_NAME, CMD_SEND_RECENT_FILE_NAME},
    {CMD_RECENT_FILE_NAME_MENU, CMD_RECENT_FILE_NAME_MENU},
    {CMD_LOG_START_DIALOG, CMD_ABOUT},
    {CMD_RUN_MACRO_DIALOG, CMD_RUN_MACRO_DIALOG},
    {CMD_HELP, CMD_UPLOAD},
    {CMD_BACKLOG_LOAD, CMD_BACKLOG_SEARCH_FORWARD},
    {CMD_BACKLOG_KEYBOARD, CMD_BACKLOG_KEYBOARD},
    {CMD_SEND_MAIL, CMD_SEND_MAIL},
    {CMD_SESSION_FIRST, CMD_SESSION_FIRST + 8},
    {CMD_COLOUR_VIEW_BACK, CMD_COLOUR_VIEW_TEXT},
    {CMD_FONT_VIEW, CMD_FONT_VIEW},
    {CMD_PORT_DIALOG, CMD_FONT_BACKLOG},
    {CMD_COLOUR_BACKLOG_BACK, CMD_KEY_DIALOG},
    {CMD_EXECUTE_DIALOG, CMD_OPEN_MENU_H},
    {CMD_EDIT_LOG, CMD_FONT_BINARY},
    {CMD_COLOUR_DIAL_BACK, CMD_COLOUR_STATUS_TEXT},
    {CMD_OPEN_MENU_M, CMD_OPEN_MENU_M},
    {CMD_HANG_UP, CMD_HANG_UP},
    {CMD_SEND_BREAK, CMD_SEND_BREAK},
    {CMD_STRING_BOX_FIRST, CMD_STRING_BOX_FIRST + 14},
    {CMD_EXECUTE_FIRST, CMD_EXECUTE_FIRST + 9},
    {CMD_MACRO_DEBUG_OPEN, CMD_MACRO_DEBUG_CLOSE},
    {CMD_COPY_OR_TYPE, CMD_PASTE},
    {CMD_PREFIX_KEY, CMD_PREFIX_KEY},
};

constexpr bool sortedAndApart() {
  for (size_t i = 0; i < std::size(kKeyCommands); ++i) {
    if (kKeyCommands[i].first > kKeyCommands[i].last) return false;
    if (i > 0 && kKeyCommands[i - 1].last >= kKeyCommands[i].first) return false;
  }
  return true;
}
static_assert(sortedAndApart());

constexpr BYTE kNoFirstCharacter = 0xFF;

}  // namespace

bool keyMayCarry(UINT command) {
  const auto* it =
      std::lower_bound(std::begin(kKeyCommands), std::end(kKeyCommands), command,
                       [](const CommandRange& range, UINT id) { return range.last < id; });
  return it != std::end(kKeyCommands) && it->first <= command;
}

UINT TerminalWindow::translateKeyCommand(int k, LPARAM* lParam) {
  *lParam = 0;
  if (k < 0 || k >= static_cast<int>(KEY_COUNT)) return CMD_NONE;
  const KeyAssignment& entry = keyAssignments[k];
  UINT command;
  if (prefixPending) {
    prefixPending = 0;
    command = entry.prefixedCommand;
  } else if (applicationCursorKeys && k >= kKeyDown && k <= kKeyRight) {
    // Always to the line, never to the line editor.
    static constexpr char kFinal[] = "BADC";
    sendChar(0x1B);
    sendChar('O');
    sendChar(static_cast<BYTE>(kFinal[k - kKeyDown]));
    return CMD_NONE;
  } else {
    command = entry.command;
  }
  if (command == CMD_NONE) {
    typeKeyCharacters(entry.characters, true);
    return CMD_NONE;
  }
  if (command == CMD_PREFIX_KEY) {
    prefixPending = 1;
    return CMD_NONE;
  }
  *lParam = entry.characters;
  return command;
}

// The key's first character unless it is 0xFF, then (when asked) its
// second unless it is 0.
void TerminalWindow::typeKeyCharacters(LPARAM characters, bool second) {
  const auto first = static_cast<BYTE>(characters & 0xFF);
  const auto next = static_cast<BYTE>((characters >> 8) & 0xFF);
  if (first != kNoFirstCharacter) typeChar(first);
  if (second && next != 0) typeChar(next);
}

LRESULT TerminalWindow::runKey(UINT id) {
  LPARAM lParam = 0;
  const UINT command = translateKeyCommand(static_cast<int>(id - KEY_FIRST), &lParam);
  if (command == CMD_NONE || !keyMayCarry(command)) return 0;
  return onCommand(MAKEWPARAM(command, 1), command, 1, reinterpret_cast<HWND>(lParam));
}
