// WM_COMMAND ids that windows of different folders exchange through the
// shell's generic controls: CMD_QUERY_ACTIVITY, CMD_SELECT_PRESSED,
// CMD_SELECT_CHAR, CMD_SELECT_FIRST, CMD_ICON_PAGE_LEFT and
// CMD_ICON_PAGE_RIGHT, written with what each carries in
// resources/src/commands.qres.  Every user of these ids includes this
// header rather than defining them again.
#pragma once

#include "resource_ids.h"

// The cancel popup's buttons: CMD_SELECT_FIRST + i, i < kSelectButtonCount.
inline constexpr int kSelectButtonCount = 6;
