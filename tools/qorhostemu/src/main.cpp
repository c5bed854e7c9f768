// qorhostemu: the host's side of a transfer protocol on standard input and
// output, for tests and benchmarks of the plug-ins.
//
//   qorhostemu [--as NAME]... PROTOCOL send FILE... | receive ...
//
// --as: the name the next file sent goes under on the line ("\xHH" a
// byte).  Each protocol's options are read by its own file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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

std::vector<std::string> givenNames;
size_t namesTaken = 0;

// "\xHH" as that byte; anything else as it is.
std::string unescaped(const char* text) {
  std::string bytes;
  for (const char* p = text; *p != 0; ++p) {
    if (p[0] == '\\' && p[1] == 'x' && std::isxdigit(static_cast<unsigned char>(p[2])) &&
        std::isxdigit(static_cast<unsigned char>(p[3]))) {
      const char hex[3] = {p[2], p[3], 0};
      bytes.push_back(static_cast<char>(std::strtoul(hex, nullptr, 16)));
      p += 3;
    } else {
      bytes.push_back(*p);
    }
  }
  return bytes;
}

}  // namespace

namespace qorhostemu {

void setNamesOnLine(std::vector<std::string> names) {
  givenNames = std::move(names);
  namesTaken = 0;
}

std::string nameOnLine(const std::string& own) {
  return namesTaken < givenNames.size() ? givenNames[namesTaken++] : own;
}

}  // namespace qorhostemu

int main(int argc, char** argv) {
  int at = 1;
  std::vector<std::string> names;
  for (; at + 1 < argc && std::strcmp(argv[at], "--as") == 0; at += 2) {
    names.push_back(unescaped(argv[at + 1]));
  }
  qorhostemu::setNamesOnLine(std::move(names));
  if (at < argc) {
    for (const Emulator& emulator : kEmulators) {
      if (std::strcmp(argv[at], emulator.name) == 0) {
        return emulator.run(argc - at - 1, argv + at + 1);
      }
    }
  }
  std::fprintf(stderr,
               "usage: qorhostemu [--as NAME]... bplus|quickvan|transit|mlink send FILE... | "
               "receive ...\n");
  return 2;
}
