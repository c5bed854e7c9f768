// The string and number instructions: they compute on slots and numeric
// variables and write the result register; none waits or sends.
#include <cstring>

#include "engine_table.h"
#include "win.h"

namespace {

// Whether the character at `at` of text occurs in set: a double-byte pair
// only as the same pair, a single byte only as a single character.
bool inSet(std::string_view text, std::size_t at, std::string_view set) {
  const std::size_t length = macroCharLength(text, at);
  // Walking set by whole characters keeps the second byte of a pair from being taken for a single
  // character.
  for (std::size_t i = 0; i < set.size(); i += macroCharLength(set, i)) {
    if (macroCharLength(set, i) == length && set.compare(i, length, text.substr(at, length)) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void MacroEngineWindow::opSet() {
  const uint8_t to = fetchSlot();
  const std::string from = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  store(to, from);
}

// Compares byte by byte, so case matters. One test serves both senses: for NE, "a" against "b"
// gives equal = false and wantEqual = false, hence 1.
void MacroEngineWindow::opCompareText() {
  const std::string a = fetchSlotText();
  const std::string b = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  const bool equal = a == b;
  const bool wantEqual = opcode_ == 12 || opcode_ == 14;  // EQ_SL, EQ_SS
  result_ = equal == wantEqual ? 1 : 0;
}

void MacroEngineWindow::opAppend() {
  const uint8_t to = fetchSlot();
  const std::string tail = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  // Both texts are copies by now, so a slot can be appended to itself.
  store(to, text(to) + tail);
}

// Works like strtok on a slot: separators in front are skipped, the token runs to the next one,
// and just that one is dropped. With "," as set, ",,ab,,cd" gives "ab" and leaves ",cd"; the next
// call gives "cd" and leaves nothing. An empty set makes the whole text the token.
void MacroEngineWindow::opToken() {
  const uint8_t first = fetchSlot();
  const uint8_t rest = fetchSlot();
  const std::string set = fetchText();
  const std::string source = text(rest);
  std::size_t i = 0;
  while (i < source.size() && inSet(source, i, set)) i += macroCharLength(source, i);
  const std::size_t start = i;
  while (i < source.size() && !inSet(source, i, set)) i += macroCharLength(source, i);
  const std::string token = source.substr(start, i - start);
  const std::string after = i < source.size() ? source.substr(i + macroCharLength(source, i)) : "";
  store(first, token);
  // Stored second, so if both operands name the same slot it ends up with the remainder.
  store(rest, after);
}

void MacroEngineWindow::opDropFirst() {
  const uint8_t slot = fetchSlot();
  const std::string value = text(slot);
  if (value.empty()) return;
  store(slot, std::string_view(value).substr(macroCharLength(value, 0)));
}

void MacroEngineWindow::opDropLast() {
  const uint8_t slot = fetchSlot();
  const std::string value = text(slot);
  if (value.empty()) return;
  // The start of the last character is found by walking from the front, since a trailing byte
  // alone does not tell whether it belongs to a pair. For a single byte followed by a pair the
  // starts are 0 and 1, so 1 byte remains.
  std::size_t last = 0;
  for (std::size_t i = 0; i < value.size(); i += macroCharLength(value, i)) last = i;
  store(slot, std::string_view(value).substr(0, last));
}

// Counts bytes, not characters: a double-byte pair adds 2. The other side is an operand byte, so
// it lies between 0 and 255.
void MacroEngineWindow::opLength() {
  const std::size_t length = fetchSlotText().size();
  const unsigned b = fetchByte();
  bool yes = false;
  switch (opcode_) {
    case 58:
      yes = length <= b;
      break;  // LEN_LE
    case 59:
      yes = length < b;
      break;  // LEN_LT
    case 60:
      yes = length >= b;
      break;  // LEN_GE
    case 61:
      yes = length > b;
      break;  // LEN_GT
    case 62:
      yes = length == b;
      break;  // LEN_EQ
    default:
      yes = length != b;
      break;  // LEN_NE
  }
  result_ = yes ? 1 : 0;
}

void MacroEngineWindow::opHas() {
  const std::string in = fetchSlotText();
  const std::string what = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  // An empty search text is found in every text and gives 1.
  result_ = in.find(what) != std::string::npos ? 1 : 0;
}

void MacroEngineWindow::opCase() {
  const uint8_t slot = fetchSlot();
  std::string value = text(slot);
  // The buffer length is in bytes, and the text is changed in a copy before it is stored.
  if (opcode_ == 95) {
    CharUpperBuff(value.data(), DWORD(value.size()));
  } else {
    CharLowerBuff(value.data(), DWORD(value.size()));
  }
  store(slot, value);
}

// Only an empty text, or one that starts with a digit and parses to 0, is false. "0" gives 0,
// while "12", "abc" and "-0" give 1.
void MacroEngineWindow::opTruth() {
  const std::string value = fetchSlotText();
  const bool zero =
      value.empty() || (value[0] >= '0' && value[0] <= '9' && parseNumber16(value) == 0);
  result_ = zero ? 0 : 1;
}

// count is in characters, unlike opLength: taking 2 from a pair followed by "x" copies 3 bytes. A
// count beyond the end takes the whole text. Bit 0 of flags tells whether an inline text or a slot
// follows.
void MacroEngineWindow::opLeft() {
  const uint16_t count = fetchWord();
  const uint8_t flags = fetchByte();
  const uint8_t to = fetchSlot();
  const std::string source = (flags & 1) != 0 ? fetchText() : fetchSlotText();
  std::size_t i = 0;
  for (unsigned taken = 0; taken < count && i < source.size(); ++taken) {
    i += macroCharLength(source, i);
  }
  store(to, std::string_view(source).substr(0, i));
}

// skip and count are bytes. A skip equal to the length is still allowed and starts at the NUL; a
// larger one gives 0. From there a count of 0 gives 1.
void MacroEngineWindow::opMatchAt() {
  const uint16_t skip = fetchWord();
  const uint16_t count = fetchWord();
  const uint8_t flags = fetchByte();
  const std::optional<uint16_t> in = slotOffsetOf(fetchSlot());
  // The text is compared in place, byte by byte past any NUL, so it is
  // addressed in the image with its offsets wrapping at 65,536.
  std::optional<uint16_t> what;
  if ((flags & 1) != 0) {
    // The address must be taken before fetchText, which moves pc_ past the text.
    what = pc_;
    fetchText();
  } else {
    what = slotOffsetOf(fetchSlot());
  }
  result_ = 0;
  if (!in || !what) return;
  const std::size_t length = image_.slotText(*in).size();
  if (skip > length) return;
  result_ = 1;
  for (unsigned k = 0; k < count; ++k) {
    // The casts make the offsets wrap: 65530 + 10 reads byte 4.
    if (image_.byte(uint16_t(*in + skip + k)) != image_.byte(uint16_t(*what + k))) {
      result_ = 0;
      return;
    }
  }
}

void MacroEngineWindow::opLengthOf() {
  const uint8_t to = fetchSlot();
  const std::string of = macroInlineVariant(opcode_) ? fetchText() : fetchSlotText();
  storeNumber(to, uint32_t(of.size()));
}

void MacroEngineWindow::opResultText() {
  const uint8_t to = fetchSlot();
  // A result of 0 becomes an empty text, which opTruth turns back into 0.
  if (result_ == 0) {
    store(to, "");
  } else {
    storeNumber(to, uint32_t(result_));
  }
}

// index counts characters from 0, so the walk goes from the front. An index past the end gives 0.
void MacroEngineWindow::opIsWide() {
  const std::string value = fetchSlotText();
  const unsigned index = fetchByte();
  std::size_t i = 0;
  for (unsigned k = 0; k < index && i < value.size(); ++k) i += macroCharLength(value, i);
  result_ = i < value.size() && macroCharLength(value, i) == 2 ? 1 : 0;
}

void MacroEngineWindow::opSetNumber() {
  const uint8_t to = fetchSlot();
  storeNumber(to, fetchWord());
}

void MacroEngineWindow::opArithmetic() {
  const uint8_t to = fetchSlot();
  const bool bySlot = opcode_ == 81 || opcode_ == 83;  // ADD_SS, SUB_SS
  const uint16_t operand = bySlot ? parseNumber16(fetchSlotText()) : fetchWord();
  const uint16_t value = parseNumber16(text(to));
  const bool add = opcode_ == 81 || opcode_ == 82;
  // The cast keeps the sum or difference modulo 65,536: 3 - 5 stores 65534 and 65535 + 1 stores 0.
  storeNumber(to, uint16_t(add ? value + operand : value - operand));
}

void MacroEngineWindow::opCompareNumber() {
  const uint16_t raw = parseNumber16(fetchSlotText());
  const long w = fetchWord();
  // Opcodes 85 to 90 read the slot as signed, 146 to 149 as unsigned: 65534 is -2 for LT but stays
  // 65534 for ULT.
  const bool isSigned = opcode_ <= 90;
  const long value = isSigned ? long(int16_t(raw)) : long(raw);
  bool yes = false;
  switch (opcode_) {
    case 85:
    case 146:
      yes = value <= w;
      break;  // LE, ULE
    case 86:
    case 147:
      yes = value < w;
      break;  // LT, ULT
    case 87:
    case 148:
      yes = value >= w;
      break;  // GE, UGE
    case 88:
    case 149:
      yes = value > w;
      break;  // GT, UGT
    case 89:
      yes = value == w;
      break;  // EQ
    default:
      yes = value != w;
      break;  // NE
  }
  result_ = yes ? 1 : 0;
}

void MacroEngineWindow::opStore() {
  const uint16_t value = parseNumber16(fetchSlotText());
  const uint16_t at = fetchWord();
  if (opcode_ == 120) {
    image_.setWord(at, value);
    markSecret(at, 1, secretRead_);
    // The two bytes are marked one at a time, so that a word stored at 65535 marks byte 0 as its
    // second byte. A value that is not secret clears the marks.
    markSecret(uint16_t(at + 1), 1, secretRead_);
  } else {
    // Keeps the low byte only: 300 is stored as 44.
    image_.setByte(at, uint8_t(value));
    markSecret(at, 1, secretRead_);
  }
}

void MacroEngineWindow::opLoad() {
  const uint8_t to = fetchSlot();
  const uint16_t at = fetchWord();
  const std::size_t width = opcode_ == 126 ? 4 : opcode_ == 127 ? 2 : 1;
  // One secret byte makes the whole number secret. This has to be known before storeNumber writes
  // the slot. The flag is only raised here, never cleared.
  for (std::size_t k = 0; k < width; ++k) {
    if (secretAt(uint16_t(at + k), 1)) secretRead_ = true;
  }
  switch (opcode_) {
    case 126:
      storeNumber(to, image_.dword(at));
      break;
    case 127:
      storeNumber(to, image_.word(at));
      break;
    default:
      storeNumber(to, image_.byte(at));
      break;
  }
}
