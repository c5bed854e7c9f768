// One instruction read from bytes: its opcode row, its length and its
// operands as the opcode table lists them.  Reading never goes past the
// bytes given; an instruction that would is not decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "macro/opcodes.h"

struct MacroOperand {
  OperandKind kind = OperandKind::Byte;  // Slot, Text, Number, Target, Variable, Table or Byte
  uint32_t value = 0;                    // the slot byte or the number
  std::string text;                      // an inline text, without its NUL
  int tag = -1;                          // a call argument's tag byte; -1 elsewhere
};

struct MacroInstruction {
  const MacroOpcode* opcode = nullptr;
  std::size_t length = 0;  // opcode byte and operands
  std::vector<MacroOperand> operands;
};

// The instruction at offset; none when the byte there is not an opcode or
// the operands run past the end of bytes.
std::optional<MacroInstruction> decodeMacroInstruction(std::span<const uint8_t> bytes,
                                                       std::size_t offset);
