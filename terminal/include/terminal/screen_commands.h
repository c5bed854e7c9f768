// The terminal window's own commands to its screen pane (WM_COMMAND ids);
// the pane also takes the escape decoder's screen commands (escape.h).
#pragma once

#include "win.h"

inline constexpr UINT CMD_FOCUS_GAINED = 0x0523;     // create the caret
inline constexpr UINT CMD_FOCUS_LOST = 0x0524;       // destroy the caret
inline constexpr UINT CMD_SCREEN_COLOURS = 0x0800;   // colour table changed
inline constexpr UINT CMD_SCREEN_RELAYOUT = 0x0801;  // size, width, font or reserves changed
inline constexpr UINT CMD_SCREEN_BACKSPACE_DEFAULT = 0x0802;  // backspace mode from the settings
inline constexpr UINT CMD_SCREEN_SET_BACKSPACE = 0x0803;      // lParam: backspace blanks the cell
