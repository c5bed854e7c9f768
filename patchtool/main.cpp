// zrp: creates, lists and applies difference files.
#include <string>
#include <vector>

#include "win.h"
#include "zrp_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToCp932(argv[i]));
  ZrpStdConsole console;
  return ZrpMain(args, console);
}
