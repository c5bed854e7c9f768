// qornet SUBCOMMAND ...: the connection directory's file, charges and
// calls from the command line, with the program's settings and files.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

int usage() {
  for (const Subcommand* row = kSubcommands; row->name != nullptr; ++row) {
    std::fprintf(stderr, "usage: qornet %s %s\n", row->name, row->usage);
  }
  return kExitBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Subcommand* row = kSubcommands; row->name != nullptr; ++row) {
    if (std::strcmp(argv[1], row->name) != 0) continue;
    const int status = row->run(argc - 2, argv + 2);
    if (status == kExitBadArguments)
      std::fprintf(stderr, "usage: qornet %s %s\n", row->name, row->usage);
    return status;
  }
  return usage();
}
