// The commands a key or a command icon may carry, in the order of their
// rows in the dialogs' command lists; row i is named by the resource string
// kAssignableCommandNameFirst + i.
#pragma once

#include <array>
#include <cstdint>

#include "resource_ids.h"
#include "win.h"

inline constexpr int kAssignableCommandCount = 74;
inline constexpr UINT kAssignableCommandNameFirst = 0x6900;
// Row 21: a command no terminal window answers.
inline constexpr uint16_t kReservedAssignableCommand = 0x0D04;

inline constexpr std::array<uint16_t, kAssignableCommandCount> AssignableCommands = {
    CMD_NONE,
    CMD_PREFIX_KEY,
    CMD_ESCAPE,
    CMD_SEND_TEXT_FILE_DIALOG,
    CMD_NET_SELECT,
    CMD_CLOSE,
    CMD_SEND_BREAK,
    CMD_HANG_UP,
    CMD_RESET_PORT,
    CMD_RECENT_FILE_NAME_MENU,
    CMD_SEND_RECENT_FILE_NAME,
    CMD_BACKLOG_TOP,
    CMD_BACKLOG_BOTTOM,
    CMD_BACKLOG_LINE_DOWN,
    CMD_BACKLOG_LINE_UP,
    CMD_BACKLOG_PAGE_UP,
    CMD_BACKLOG_PAGE_DOWN,
    CMD_BACKLOG_GROW,
    CMD_BACKLOG_SHRINK,
    CMD_BACKLOG_LINE_DOWN_REPEAT,
    CMD_BACKLOG_LINE_UP_REPEAT,
    kReservedAssignableCommand,
    CMD_BACKLOG_SEARCH_BACK,
    CMD_BACKLOG_SEARCH_FORWARD,
    CMD_BACKLOG_LOAD,
    CMD_COPY_OR_TYPE,
    CMD_PASTE,
    CMD_LOG_START_DIALOG,
    CMD_LOG_STOP,
    CMD_HELP,
    CMD_RUN_MACRO_DIALOG,
    CMD_DOWNLOAD,
    CMD_UPLOAD,
    CMD_STRING_BOX_FIRST + 0,
    CMD_STRING_BOX_FIRST + 1,
    CMD_STRING_BOX_FIRST + 2,
    CMD_STRING_BOX_FIRST + 3,
    CMD_STRING_BOX_FIRST + 4,
    CMD_STRING_BOX_FIRST + 5,
    CMD_STRING_BOX_FIRST + 6,
    CMD_STRING_BOX_FIRST + 7,
    CMD_STRING_BOX_FIRST + 8,
    CMD_STRING_BOX_FIRST + 9,
    CMD_STRING_BOX_FIRST + 10,
    CMD_STRING_BOX_FIRST + 11,
    CMD_STRING_BOX_FIRST + 12,
    CMD_STRING_BOX_FIRST + 13,
    CMD_STRING_BOX_FIRST + 14,
    CMD_EXECUTE_FIRST + 0,
    CMD_EXECUTE_FIRST + 1,
    CMD_EXECUTE_FIRST + 2,
    CMD_EXECUTE_FIRST + 3,
    CMD_EXECUTE_FIRST + 4,
    CMD_EXECUTE_FIRST + 5,
    CMD_EXECUTE_FIRST + 6,
    CMD_EXECUTE_FIRST + 7,
    CMD_EXECUTE_FIRST + 8,
    CMD_EXECUTE_FIRST + 9,
    CMD_LINE_EDITOR,
    CMD_OPEN_MENU_P,
    CMD_OPEN_MENU_E,
    CMD_OPEN_MENU_D,
    CMD_OPEN_MENU_U,
    CMD_OPEN_MENU_L,
    CMD_OPEN_MENU_O,
    CMD_OPEN_MENU_H,
    CMD_BACKLOG_KEYBOARD,
    CMD_EDIT_LOG,
    CMD_RUN_EDITOR,
    CMD_EDIT_AND_SEND,
    CMD_COMMAND_SHELL,
    CMD_RUN_PROGRAM,
    CMD_SEND_MAIL,
    CMD_OPEN_MENU_M,
};

// The first row from `first` on that carries command, or -1.
inline int assignableCommandRow(UINT command, int first = 0) {
  for (int row = first; row < kAssignableCommandCount; ++row)
    if (AssignableCommands[static_cast<size_t>(row)] == command) return row;
  return -1;
}
