// qorhostemu: the host's side of a transfer protocol on standard input and
// output, for tests and benchmarks of the plug-ins.
//
//   qorhostemu PROTOCOL send FILE... | receive ...
//
// Each protocol's options are read by its own file.
#include <cstdio>
#include <cstring>

#include "emulators.h"

namespace {

struct Emulator {
  const char* name;
  int (*run)(int argc, char** argv);
};

const Emulator kEmulators[] = {
    {"bplus", qorhostemu::runBplus},
    {"quickvan", qorhostemu::runQuickVan},
    {"transit", qorhostemu::runTransIt},
    {"mlink", qorhostemu::runMLink},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const Emulator& emulator : kEmulators) {
      if (std::strcmp(argv[1], emulator.name) == 0) return emulator.run(argc - 2, argv + 2);
    }
  }
  std::fprintf(stderr,
               "usage: qorhostemu bplus|quickvan|transit|mlink send FILE... | receive ...\n");
  return 2;
}
