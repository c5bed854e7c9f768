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
  std::vector<uint8_t> bytes;       // empty when there are errors
  std::vector<std::string> errors;  // all of them, by line: "line N: ..."
  bool notUtf8 = false;             // a UTF-8 source held bytes that are not UTF-8
};

// A source in program text (CP932).
MacroAssembly assembleMacro(std::string_view source);

// How a source file's bytes are read.  A file that starts with the UTF-8
// byte-order mark is UTF-8 either way.
enum class MacroSourceEncoding {
  Utf8,      // the system's text; each character is stored in CP932
  ShiftJis,  // CP932 already, stored as it is
};
// A source file: its characters as CP932 (comments are not read), then
// assembled.  A character CP932 cannot hold, and bytes that are not of the
// encoding, are errors "line N, column C: ..." (columns count characters).
MacroAssembly assembleMacroFile(std::string_view file, MacroSourceEncoding encoding);
// Any bytes as a source that assembles back to the same bytes: the
// characters of texts that come back from UTF-8 as the same bytes stand as
// themselves (CP932), any other byte as an escape.
std::string disassembleMacro(std::span<const uint8_t> file);

// The readable name of a slot byte ("$A", "R0", "G56", "P01").
std::string macroSlotName(uint8_t slot);
// A text as a quoted source literal (as the disassembler writes it).
std::string quoteMacroText(std::string_view text);
