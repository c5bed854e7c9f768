// Other programs as test peers.
#pragma once

#include <string>

namespace qor::testing {

// Whether a program is on the search path.
bool haveProgram(const std::string& name);

}  // namespace qor::testing
