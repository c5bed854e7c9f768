// The readable form of a macro file, both ways.
//
// A source has one statement per line; ";" starts a comment outside
// quotes; a line may begin with "label:".  Lines end with LF or CR LF, and
// a 0x1A byte ends the source.  Statements:
//   MNEMONIC op, op ...   an instruction (names without OP_, operands in
//                         the opcode table's order)
//   .entry V  .format V  .extended  .loadmark V  .localarea V  .reserved V
//   .spare b,...          header fields (file offsets 0, 31, 33, 45, 2, 35);
//                         by default the entry is the first instruction and
//                         .locals sets the format and the local area
//   .noheader             the file is only what the statements give
//   .byte/.word/.dword v,...   variables and raw data
//   .text "..."           a NUL-ended text     .space N   N zero bytes
//   .org N                zero bytes up to file offset N
//   .locals N             the local area: two zero bytes, N, N x 128 zeros
//   .table d, x, ...      a pattern or switch table: its count, then the
//                         (descriptor, match position or target) pairs
//   .pattern "t"|SLOT, A  .timeout TIME, A   pattern descriptors
//   .case "t"|SLOT|N      switch descriptors
//   .overlap              allows slots 56-63 while code lies in the first KB
// Values are decimal, 0x hex or labels (label+N, label-N); labels are
// image offsets.  Slots: $A-$Z, $a-$z, R0-R2, $~, G0-G63 (56-63 have only
// this name), locals P00-P191.  Texts: "..." with \" \\ \n \r \t \a \e and
// \xHH.  Call arguments: a slot (tag 1), TAG:slot, or a text (tag 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct MacroAssembly {
  std::vector<uint8_t> bytes;
  std::vector<std::string> errors;  // "line N: ..."
};

MacroAssembly assembleMacro(std::string_view source);
// Any bytes as a source that assembles back to the same bytes.
std::string disassembleMacro(std::span<const uint8_t> file);

// The readable name of a slot byte ("$A", "R0", "G56", "P01").
std::string macroSlotName(uint8_t slot);
// A text as a quoted source literal.
std::string quoteMacroText(std::string_view text);
