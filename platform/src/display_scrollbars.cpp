// The scroll bars a window has by its WS_VSCROLL and WS_HSCROLL styles.
#include "display_state.h"
#include "window.h"

namespace qor::platform::display {

RECT scrollBarInsetsLocked(const Window&) { return {0, 0, 0, 0}; }

}  // namespace qor::platform::display
