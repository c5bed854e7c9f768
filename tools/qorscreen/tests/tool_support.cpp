/*
 * Runs shell commands for the tests and collects what they print. For a qorscreen run, the input
 * bytes go into a file in a temporary folder, the shell redirects that file into the program, and
 * the folder is deleted when the call returns. Standard error is discarded, so callers see only
 * standard output and the exit status.
 */
#include "tool_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qorscreentest {

ToolRun runCommand(const std::string& commandLine) {
  ToolRun run;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0) run.output.append(buffer, got);
  const int status = pclose(pipe);
  // A shell ended by a signal has no exit code, so it gives -1, just as a failed popen does.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qorscreen-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, std::string_view bytes) const {
  const std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::string qorscreenPath() {
  const char* bin = std::getenv("QOR_BIN_DIR");
  return std::string(bin != nullptr ? bin : QOR_BIN_DIR) + "/qorscreen";
}

ToolRun runQorscreen(const std::string& arguments, std::string_view input) {
  TempFolder folder;
  const std::string file = folder.write("input.bin", input);
  return runCommand("'" + qorscreenPath() + "' " + arguments + " < '" + file + "' 2>/dev/null");
}

}  // namespace qorscreentest
