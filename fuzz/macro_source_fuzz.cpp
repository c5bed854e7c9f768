// Fuzz target of the macro source reader and the assembler: the input is
// a source file, read as UTF-8 and as Shift-JIS.  Every error names its
// line (but the one of the file's size), and a file that assembles lists
// as a UTF-8 source that assembles to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "macro/assembler.h"
#include "macro/image.h"
#include "win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (MacroSourceEncoding encoding : {MacroSourceEncoding::Utf8, MacroSourceEncoding::ShiftJis}) {
    MacroAssembly out = assembleMacroFile(file, encoding);
    for (const std::string& error : out.errors) {
      if (error.rfind("line ", 0) != 0 && error.rfind("the file has ", 0) != 0) __builtin_trap();
    }
    if (out.errors.empty() == out.bytes.empty()) __builtin_trap();
    if (out.notUtf8 && out.errors.empty()) __builtin_trap();
    if (!out.errors.empty()) continue;
    if (out.bytes.size() > kMacroFileMax) __builtin_trap();
    const std::string listing = Cp932ToUtf8(disassembleMacro(out.bytes));
    MacroAssembly again = assembleMacroFile(listing, MacroSourceEncoding::Utf8);
    if (!again.errors.empty() || again.bytes != out.bytes) __builtin_trap();
  }
  return 0;
}
