// qorasm: writes a macro file (.mbc) from its readable form, or prints any
// macro file in that form.
//
//   qorasm SOURCE OUT     assemble SOURCE into OUT
//   qorasm -d FILE        print FILE as a source that assembles back to it
//
// Exit status: 0 done, 1 errors in the source or a file that cannot be
// read or written (the errors go to standard error, each naming its line),
// 2 bad arguments.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macro/assembler.h"

namespace {

bool readAll(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qorasm SOURCE OUT | qorasm -d FILE\n", stderr);
    return 2;
  }
  std::string input;
  const char* inputPath = std::string(argv[1]) == "-d" ? argv[2] : argv[1];
  if (!readAll(inputPath, input)) {
    std::fprintf(stderr, "qorasm: cannot read %s\n", inputPath);
    return 1;
  }
  if (inputPath == argv[2]) {
    std::vector<uint8_t> bytes(input.begin(), input.end());
    std::fputs(disassembleMacro(bytes).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  MacroAssembly assembly = assembleMacro(input);
  for (const std::string& error : assembly.errors) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
  }
  if (!assembly.errors.empty()) return 1;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(assembly.bytes.data()),
            std::streamsize(assembly.bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "qorasm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
