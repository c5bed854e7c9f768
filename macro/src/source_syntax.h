// The pieces of a macro source line: label, word, operands, and the
// operand forms (numbers, slots, texts) shared by the assembler and the
// disassembler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An error at a line (0: of the whole file) and column (0: of the whole
// line; columns count characters from 1).
struct SourceError {
  int line = 0;
  int column = 0;
  std::string message;
};

struct SourceLine {
  std::string label;
  std::string word;
  std::vector<std::string> operands;
};

// Splits one line (without its line end); false with a problem for an
// unclosed quote (the label, if any, is still given).  Inside quotes a
// CP932 double-byte character is one piece, its trail byte never an escape.
bool splitSourceLine(std::string_view line, SourceLine& out, std::string& problem);

bool isSourceIdentifier(std::string_view token);
bool isSourceText(std::string_view token);
std::optional<uint32_t> parseSourceNumber(std::string_view token);
std::optional<uint8_t> parseSourceSlot(std::string_view token);
std::optional<std::string> parseSourceText(std::string_view token);

// A source file's bytes as program text (CP932), its line ends kept and
// its comments dropped unread.  A UTF-8 byte-order mark means UTF-8
// whatever shiftJis says.  A character CP932 cannot hold, a byte sequence
// that is not one of the encoding, is an error at its line and column and
// stands as '?'.  notUtf8: UTF-8 was read and bytes were not UTF-8.
std::string readSourceText(std::string_view file, bool shiftJis, std::vector<SourceError>& errors,
                           bool& notUtf8);
