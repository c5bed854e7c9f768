// Internal: finding a file by name in a folder the way the loader and
// OpenFile do (ASCII letters compared without case).
#pragma once

#include <string>
#include <vector>

namespace qor::platform {

// The text with ASCII capitals made small (double-byte bytes untouched).
std::string lowerAscii(std::string text);
bool endsWith(const std::string& text, const char* suffix);

// The entry of the folder (its name as on disk) whose lower-case name is
// the earliest of `lowerNames`; empty when none is there or the folder
// cannot be read.
std::string findEntryInFolder(const std::string& folder,
                              const std::vector<std::string>& lowerNames);

}  // namespace qor::platform
