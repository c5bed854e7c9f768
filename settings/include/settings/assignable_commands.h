// The commands that command icons and keys may carry, in the order of the
// dialogs' command lists: row i is named by text kAssignableNameFirst + i.
#pragma once

#include <cstdint>

inline constexpr int kAssignableCommandCount = 74;
inline constexpr unsigned kAssignableNameFirst = 0x6900;
extern const uint16_t AssignableCommands[kAssignableCommandCount];
