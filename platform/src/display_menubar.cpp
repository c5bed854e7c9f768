// The menu bar of a top-level window.
#include "display_state.h"
#include "window.h"

namespace qor::platform::display {

RECT menuBarInsetsLocked(const Window&) { return {0, 0, 0, 0}; }

}  // namespace qor::platform::display
