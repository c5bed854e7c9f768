/*
 * Assembles macro source text into the bytes of a compiled macro file. The source is cut into one
 * statement per line, and the Assembler walks the statements twice: the first pass only has to
 * learn where each label falls, the second emits the output with every label known. This works
 * because the number of bytes a statement emits never depends on a label's value. The header is
 * built last, from fields the directives left behind and from defaults. Errors from each stage are
 * gathered with their line numbers, and any error leaves the result without bytes.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "macro/assembler.h"
#include "macro/image.h"
#include "macro/loader.h"
#include "macro/opcodes.h"
#include "source_syntax.h"

namespace {

// One source line that holds something. A label may stand without a word; operands stay raw
// tokens, because only the instruction or directive knows whether to read them as slot, text or
// value.
struct Statement {
  int line = 0;
  std::string label;
  std::string word;
  std::vector<std::string> operands;
};

std::vector<std::string> formatErrors(std::vector<SourceError> errors) {
  std::stable_sort(errors.begin(), errors.end(),
                   [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
  std::vector<std::string> out;
  for (const SourceError& e : errors) {
    std::string where;
    if (e.line > 0) where = "line " + std::to_string(e.line);
    if (e.line > 0 && e.column > 0) where += ", column " + std::to_string(e.column);
    out.push_back(where.empty() ? e.message : where + ": " + e.message);
  }
  return out;
}

// An empty optional means the source did not set the field. header() then fills in a default, and
// .locals uses the same test to leave an explicit setting alone.
struct HeaderFields {
  std::optional<uint32_t> entry, reserved, format, loadMark, localArea;
  std::vector<uint8_t> spare;
};

class Assembler {
 public:
  explicit Assembler(std::vector<Statement> statements) : statements_(std::move(statements)) {
    // Looked for before any pass, since the header's 47 bytes shift every label: the directive
    // acts on the whole program wherever it stands.
    for (const Statement& s : statements_) {
      if (s.word == ".noheader") noHeader_ = true;
    }
  }

  // The bytes, or empty with the errors of both passes (after those
  // already met).
  std::vector<uint8_t> run(std::vector<SourceError>& errors) {
    pass(false);
    pass(true);
    // Taken before the lists are joined, and it counts the parse errors too, so a line that failed
    // to parse also withholds the bytes.
    const bool clean = errors_.empty() && errors.empty();
    errors.insert(errors.end(), errors_.begin(), errors_.end());
    // A .noheader source that emits nothing also gives an empty vector, so emptiness alone does
    // not mean failure; the error list tells the two apart.
    if (!clean) return {};
    std::vector<uint8_t> bytes = noHeader_ ? out_ : header();
    if (!noHeader_) bytes.insert(bytes.end(), out_.begin(), out_.end());
    // The limit covers the whole file, header included. A file of exactly 58,367 bytes ends at
    // image offset 0x1C00 + 58,367 = 65,535.
    if (bytes.size() > kMacroFileMax) {
      errors.push_back({0, 0,
                        "the file has " + std::to_string(bytes.size()) +
                            " bytes; a macro file holds at most " + std::to_string(kMacroFileMax)});
      bytes.clear();
    }
    return bytes;
  }

 private:
  std::size_t base() const { return noHeader_ ? 0 : kMacroHeaderBytes; }
  std::size_t fileOffset() const { return base() + out_.size(); }
  // Kept in 32 bits so that a label in an overlong program does not wrap to a small offset;
  // value() can then report it as out of range.
  uint32_t imageOffset() const { return uint32_t(kMacroFileBase + fileOffset()); }

  // Silent in the first pass, where a label defined further down is still unknown; it also keeps
  // an error met in both passes from being listed twice.
  void error(const std::string& message) {
    if (final_) errors_.push_back({line_, 0, message});
  }
  // For errors that only the first pass can see, such as a label defined twice.
  void earlyError(const std::string& message) { errors_.push_back({line_, 0, message}); }

  // Clears everything a walk builds up, but keeps labels_ and errors_, which carry over from the
  // first pass to the second.
  void pass(bool final) {
    final_ = final;
    out_.clear();
    header_ = HeaderFields{};
    firstCode_.reset();
    overlaidUses_.clear();
    overlap_ = false;
    for (const Statement& s : statements_) {
      line_ = s.line;
      if (!s.label.empty()) {
        if (!final) {
          if (labels_.count(s.label)) earlyError("label " + s.label + " is defined twice");
          labels_[s.label] = imageOffset();
        }
      }
      if (s.word.empty()) continue;
      if (s.word[0] == '.') {
        directive(s);
      } else {
        instruction(s);
      }
    }
    // Slots 56-63 share memory with the file's first 1 KB: slot 56 starts at 56 x 128 = 7168 =
    // 0x1C00, the file's own base, so storing into it would overwrite code there. The test waits
    // for the end of the pass because .overlap and the first instruction may come after the slot's
    // use.
    if (final && !overlap_ && firstCode_ && *firstCode_ < kMacroOverlaidBytes) {
      for (auto [line, slot] : overlaidUses_) {
        errors_.push_back({line, 0,
                           "slot " + macroSlotName(slot) +
                               " lies over the file's first 1 KB, where code stands (move the "
                               "code with .org 1024, or allow it with .overlap)"});
      }
    }
  }

  // Operands ------------------------------------------------------------
  uint32_t value(const std::string& token, uint32_t max) {
    std::optional<uint32_t> v = parseSourceNumber(token);
    if (!v) {
      std::string name = token;
      int64_t delta = 0;
      // A sign in first place is not a separator, as no name would stand before it; such a token
      // fails the identifier test below.
      std::size_t sign = token.find_first_of("+-");
      if (sign != std::string::npos && sign > 0) {
        name = token.substr(0, sign);
        std::optional<uint32_t> d = parseSourceNumber(token.substr(sign + 1));
        if (!d) {
          error("bad value " + token);
          return 0;
        }
        delta = token[sign] == '+' ? int64_t(*d) : -int64_t(*d);
      }
      if (!isSourceIdentifier(name)) {
        error("bad value " + token);
        return 0;
      }
      auto found = labels_.find(name);
      if (found == labels_.end()) {
        error("unknown label " + name);
        return 0;
      }
      // Summed in 64 bits, so neither a negative result nor one above 32 bits can wrap into the
      // allowed range.
      int64_t sum = int64_t(found->second) + delta;
      if (sum < 0 || sum > int64_t(max)) {
        error("value " + token + " is out of range");
        return 0;
      }
      return uint32_t(sum);
    }
    if (*v > max) {
      error("value " + token + " is above " + std::to_string(max));
      return 0;
    }
    return *v;
  }

  uint8_t slot(const std::string& token) {
    std::optional<uint8_t> s = parseSourceSlot(token);
    if (!s) {
      error("bad slot " + token);
      return 0;
    }
    // Only noted here; pass() decides at its end whether the use is an error.
    if (*s >= kMacroOverlaidSlotFirst && *s < kMacroGlobalSlots)
      overlaidUses_.push_back({line_, *s});
    return *s;
  }

  std::string text(const std::string& token) {
    std::optional<std::string> t = parseSourceText(token);
    if (!t) {
      error("bad text " + token);
      return {};
    }
    return *t;
  }

  void put8(uint32_t v) { out_.push_back(uint8_t(v)); }
  void put16(uint32_t v) {
    put8(v);
    put8(v >> 8);
  }
  void putText(const std::string& t) {
    out_.insert(out_.end(), t.begin(), t.end());
    put8(0);
  }
  // Writes one call argument as a tag byte and its source: tag 0 before an inline text, any other
  // tag before a slot. A slot may carry its own tag before a colon, and gets 1 without one. Texts
  // are recognised first, so a colon inside a text is not taken for a tag.
  void putSlotOrText(const std::string& token) {
    if (isSourceText(token)) {
      put8(0);
      putText(text(token));
    } else {
      std::size_t colon = token.find(':');
      uint32_t tag = 1;
      std::string slotName = token;
      if (colon != std::string::npos) {
        tag = value(token.substr(0, colon), 255);
        if (tag == 0) error("a slot argument's tag is not 0");
        slotName = token.substr(colon + 1);
      }
      put8(tag);
      put8(slot(slotName));
    }
  }

  // Instructions --------------------------------------------------------
  void instruction(const Statement& s) {
    const MacroOpcode* op = findMacroOpcode(s.word);
    if (!op) {
      // The table holds exact upper-case names, so a second lookup accepts lower case and the OP_
      // prefix.
      std::string upper = s.word;
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      if (upper.rfind("OP_", 0) == 0) upper = upper.substr(3);
      op = findMacroOpcode(upper);
      if (!op) {
        error("unknown instruction " + s.word);
        return;
      }
    }
    // Output never moves backwards, so the first instruction met is also the lowest in the file.
    // It serves the overlap test and the default entry.
    if (!firstCode_) firstCode_ = fileOffset();
    std::string_view kinds = op->operands;
    // A call's argument count is not written in the source, so its operand list cannot be matched
    // one to one with the kinds; only the target is required.
    bool call = kinds.find('G') != std::string_view::npos;
    if (call ? s.operands.empty() : s.operands.size() != kinds.size()) {
      error(std::string(op->name) + " takes " +
            (call ? std::string("a target and its arguments")
                  : std::to_string(kinds.size()) + " operand(s)"));
      return;
    }
    put8(op->number);
    uint32_t flag = 0;
    std::size_t i = 0;
    for (char kind : kinds) {
      switch (OperandKind(kind)) {
        case OperandKind::Slot:
          put8(slot(s.operands[i++]));
          break;
        case OperandKind::Text:
          putText(text(s.operands[i++]));
          break;
        case OperandKind::Number:
        case OperandKind::Target:
        case OperandKind::Variable:
        case OperandKind::Table:
          put16(value(s.operands[i++], 0xFFFF));
          break;
        case OperandKind::Byte:
          if (call) {
            // Everything after the target is an argument: a target and two arguments give 2.
            std::size_t count = s.operands.size() - 1;
            if (count > 255) error("a call takes at most 255 arguments");
            put8(uint32_t(count));
          } else {
            put8(flag = value(s.operands[i++], 0xFF));
          }
          break;
        case OperandKind::TextOrSlot: {
          const std::string& token = s.operands[i++];
          bool isText = isSourceText(token);
          // The flag byte tells the reader of the instruction how to take this operand, so a flag
          // that disagrees with the token would make it read a text as a slot or the reverse. The
          // flag must come earlier in the operand list, as it does in "WBSX".
          if (isText != bool(flag & 1)) {
            error(std::string(op->name) + ": bit 0 of the flag is set for a text source and " +
                  "clear for a slot");
          }
          if (isText) {
            putText(text(token));
          } else {
            put8(slot(token));
          }
          break;
        }
        case OperandKind::Arguments:
          while (i < s.operands.size()) putSlotOrText(s.operands[i++]);
          break;
      }
    }
  }

  // Directives ----------------------------------------------------------
  bool count(const Statement& s, std::size_t n) {
    if (s.operands.size() == n) return true;
    error(s.word + " takes " + std::to_string(n) + " operand(s)");
    return false;
  }

  // Takes no labels, unlike value(): these numbers set sizes and positions, which the first pass
  // must already know to place the labels that follow.
  uint32_t plainNumber(const std::string& token, uint32_t max) {
    std::optional<uint32_t> v = parseSourceNumber(token);
    if (!v || *v > max) {
      error("expected a number up to " + std::to_string(max) + ", not " + token);
      return 0;
    }
    return *v;
  }

  void directive(const Statement& s) {
    const std::string& w = s.word;
    if (w == ".noheader") {
      count(s, 0);
    } else if (w == ".overlap") {
      if (count(s, 0)) overlap_ = true;
    } else if (w == ".entry" || w == ".reserved" || w == ".format" || w == ".loadmark" ||
               w == ".localarea") {
      if (noHeader_) return error(w + " needs a header");
      if (!count(s, 1)) return;
      uint32_t v = value(s.operands[0], 0xFFFF);
      (w == ".entry"      ? header_.entry
       : w == ".reserved" ? header_.reserved
       : w == ".format"   ? header_.format
       : w == ".loadmark" ? header_.loadMark
                          : header_.localArea) = v;
    } else if (w == ".extended") {
      if (count(s, 0)) header_.format = kMacroExtendedFormat;
    } else if (w == ".spare") {
      // Ten bytes fill header offsets 35 to 44, right up to the local area field at 45.
      if (s.operands.size() > 10) return error(".spare takes at most 10 bytes");
      header_.spare.clear();
      for (const std::string& t : s.operands) header_.spare.push_back(uint8_t(value(t, 0xFF)));
    } else if (w == ".byte" || w == ".word" || w == ".dword") {
      if (s.operands.empty()) return error(w + " takes at least one value");
      for (const std::string& t : s.operands) {
        if (w == ".byte") {
          put8(value(t, 0xFF));
        } else if (w == ".word") {
          put16(value(t, 0xFFFF));
        } else {
          uint32_t v = value(t, 0xFFFFFFFF);
          put16(v);
          put16(v >> 16);
        }
      }
    } else if (w == ".text") {
      if (count(s, 1)) putText(text(s.operands[0]));
    } else if (w == ".space") {
      if (count(s, 1)) out_.resize(out_.size() + plainNumber(s.operands[0], kMacroFileMax));
    } else if (w == ".org") {
      if (!count(s, 1)) return;
      // The operand is a file offset that counts the header: .org 1024 leaves 1024 - 47 = 977
      // bytes in out_, the gap filled with zeros. The current offset itself is allowed and adds
      // nothing.
      uint32_t target = plainNumber(s.operands[0], kMacroFileMax);
      if (target < fileOffset()) return error(".org goes back to an earlier offset");
      out_.resize(target - base());
    } else if (w == ".locals") {
      if (!count(s, 1)) return;
      uint32_t n = plainNumber(s.operands[0], 0xFF);
      // Must run before the bytes below are emitted, so that the field points at the start of the
      // descriptor. With several .locals the header keeps the first.
      if (!header_.localArea) header_.localArea = imageOffset();
      if (!header_.format) header_.format = kMacroExtendedFormat;
      // The descriptor is a zero word and the slot count, with the zeroed slots right behind it:
      // .locals 2 emits 3 + 2 x 128 = 259 bytes.
      put16(0);
      put8(n);
      out_.resize(out_.size() + n * kMacroSlotBytes);
    } else if (w == ".table") {
      if (s.operands.size() % 2) return error(".table takes pairs of values");
      if (s.operands.size() / 2 > 255) return error(".table holds at most 255 entries");
      // The count is of pairs, not words: three pairs emit the byte 3 and twelve bytes of values.
      put8(uint32_t(s.operands.size() / 2));
      for (const std::string& t : s.operands) put16(value(t, 0xFFFF));
    } else if (w == ".pattern" || w == ".timeout") {
      if (!count(s, 2)) return;
      // All three entry kinds put the second operand straight after the kind byte, ahead of the
      // first, so the order in the file is the reverse of the source.
      if (w == ".timeout") {
        put8(2);
        put16(value(s.operands[1], 0xFFFF));
        put16(value(s.operands[0], 0xFFFF));
      } else if (isSourceText(s.operands[0])) {
        put8(0);
        put16(value(s.operands[1], 0xFFFF));
        putText(text(s.operands[0]));
      } else {
        put8(1);
        put16(value(s.operands[1], 0xFFFF));
        put8(slot(s.operands[0]));
      }
    } else if (w == ".case") {
      if (!count(s, 1)) return;
      const std::string& t = s.operands[0];
      if (isSourceText(t)) {
        put8(0);
        // Slots are tried before values, so a token that reads as a slot is never taken as a label
        // or number.
        putText(text(t));
      } else if (parseSourceSlot(t)) {
        put8(1);
        put8(slot(t));
      } else {
        put8(2);
        put16(value(t, 0xFFFF));
      }
    } else {
      error("unknown directive " + w);
    }
  }

  std::vector<uint8_t> header() const {
    std::vector<uint8_t> h(kMacroHeaderBytes, 0);
    auto word = [&h](std::size_t at, uint32_t v) {
      h[at] = uint8_t(v);
      h[at + 1] = uint8_t(v >> 8);
    };
    // Without .entry, execution starts at the first instruction; with no instruction either, just
    // behind the header at 0x1C00 + 47 = 0x1C2F.
    word(kMacroEntryField,
         header_.entry.value_or(kMacroFileBase + firstCode_.value_or(kMacroHeaderBytes)));
    word(2, header_.reserved.value_or(0));
    // The 27 bytes include the closing NUL and fill offsets 4 to 30, so the format field follows
    // at 31.
    std::memcpy(h.data() + kMacroHeaderTextField, kMacroHeaderText.data(), kMacroHeaderText.size());
    word(kMacroFormatField, header_.format.value_or(0));
    word(kMacroLoadMarkField, header_.loadMark.value_or(0));
    std::copy(header_.spare.begin(), header_.spare.end(), h.begin() + 35);
    word(kMacroLocalDescriptorField, header_.localArea.value_or(0));
    return h;
  }

  std::vector<Statement> statements_;
  std::map<std::string, uint32_t> labels_;
  std::vector<SourceError> errors_;
  // The output without the header; offsets into it need base() added to become file offsets.
  std::vector<uint8_t> out_;
  HeaderFields header_;
  std::optional<std::size_t> firstCode_;
  std::vector<std::pair<int, uint8_t>> overlaidUses_;
  bool noHeader_ = false;
  bool overlap_ = false;
  bool final_ = false;
  int line_ = 0;
};

// Splits the source into statements and records the lines that cannot be split. Text from the
// first 0x1A byte on is ignored, and a CR before the line end is dropped. Blank lines give no
// statement but are counted, so the numbers in messages match the source.
std::vector<Statement> parseStatements(std::string_view source, std::vector<SourceError>& errors) {
  std::size_t eof = source.find('\x1A');
  if (eof != std::string_view::npos) source = source.substr(0, eof);
  std::vector<Statement> statements;
  int number = 0;
  while (!source.empty() || number == 0) {
    ++number;
    std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    SourceLine parsed;
    std::string problem;
    if (!splitSourceLine(line, parsed, problem)) {
      errors.push_back({number, 0, problem});
      // Its label still stands, so that the lines that name it say no more.
      if (!parsed.label.empty()) statements.push_back({number, parsed.label, {}, {}});
      continue;
    }
    if (parsed.label.empty() && parsed.word.empty()) continue;
    statements.push_back({number, parsed.label, parsed.word, parsed.operands});
  }
  return statements;
}

}  // namespace

MacroAssembly assembleMacro(std::string_view source) {
  std::vector<SourceError> errors;
  std::vector<Statement> statements = parseStatements(source, errors);
  MacroAssembly result;
  result.bytes = Assembler(std::move(statements)).run(errors);
  result.errors = formatErrors(std::move(errors));
  return result;
}

MacroAssembly assembleMacroFile(std::string_view file, MacroSourceEncoding encoding) {
  std::vector<SourceError> errors;
  MacroAssembly result;
  const std::string text =
      readSourceText(file, encoding == MacroSourceEncoding::ShiftJis, errors, result.notUtf8);
  // Decoding errors are held apart from the assembler's, so that follow-up complaints about the
  // same lines can be dropped below.
  std::set<int> unread;
  for (const SourceError& e : errors) unread.insert(e.line);
  std::vector<SourceError> more;
  std::vector<Statement> statements = parseStatements(text, more);
  result.bytes = Assembler(std::move(statements)).run(more);
  // A line with a character that could not be read says no more.
  for (SourceError& e : more) {
    if (!unread.count(e.line)) errors.push_back(std::move(e));
  }
  // The assembler was not told of the decoding errors and may have produced bytes from the damaged
  // text.
  if (!errors.empty()) result.bytes.clear();
  result.errors = formatErrors(std::move(errors));
  return result;
}
