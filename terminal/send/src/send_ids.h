// Command ids the send path answers and sends.
#pragma once

#include "terminal/commands.h"
#include "terminal/send_path.h"
#include "win.h"

namespace send_ids {
// The items of the recent-file-name menu: entry n counted from the oldest.
inline constexpr UINT kRecentNameFirst = SEND_RECENT_NAME_FIRST;
inline constexpr UINT kRecentNameCount = SEND_RECENT_NAME_COUNT;
}  // namespace send_ids
