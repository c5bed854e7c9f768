// The pieces of a macro source line: label, word, operands, and the
// operand forms (numbers, slots, texts) shared by the assembler and the
// disassembler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SourceLine {
  std::string label;
  std::string word;
  std::vector<std::string> operands;
};

// Splits one line (without its line end); false with a problem for an
// unclosed quote.
bool splitSourceLine(std::string_view line, SourceLine& out, std::string& problem);

bool isSourceIdentifier(std::string_view token);
bool isSourceText(std::string_view token);
std::optional<uint32_t> parseSourceNumber(std::string_view token);
std::optional<uint8_t> parseSourceSlot(std::string_view token);
std::optional<std::string> parseSourceText(std::string_view token);
