// Dropped files (internal): the drop block and the toolkit's drops.
#pragma once

#include <string>
#include <vector>

#include "win.h"
#include "win/drop.h"

namespace qor::platform::drop {

// A drop block with the CP932 paths and the point (client coordinates of
// the receiving window); null when memory is short.
HDROP makeDrop(const std::vector<std::string>& paths, POINT point, bool nonClient);
// Makes sure the toolkit's drops on top-level surfaces reach the windows
// (drop_toolkit.cpp); done once, on the toolkit's thread.
void watchDrops();

}  // namespace qor::platform::drop
