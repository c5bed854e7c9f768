/*
 * Takes macro source lines apart and converts operands between their written form and their
 * values, in both directions. splitSourceLine only cuts a line into label, word and operand
 * tokens; the operands keep their quotes and escapes, and the parse functions then turn a token
 * into a number, slot or text, or nullopt if it is not of that form. macroSlotName and
 * quoteMacroText go the other way and write forms the parsers read back. Everything that walks
 * quoted text must step over double-byte characters whole, because a trail byte can equal a
 * backslash.
 */
#include "source_syntax.h"

#include <cctype>
#include <cstdio>

#include "macro/assembler.h"
#include "macro/image.h"
#include "win.h"

namespace {

// A CP932 double-byte character starts at text[i]: a lead byte and its
// trail byte (which may be '\\').
bool pairAt(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  return QorIsLeadByte(lead) && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The cast matters: isalpha is undefined for negative values, which bytes from 0x80 up would be
// where char is signed.
bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint32_t> decimal(std::string_view digits, uint32_t max) {
  // Ten digits at most keep v far inside 64 bits, so the test against max sees the true value.
  // Leading zeros count towards the ten.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > max) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

bool splitSourceLine(std::string_view line, SourceLine& out, std::string& problem) {
  // The comment starts at a ';' outside quotes.
  bool quoted = false;
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // The character after a backslash is skipped, so \" does not close the text; a double-byte
    // character is skipped whole, so its trail byte is not taken for a backslash.
    if (quoted && (c == '\\' || pairAt(line, i))) {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ';') {
      end = i;
      break;
    }
  }
  std::string_view rest = trim(line.substr(0, end));
  std::size_t i = 0;
  if (!rest.empty() && identifierStart(rest[0])) {
    while (i < rest.size() && identifierChar(rest[i])) ++i;
    // The colon must follow the name directly: "loop: X" has the label loop, while in "loop : X"
    // loop is the word.
    if (i < rest.size() && rest[i] == ':') {
      out.label = std::string(rest.substr(0, i));
      rest = trim(rest.substr(i + 1));
    }
  }
  // Tested only after the label is taken, so that the caller gets the label even from a line that
  // fails.
  if (quoted) {
    problem = "a text is not closed";
    return false;
  }
  i = 0;
  while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') ++i;
  out.word = std::string(rest.substr(0, i));
  rest = trim(rest.substr(i));
  // An empty line, a lone label and a word without operands all succeed with no operands.
  if (rest.empty()) return true;
  std::size_t start = 0;
  quoted = false;
  // j runs one past the last character so that the end of the line closes the last operand just as
  // a comma does. For "1,2" the operands end at j = 1 and j = 3; for "1," the second one is empty
  // and is refused.
  for (std::size_t j = 0; j <= rest.size(); ++j) {
    if (j < rest.size() && quoted && (rest[j] == '\\' || pairAt(rest, j))) {
      ++j;
      continue;
    }
    if (j < rest.size() && rest[j] == '"') quoted = !quoted;
    if (j == rest.size() || (!quoted && rest[j] == ',')) {
      std::string_view operand = trim(rest.substr(start, j - start));
      if (operand.empty()) {
        problem = "an operand is missing";
        return false;
      }
      out.operands.emplace_back(operand);
      start = j + 1;
    }
  }
  return true;
}

bool isSourceIdentifier(std::string_view token) {
  if (token.empty() || !identifierStart(token[0])) return false;
  for (char c : token) {
    if (!identifierChar(c)) return false;
  }
  return true;
}

bool isSourceText(std::string_view token) { return !token.empty() && token.front() == '"'; }

std::optional<uint32_t> parseSourceNumber(std::string_view token) {
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    // 0x and eight digits fill 32 bits exactly; a ninth would shift the top digit out. A bare "0x"
    // goes to decimal and fails at the x.
    if (token.size() > 10) return std::nullopt;
    uint32_t v = 0;
    for (char c : token.substr(2)) {
      int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      v = v << 4 | uint32_t(d);
    }
    return v;
  }
  return decimal(token, 0xFFFFFFFF);
}

std::optional<uint8_t> parseSourceSlot(std::string_view token) {
  if (token.size() == 2 && token[0] == '$') {
    unsigned char c = static_cast<unsigned char>(token[1]);
    // The numbering runs $A-$Z 0-25, $a-$z 26-51, R0-R2 52-54, $~ 55. One slot can have several
    // names: $A and G0 are both 0.
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A');
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 26);
    if (c == '~') return 55;
    if (c >= 127 && c <= 134) return uint8_t(c - 71);  // the debugger's names of 56-63
    return std::nullopt;
  }
  if (token.size() == 2 && token[0] == 'R' && token[1] >= '0' && token[1] <= '2') {
    return uint8_t(52 + token[1] - '0');
  }
  if (token.size() > 1 && token[0] == 'G') {
    std::optional<uint32_t> n = decimal(token.substr(1), kMacroGlobalSlots - 1);
    if (n) return uint8_t(*n);
  }
  if (token.size() > 1 && token[0] == 'P') {
    // The limit keeps the sum within a byte: P0 is the first local slot and the highest P number
    // gives 255.
    std::optional<uint32_t> n = decimal(token.substr(1), 0xFF - kMacroFirstLocalSlot);
    if (n) return uint8_t(*n + kMacroFirstLocalSlot);
  }
  return std::nullopt;
}

std::optional<std::string> parseSourceText(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  std::string_view body = token.substr(1, token.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') return std::nullopt;
    // Must come before the backslash test: a pair with trail byte 0x5C would otherwise be read as
    // the start of an escape.
    if (pairAt(body, i)) {
      text.append(body.substr(i++, 2));
      continue;
    }
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    // A backslash at the end of the body had escaped the closing quote, as in "abc\", so the text
    // is not closed.
    if (++i >= body.size()) return std::nullopt;
    switch (body[i]) {
      case '"':
        text.push_back('"');
        break;
      case '\\':
        text.push_back('\\');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'a':
        text.push_back('\a');
        break;
      case 'e':
        text.push_back('\x1B');
        break;
      case 'x': {
        // Exactly two digits are taken: \x1B is 1 << 4 | 11 = 27, and \x414 is the byte 0x41
        // followed by the character 4.
        int high = i + 1 < body.size() ? hexDigit(body[i + 1]) : -1;
        int low = i + 2 < body.size() ? hexDigit(body[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        char byte = char(high << 4 | low);
        if (byte == 0) return std::nullopt;  // a text ends at its NUL
        text.push_back(byte);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return text;
}

std::string macroSlotName(uint8_t slot) {
  char name[8];
  // Local slots are tested first; the global ranges below mirror parseSourceSlot, so slot 27
  // becomes $b. From 56 on the plain G form is used, although the parser also takes a $ name for
  // 56-63.
  if (slot >= kMacroFirstLocalSlot) {
    std::snprintf(name, sizeof name, "P%02d", slot - kMacroFirstLocalSlot);
  } else if (slot < 26) {
    std::snprintf(name, sizeof name, "$%c", 'A' + slot);
  } else if (slot < 52) {
    std::snprintf(name, sizeof name, "$%c", 'a' + slot - 26);
  } else if (slot < 55) {
    std::snprintf(name, sizeof name, "R%d", slot - 52);
  } else if (slot == 55) {
    return "$~";
  } else {
    std::snprintf(name, sizeof name, "G%d", slot);
  }
  return name;
}

std::string quoteMacroText(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Characters stand as themselves when they come back from UTF-8 as the
    // same bytes; other bytes as escapes.
    const std::size_t width = pairAt(text, i) ? 2 : c >= 0xA1 && c <= 0xDF ? 1 : 0;
    // When a pair does not survive the round trip, only its lead byte is escaped here; the trail
    // byte is handled by the next turn of the loop as a character of its own.
    if (width != 0 && Utf8ToCp932(Cp932ToUtf8(text.substr(i, width))) == text.substr(i, width)) {
      out.append(text.substr(i, width));
      i += width - 1;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0x1B:
        out += "\\e";
        break;
      default:
        // Control bytes without a short form come here too: \a is written as \x07, which parses
        // back to the same byte.
        if (c >= 0x20 && c < 0x7F) {
          out.push_back(char(c));
        } else {
          static const char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        }
    }
  }
  return out + "\"";
}
