// Fuzz target of the macro files' readable form: any source assembles or
// gives errors; what assembles fits a macro file and comes back to the
// same bytes through the disassembler.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macro/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const MacroAssembly assembled = assembleMacro(source);
  if (!assembled.errors.empty()) return 0;
  if (assembled.bytes.size() > 64 * 1024) __builtin_trap();
  const MacroAssembly again = assembleMacro(disassembleMacro(assembled.bytes));
  if (!again.errors.empty() || again.bytes != assembled.bytes) __builtin_trap();
  return 0;
}
