// Command ids the send path answers and sends.
#pragma once

#include "terminal/commands.h"
#include "win.h"

namespace send_ids {
// The items of the recent-file-name menu: entry n counted from the oldest.
inline constexpr UINT kRecentNameFirst = 0x0560;
inline constexpr UINT kRecentNameCount = 10;
}  // namespace send_ids
