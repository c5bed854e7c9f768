/*
 * Runs other programs as filters: the input goes to a temporary file, a shell command reads it,
 * and its output comes back as a string. The Shift-JIS conversion is one such command.
 */
#include "backlog_test_support.h"

#include <cstdio>

#include "testsupport/programs.h"
#include "testsupport/temp_folder.h"

namespace backlog_test {

std::string writeFile(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

std::string filter(const std::string& command, const std::string& input) {
  // The program's name ends at the first space; with no space the whole command is the name.
  const std::string program = command.substr(0, command.find(' '));
  if (!qor::testing::haveProgram(program)) return "";
  qor::testing::TempFolder folder("qorbacklogfilter");
  const std::string in = writeFile(folder / "in", input);
  std::string out;
  if (FILE* p = popen((command + " < " + in).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A failing exit status throws away partial output too.
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

std::string sjis(const std::string& utf8) {
  if (utf8.empty()) return "";
  return filter("iconv -f UTF-8 -t CP932", utf8);
}

std::vector<std::string> lines(const BacklogRing& ring) {
  std::vector<std::string> out;
  for (int i = 0; i < ring.lineCount(); ++i) out.emplace_back(ring.line(i));
  return out;
}

}  // namespace backlog_test
