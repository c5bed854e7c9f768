/*
 * Asks the shell's "command -v", whose exit status 0 means found.
 */
#include "testsupport/programs.h"

#include <cstdlib>

namespace qor::testing {

bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace qor::testing
