/*
 * Decodes one macro instruction from a span of bytes. The opcode byte picks a table row, and that
 * row's operand letters drive a cursor over the bytes behind it. The result carries the operands
 * and the length by which a caller advances. The cursor remembers a failed read, so a truncated
 * instruction yields nothing instead of a partial result.
 */
#include "macro/decode.h"

#include <cstring>

namespace {

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  uint8_t byte() {
    if (at_ >= bytes_.size()) return fail();
    return bytes_[at_++];
  }
  uint16_t word() {
    // Read in a statement of its own, because the order of two calls within one expression is not
    // fixed. Bytes 34 12 give 0x1234.
    uint8_t low = byte();
    return uint16_t(low | byte() << 8);
  }
  std::string text() {
    if (at_ >= bytes_.size()) return fail(), std::string();
    const void* nul = std::memchr(bytes_.data() + at_, 0, bytes_.size() - at_);
    if (!nul) return fail(), std::string();
    std::size_t length = static_cast<const uint8_t*>(nul) - (bytes_.data() + at_);
    std::string result(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length + 1;
    return result;
  }

 private:
  // Moving to the end makes later reads fail too, so callers may read on and ask ok() afterwards.
  uint8_t fail() {
    ok_ = false;
    at_ = bytes_.size();
    return 0;
  }
  std::span<const uint8_t> bytes_;
  std::size_t at_;
  bool ok_ = true;
};

}  // namespace

std::optional<MacroInstruction> decodeMacroInstruction(std::span<const uint8_t> bytes,
                                                       std::size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  MacroInstruction instruction;
  instruction.opcode = macroOpcode(bytes[offset]);
  if (!instruction.opcode) return std::nullopt;
  Reader in(bytes, offset + 1);
  // The latest Byte operand governs what follows it: bit 0 chooses between text and slot, or the
  // whole value counts the arguments.
  uint32_t lastByte = 0;
  for (char kind : instruction.opcode->operands) {
    MacroOperand operand;
    operand.kind = OperandKind(kind);
    switch (OperandKind(kind)) {
      case OperandKind::Slot:
        operand.value = in.byte();
        break;
      case OperandKind::Text:
        operand.text = in.text();
        break;
      case OperandKind::Number:
      case OperandKind::Target:
      case OperandKind::Variable:
      case OperandKind::Table:
        operand.value = in.word();
        break;
      case OperandKind::Byte:
        operand.value = lastByte = in.byte();
        break;
      case OperandKind::TextOrSlot:
        if (lastByte & 1) {
          operand.kind = OperandKind::Text;
          operand.text = in.text();
        } else {
          operand.kind = OperandKind::Slot;
          operand.value = in.byte();
        }
        break;
      case OperandKind::Arguments:
        // Each argument starts with a tag: 0 announces a text, anything else a slot number. The
        // ok() test ends the loop early when a large count meets truncated bytes.
        for (uint32_t i = 0; i < lastByte && in.ok(); ++i) {
          MacroOperand argument;
          argument.kind = OperandKind::Slot;
          argument.tag = in.byte();
          if (argument.tag != 0) {
            argument.value = in.byte();
          } else {
            argument.kind = OperandKind::Text;
            argument.text = in.text();
          }
          instruction.operands.push_back(std::move(argument));
        }
        // The arguments were added one by one, so the placeholder operand is not.
        continue;
    }
    instruction.operands.push_back(std::move(operand));
  }
  if (!in.ok()) return std::nullopt;
  instruction.length = in.at() - offset;
  return instruction;
}
