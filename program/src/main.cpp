// QORWin32: the terminal program.
#include <string>

#include "program/startup.h"
#include "shell/resource.h"
#include "win.h"

namespace {

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  programInstance = instance;
  if (!registerProgramClass()) return 0;
  if (!startUp(show, commandLine)) return startUpExitCode();
  return runMessageLoop();
}

}  // namespace

int main(int argc, char** argv) {
  // The command line as one text after the program's own name, in CP932
  // as the program's texts are (entry names among them); arguments with
  // blanks are quoted again so that they stay one word.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string word = Utf8ToCp932(argv[i]);
    if (!line.empty()) line += ' ';
    line += word.find_first_of(" \t") != std::string::npos ? "\"" + word + "\"" : word;
  }
  return WinMain(QorThisModule(), nullptr, line.data(), SW_SHOWNORMAL);
}
