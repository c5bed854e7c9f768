// Whole files for test expectations.
#pragma once

#include <string>

namespace qor::testing {

// Every byte of the file; empty when it cannot be read.
std::string contentsOf(const std::string& path);

}  // namespace qor::testing
