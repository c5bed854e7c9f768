// The macro instruction set as one table: each opcode's number, its
// mnemonic (the instruction name without the OP_ prefix) and its operand
// kinds in the order they follow the opcode byte.  The assembler, the
// disassembler, the engine and the debugger all read this table; the
// resource strings IDS_OPCODE_NAME + opcode carry the same names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Operand kinds, one character each in an opcode's operand list:
//   S  slot byte (0x00-0x3F global, 0x40-0xFF local)
//   L  NUL-ended inline text
//   W  16-bit number, A  16-bit target, V  16-bit variable offset,
//   T  16-bit table offset (all image offsets, little-endian)
//   B  8-bit number
//   X  an L when bit 0 of the instruction's B operand is set, else an S
//   G  the argument list of a call: as many entries as the B before it,
//      each a tag byte followed by an S (tag non-zero) or an L (tag 0)
enum class OperandKind : char {
  Slot = 'S',
  Text = 'L',
  Number = 'W',
  Target = 'A',
  Variable = 'V',
  Table = 'T',
  Byte = 'B',
  TextOrSlot = 'X',
  Arguments = 'G',
};

inline constexpr int kMacroOpcodeCount = 157;  // opcodes 0-156

struct MacroOpcode {
  uint8_t number;
  std::string_view name;      // "SEND_S"
  std::string_view operands;  // "S", "WBSX", "" ...
};

// The whole table, indexed by opcode number.
std::span<const MacroOpcode, kMacroOpcodeCount> macroOpcodes();
// The row of an opcode byte; null above 156.
const MacroOpcode* macroOpcode(uint8_t number);
// The row of a mnemonic (exact, upper case, without OP_); null when unknown.
const MacroOpcode* findMacroOpcode(std::string_view name);
