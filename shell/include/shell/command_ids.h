// WM_COMMAND ids that windows of different folders exchange through the
// shell's generic controls.  Every user of these ids includes this header
// rather than defining them again.
#pragma once

// Sent by a select button to its parent (lParam: the button's id); the
// answer is non-zero while the activity the button stands for can be
// cancelled.  The terminal window answers it with its activity bits AND
// lParam.
inline constexpr int CMD_QUERY_ACTIVITY = 0x054B;
// Sent by a select button to its parent when a click gives it the focus
// (lParam: the button's id).
inline constexpr int CMD_SELECT_PRESSED = 0x0554;
// Posted by a select button to its parent for a typed character (lParam:
// the character code, low byte).
inline constexpr int CMD_SELECT_CHAR = 0x0555;
// Control ids of the six buttons of the cancel popup: CMD_SELECT_FIRST + i
// for activity i; a click posts the id itself.
inline constexpr int CMD_SELECT_FIRST = 0x0E06;
inline constexpr int kSelectButtonCount = 6;
// The two page buttons of the command-icon bar (records 0 and 1 of the
// command-icon settings).
inline constexpr int CMD_ICON_PAGE_LEFT = 0x0528;
inline constexpr int CMD_ICON_PAGE_RIGHT = 0x0529;
