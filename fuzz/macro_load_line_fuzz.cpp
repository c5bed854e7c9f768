// Fuzz target of a macro's load line (a directory entry's macro field, a
// script's or a command's macro name and arguments): the name and its
// arguments, then the paths the name is looked for under.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "macro/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const MacroLoadLine split = splitMacroLoadLine(line);
  // The quotes are dropped, and nothing is made up: the name and the
  // arguments come from the line's first kMacroLoadLineMax bytes.
  if (split.name.find('"') != std::string::npos) __builtin_trap();
  std::size_t bytes = split.name.size();
  for (const std::string& argument : split.arguments) bytes += argument.size();
  if (bytes > kMacroLoadLineMax) __builtin_trap();
  const std::vector<std::string> paths = macroFileCandidates(split.name, "/m/");
  // Two or four paths, or none for a name on a drive other than C:.
  const bool otherDrive = !macroDrivePath(split.name).has_value();
  if (otherDrive != paths.empty()) __builtin_trap();
  if (!paths.empty() && paths.size() != 2 && paths.size() != 4) __builtin_trap();
  return 0;
}
