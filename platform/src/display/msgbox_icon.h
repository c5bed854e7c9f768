// The symbol of a message box (internal): a child window class that draws
// the symbol of the MB_ICON value kept in its GWLP_USERDATA.
#pragma once

namespace qor::platform::choosers {

// Registered when the layer loads.
inline constexpr const char* kMessageIconClass = "QorMessageIcon";

}  // namespace qor::platform::choosers
