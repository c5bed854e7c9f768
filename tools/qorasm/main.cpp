// qorasm: writes a macro file (.mbc) from its readable form, or prints any
// macro file in that form.
//
//   qorasm [--sjis] SOURCE OUT   assemble SOURCE into OUT
//   qorasm -d FILE               print FILE as a source that assembles back
//                                to it (UTF-8)
//
// A source is UTF-8 (a byte-order mark is allowed); with --sjis it is
// Shift-JIS, unless it starts with the UTF-8 byte-order mark.  Texts are
// stored in CP932: a character CP932 cannot hold is an error at its line
// and column.  Exit status: 0 done, 1 errors in the source (every one goes
// to standard error, each naming its line) or a file that cannot be read
// or written, 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "win.h"

namespace {

bool readAll(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int usage() {
  std::fputs(
      "usage: qorasm [--sjis] SOURCE OUT | qorasm -d FILE\n"
      "  SOURCE is UTF-8 (with or without a byte-order mark); --sjis reads a Shift-JIS\n"
      "  source.  -d prints FILE as a UTF-8 source.\n",
      stderr);
  return 2;
}

int disassemble(const char* path) {
  std::string input;
  if (!readAll(path, input)) {
    std::fprintf(stderr, "qorasm: cannot read %s\n", path);
    return 1;
  }
  const std::vector<uint8_t> bytes(input.begin(), input.end());
  std::fputs(Cp932ToUtf8(disassembleMacro(bytes)).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int assemble(const char* sourcePath, const char* outPath, MacroSourceEncoding encoding) {
  std::string input;
  if (!readAll(sourcePath, input)) {
    std::fprintf(stderr, "qorasm: cannot read %s\n", sourcePath);
    return 1;
  }
  const MacroAssembly assembly = assembleMacroFile(input, encoding);
  for (const std::string& error : assembly.errors) {
    std::fprintf(stderr, "%s: %s\n", sourcePath, Cp932ToUtf8(error).c_str());
  }
  if (assembly.notUtf8) {
    std::fprintf(stderr, "%s: the source is not UTF-8; a Shift-JIS source is read with --sjis\n",
                 sourcePath);
  }
  if (!assembly.errors.empty()) return 1;
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(assembly.bytes.data()),
            std::streamsize(assembly.bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "qorasm: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-d") == 0) return disassemble(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--sjis") == 0) {
    return assemble(argv[2], argv[3], MacroSourceEncoding::ShiftJis);
  }
  if (argc == 3 && argv[1][0] != '-') return assemble(argv[1], argv[2], MacroSourceEncoding::Utf8);
  return usage();
}
