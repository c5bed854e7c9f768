// Fuzz target of the macro file loader and the disassembler: the input is
// a .mbc file.  It is loaded into an image that an earlier file filled,
// its local area must stay inside the image, and its listing must
// assemble back to the same bytes, read as CP932 or as UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "macro/decode.h"
#include "macro/loader.h"
#include "win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  static MacroImage image;
  MacroLoadResult result = loadMacroBytes(image, file);
  if (result.error == MacroLoadError::None) {
    if (size < kMacroMinimumFile) __builtin_trap();
    if (image.localBase + std::size_t(image.localCapacity) * kMacroSlotBytes > kMacroImageBytes) {
      __builtin_trap();
    }
    // Walk the code from the entry the way a reader of the image does.
    std::span<const uint8_t> whole(image.bytes(), kMacroImageBytes);
    std::size_t at = result.entry;
    for (int steps = 0; steps < 64; ++steps) {
      std::optional<MacroInstruction> in = decodeMacroInstruction(whole, at);
      if (!in) break;
      for (const MacroOperand& operand : in->operands) {
        if (operand.kind == OperandKind::Slot && operand.value >= kMacroFirstLocalSlot) {
          if (auto slot = image.localSlotOffset(operand.value - kMacroFirstLocalSlot)) {
            image.storeSlot(*slot, image.slotText(*slot));
          }
        }
      }
      at += in->length;
    }
    (void)image.text(result.entry);
  }
  std::string listing = disassembleMacro(file);
  MacroAssembly again = assembleMacro(listing);
  if (!again.errors.empty() || again.bytes != std::vector<uint8_t>(file.begin(), file.end())) {
    __builtin_trap();
  }
  // The listing as qorasm -d prints it, in UTF-8, comes back too.
  MacroAssembly fromUtf8 = assembleMacroFile(Cp932ToUtf8(listing), MacroSourceEncoding::Utf8);
  if (!fromUtf8.errors.empty() || fromUtf8.bytes != again.bytes) __builtin_trap();
  return 0;
}
