// Internal: starting a program for the process calls (process.cpp).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "win/types.h"

namespace qor::platform {

// Starts words[0] (found as QorFindProgram does) with the words as its
// arguments, in `folder` when not empty; its id, or -1.  Nobody reaps it.
pid_t spawnProgram(const std::vector<std::string>& words, DWORD flags, const std::string& folder);

}  // namespace qor::platform
