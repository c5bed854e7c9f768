// Other programs as test peers.
#pragma once

#include <string>

namespace qor::testing {

// Whether a program is on the search path.
bool haveProgram(const std::string& name);

}  // namespace qor::testing

// In a GoogleTest body: skips the test, loudly, when the program is not on
// the search path; `package` names the Debian package that brings it.
#define QOR_SKIP_WITHOUT_PROGRAM(program, package)                                          \
  if (::qor::testing::haveProgram(program)) {                                               \
  } else                                                                                    \
    GTEST_SKIP() << "SKIPPED LOUDLY: " << (program) << " is not installed (Debian package " \
                 << (package) << ")"
