// The terminal window's own commands to its screen pane (WM_COMMAND ids
// CMD_FOCUS_GAINED, CMD_FOCUS_LOST, CMD_SCREEN_*, written in
// resources/src/commands.qres); the pane also takes the escape decoder's
// screen commands (escape.h).
#pragma once

#include "resource_ids.h"
#include "win.h"
