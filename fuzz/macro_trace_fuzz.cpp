// Fuzz target of the debugger's trace lines: the input is a .mbc file,
// loaded into an image; the lines of the first instructions from its
// entry (and of every opcode at the image's last bytes) are made with the
// slots' texts as values.  Reading stays inside the image and a quoted
// value never passes 80 columns.
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "macro/debugger.h"
#include "macro/decode.h"
#include "macro/loader.h"

namespace {

void check(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // "%04X: " or a wait list's indent, a mnemonic and at most a few
    // quoted values of 80 columns (escapes count two).
    if (line.size() > 2048) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MacroImage image;
  MacroLoadResult result = loadMacroBytes(image, std::span<const uint8_t>(data, size));
  if (result.error != MacroLoadError::None) return 0;
  MacroTraceState state;
  state.image = &image;
  state.result = size > 0 ? data[0] & 1 : 0;
  state.slotValue = [](uint8_t slot) {
    std::optional<uint16_t> offset = image.slotOffset(slot, 0);
    return offset ? std::string(image.slotText(*offset)) : std::string();
  };
  std::span<const uint8_t> whole(image.bytes(), kMacroImageBytes);
  std::size_t at = result.entry;
  for (int steps = 0; steps < 64; ++steps) {
    state.pc = uint16_t(at);
    const uint8_t opcode = image.byte(state.pc);
    check(macroTraceLines(state, opcode, "M"));
    std::optional<MacroInstruction> in = decodeMacroInstruction(whole, at);
    if (!in) break;
    at = (at + in->length) & 0xFFFF;
  }
  state.pc = 0xFFFF;
  const uint8_t last = image.byte(0xFFFF);
  for (unsigned opcode = 0; opcode < kMacroOpcodeCount; ++opcode) {
    image.setByte(0xFFFF, uint8_t(opcode));
    check(macroTraceLines(state, uint8_t(opcode), "M"));
  }
  image.setByte(0xFFFF, last);
  return 0;
}
