/*
 * Turns a macro file into assembler text. With a recognised header, a first sweep decodes the file
 * and collects the data that operands point at; a second pass then cuts everything after the
 * header into adjoining items, taking known data before instructions and leaving the rest as byte
 * runs. Item starts must be gathered before the writing, because an address becomes a label only
 * where an item begins. A file without that header skips the search for data and is listed from
 * offset 0.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "macro/assembler.h"
#include "macro/decode.h"
#include "macro/image.h"
#include "macro/loader.h"

namespace {

// What stands at a file offset in the listing.
enum class ItemKind {
  Instruction,
  Bytes,
  PatternTable,
  SwitchTable,
  Pattern,
  Case,
  Locals,
  Variable
};

// A stretch of the file, with offset and length in file bytes. The second pass makes these adjoin
// without gaps, so that no byte is left out of the listing.
struct Item {
  ItemKind kind;
  std::size_t offset;
  std::size_t length;
};

class Disassembler {
 public:
  explicit Disassembler(std::span<const uint8_t> file) : file_(file) {}

  std::string run() {
    if (file_.size() < kMacroHeaderBytes ||
        std::memcmp(file_.data() + kMacroHeaderTextField, kMacroHeaderText.data(),
                    kMacroHeaderText.size()) != 0) {
      // The size is tested before the text, so the comparison cannot read past a short file. Zero
      // in start_ also tells run() to write no header statements.
      start_ = 0;
      out_ += "        .noheader\n";
    } else {
      start_ = kMacroHeaderBytes;
      findRegions();
    }
    layOut();
    for (const Item& item : items_) starts_.insert(item.offset);
    if (start_ != 0) writeHeader();
    if (needsOverlap()) out_ += "        .overlap\n";
    for (const Item& item : items_) writeItem(item);
    return out_;
  }

 private:
  // Little-endian and without a bounds check: callers make sure that at + 1 lies in the file.
  uint16_t word(std::size_t at) const { return uint16_t(file_[at] | file_[at + 1] << 8); }

  // A file offset for an image offset inside the file's code and data.
  std::optional<std::size_t> fileOffset(uint32_t image) const {
    if (image < kMacroFileBase) return std::nullopt;
    // Addresses in the code are image offsets, with the file loaded at kMacroFileBase. One that
    // points into the header is refused like one past the end, since no item starts there.
    std::size_t at = image - kMacroFileBase;
    if (at < start_ || at >= file_.size()) return std::nullopt;
    return at;
  }

  // Length of a NUL-ended text at at, with its NUL; 0 when it runs off.
  std::size_t textLength(std::size_t at) const {
    if (at >= file_.size()) return 0;
    const void* nul = std::memchr(file_.data() + at, 0, file_.size() - at);
    return nul ? std::size_t(static_cast<const uint8_t*>(nul) - (file_.data() + at)) + 1 : 0;
  }

  void addRegion(ItemKind kind, std::size_t at, std::size_t length) {
    // Drops an empty region or one that runs off the file. emplace keeps the first region found at
    // an offset, so a later, conflicting use of the same address changes nothing.
    if (length && at + length <= file_.size()) regions_.emplace(at, Item{kind, at, length});
  }

  // Records a table and the descriptors it points at. A table is a count byte followed by entries
  // of 4 bytes, so 3 entries take 13 bytes; the first word of an entry is the descriptor's
  // address.
  void addTable(uint32_t image, bool patterns) {
    std::optional<std::size_t> at = fileOffset(image);
    if (!at) return;
    std::size_t length = 1 + 4 * std::size_t(file_[*at]);
    if (*at + length > file_.size()) return;
    addRegion(patterns ? ItemKind::PatternTable : ItemKind::SwitchTable, *at, length);
    for (std::size_t i = 0; i < file_[*at]; ++i) {
      std::optional<std::size_t> d = fileOffset(word(*at + 1 + 4 * i));
      if (!d) continue;
      uint8_t kind = file_[*d];
      if (patterns) {
        // Sizes by kind: a pattern has a kind byte and a target word, then a text with its NUL, a
        // slot byte or a word. The text "OK" gives 3 + 3 = 6. A text without a NUL leaves size 3
        // and fails the test below.
        std::size_t sizes[] = {*d + 3 < file_.size() ? 3 + textLength(*d + 3) : 0, 4, 5};
        if (kind < 3 && (kind != 0 || sizes[0] > 3)) addRegion(ItemKind::Pattern, *d, sizes[kind]);
      } else {
        // A case has no target word, so its payload follows the kind byte directly; the text "OK"
        // gives 1 + 3 = 4.
        std::size_t sizes[] = {*d + 1 < file_.size() ? 1 + textLength(*d + 1) : 0, 2, 3};
        if (kind < 3 && (kind != 0 || sizes[0] > 1)) addRegion(ItemKind::Case, *d, sizes[kind]);
      }
    }
  }

  // A numeric variable as wide as the instruction that reads or writes it.
  void addVariable(uint32_t image, uint8_t opcode) {
    std::optional<std::size_t> at = fileOffset(image);
    std::size_t width = opcode == 126 ? 4 : opcode == 121 || opcode == 128 ? 1 : 2;
    if (at) addRegion(ItemKind::Variable, *at, width);
  }

  void findRegions() {
    // The header's fields may be read here because run() comes this way only for files of at least
    // kMacroHeaderBytes.
    if (word(kMacroFormatField) == kMacroExtendedFormat) {
      std::optional<std::size_t> d = fileOffset(word(kMacroLocalDescriptorField));
      if (d && *d + 3 <= file_.size()) {
        std::size_t length = 3 + std::size_t(file_[*d + 2]) * kMacroSlotBytes;
        // The statement for locals states only a count. The area is therefore recognised only when
        // its first word and all its slots are zero; other contents would be lost, and stay
        // ordinary items instead.
        bool zero = *d + length <= file_.size() && file_[*d] == 0 && file_[*d + 1] == 0;
        for (std::size_t i = *d + 3; zero && i < *d + length; ++i) zero = file_[i] == 0;
        if (zero) addRegion(ItemKind::Locals, *d, length);
      }
    }
    for (std::size_t at = start_; at < file_.size();) {
      std::optional<MacroInstruction> in = decodeMacroInstruction(file_, at);
      if (!in) {
        // Bytes that do not decode are stepped over singly, so the sweep finds the next
        // instruction wherever it begins.
        ++at;
        continue;
      }
      for (const MacroOperand& operand : in->operands) {
        // Opcode 18 is the one whose table holds patterns; a table operand of another opcode is
        // read as a switch table.
        if (operand.kind == OperandKind::Table) addTable(operand.value, in->opcode->number == 18);
        if (operand.kind == OperandKind::Variable) addVariable(operand.value, in->opcode->number);
      }
      at += in->length;
    }
  }

  // Covers the file from start_ to its end. At each position a region wins over an instruction,
  // because data can happen to decode. A region that begins inside an item already laid out is
  // never reached and gets no label.
  void layOut() {
    std::size_t at = start_;
    while (at < file_.size()) {
      auto region = regions_.find(at);
      if (region != regions_.end()) {
        items_.push_back(region->second);
        at += region->second.length;
        continue;
      }
      if (std::optional<MacroInstruction> in = decodeMacroInstruction(file_, at)) {
        items_.push_back({ItemKind::Instruction, at, in->length});
        if (!firstCode_) firstCode_ = at;
        at += in->length;
        continue;
      }
      std::size_t length = 1;
      // A run of plain bytes stops at 16, and before anything that will be an item of its own, so
      // that item keeps its label.
      while (length < 16 && at + length < file_.size() && !regions_.count(at + length) &&
             !decodeMacroInstruction(file_, at + length)) {
        ++length;
      }
      items_.push_back({ItemKind::Bytes, at, length});
      at += length;
    }
  }

  // Gives a label when an item starts at the address and the bare number otherwise, so the listing
  // never names a label it does not define. File offset 0x5A becomes L005A.
  std::string target(uint32_t image) const {
    char text[16];
    std::optional<std::size_t> at = fileOffset(image);
    if (at && starts_.count(*at)) {
      std::snprintf(text, sizeof text, "L%04zX", *at);
    } else {
      std::snprintf(text, sizeof text, "0x%04X", unsigned(image));
    }
    return text;
  }

  static std::string number(uint32_t v) { return std::to_string(v); }

  bool overlaid(uint8_t slot) const {
    return slot >= kMacroOverlaidSlotFirst && slot < kMacroGlobalSlots;
  }

  // True when both conditions hold: the first instruction lies below kMacroOverlaidBytes, and an
  // instruction, pattern or case names one of the overlaid slots.
  bool needsOverlap() const {
    if (!firstCode_ || *firstCode_ >= kMacroOverlaidBytes) return false;
    for (const Item& item : items_) {
      if (item.kind == ItemKind::Instruction) {
        std::optional<MacroInstruction> in = decodeMacroInstruction(file_, item.offset);
        // The result is used untested because layOut() made this item by decoding the same offset.
        for (const MacroOperand& operand : in->operands) {
          if (operand.kind == OperandKind::Slot && overlaid(uint8_t(operand.value))) return true;
        }
      } else if ((item.kind == ItemKind::Pattern && file_[item.offset] == 1 &&
                  overlaid(file_[item.offset + 3])) ||
                 (item.kind == ItemKind::Case && file_[item.offset] == 1 &&
                  overlaid(file_[item.offset + 1]))) {
        return true;
      }
    }
    return false;
  }

  // One statement, after the label of the item it opens.
  void line(const std::string& text) {
    // Padded to 8 columns, and cleared after use, so that statements without a label line up with
    // those that have one.
    label_.resize(8, ' ');
    out_ += label_ + text + "\n";
    label_.clear();
  }

  void writeHeader() {
    line(".entry " + target(word(kMacroEntryField)));
    if (uint16_t reserved = word(2)) line(".reserved " + number(reserved));
    char format[16];
    std::snprintf(format, sizeof format, "0x%04X", unsigned(word(kMacroFormatField)));
    line(std::string(".format ") + format);
    if (uint16_t mark = word(kMacroLoadMarkField)) line(".loadmark " + number(mark));
    bool spare = false;
    std::string bytes;
    for (std::size_t i = 35; i < 45; ++i) {
      // The ten bytes are written together as soon as one is not zero; if all are zero the
      // statement is left out.
      spare = spare || file_[i] != 0;
      bytes += (i > 35 ? ", " : "") + number(file_[i]);
    }
    if (spare) line(".spare " + bytes);
    line(".localarea " + target(word(kMacroLocalDescriptorField)));
  }

  std::string slotOrText(const MacroOperand& operand) const {
    if (operand.kind == OperandKind::Text) return quoteMacroText(operand.text);
    std::string name = macroSlotName(uint8_t(operand.value));
    // The tag is written only above 1: tag 1 prints the bare slot name, tag 2 prints "2:" before
    // it.
    return operand.tag > 1 ? number(uint32_t(operand.tag)) + ":" + name : name;
  }

  void writeItem(const Item& item) {
    char label[16];
    std::snprintf(label, sizeof label, "L%04zX:", item.offset);
    label_ = label;
    std::size_t at = item.offset;
    switch (item.kind) {
      case ItemKind::Instruction: {
        MacroInstruction in = *decodeMacroInstruction(file_, at);
        std::string text(in.opcode->name);
        bool first = true;
        for (const MacroOperand& operand : in.operands) {
          // A call's argument count is implied by its arguments.
          if (in.opcode->number == 138 && operand.kind == OperandKind::Byte) continue;
          text += first ? " " : ", ";
          first = false;
          switch (operand.kind) {
            case OperandKind::Slot:
            case OperandKind::Text:
              text += slotOrText(operand);
              break;
            case OperandKind::Target:
            case OperandKind::Variable:
            case OperandKind::Table:
              text += target(operand.value);
              break;
            default:
              text += number(operand.value);
              break;
          }
        }
        line(text);
        break;
      }
      case ItemKind::Bytes: {
        std::string text = ".byte ";
        for (std::size_t i = 0; i < item.length; ++i) {
          text += (i ? ", " : "") + number(file_[at + i]);
        }
        line(text);
        break;
      }
      case ItemKind::PatternTable:
      case ItemKind::SwitchTable: {
        std::string text = ".table";
        for (std::size_t i = 0; i < file_[at]; ++i) {
          // The second word of an entry is a plain number in a pattern table but an address in a
          // switch table, hence the two ways of writing it.
          uint16_t second = word(at + 3 + 4 * i);
          text += (i ? ", " : " ") + target(word(at + 1 + 4 * i)) + ", " +
                  (item.kind == ItemKind::PatternTable ? number(second) : target(second));
        }
        // An empty table has no entries to list, so its single count byte is written as a byte.
        if (file_[at] == 0) text = ".byte 0";
        line(text);
        break;
      }
      case ItemKind::Pattern: {
        std::string where = target(word(at + 1));
        if (file_[at] == 0) {
          std::string_view text(reinterpret_cast<const char*>(file_.data() + at + 3),
                                item.length - 4);
          line(".pattern " + quoteMacroText(text) + ", " + where);
        } else if (file_[at] == 1) {
          line(".pattern " + macroSlotName(file_[at + 3]) + ", " + where);
        } else {
          line(".timeout " + number(word(at + 3)) + ", " + where);
        }
        break;
      }
      case ItemKind::Case:
        if (file_[at] == 0) {
          line(".case " + quoteMacroText({reinterpret_cast<const char*>(file_.data() + at + 1),
                                          item.length - 2}));
        } else if (file_[at] == 1) {
          line(".case " + macroSlotName(file_[at + 1]));
        } else {
          line(".case " + number(word(at + 1)));
        }
        break;
      case ItemKind::Locals:
        line(".locals " + number(file_[at + 2]));
        break;
      case ItemKind::Variable:
        line(item.length == 1 ? ".byte " + number(file_[at])
             : item.length == 2
                 ? ".word " + number(word(at))
                 : ".dword " + number(uint32_t(word(at)) | uint32_t(word(at + 2)) << 16));
        break;
    }
  }

  std::span<const uint8_t> file_;
  std::size_t start_ = 0;
  std::map<std::size_t, Item> regions_;
  std::vector<Item> items_;
  std::set<std::size_t> starts_;
  std::optional<std::size_t> firstCode_;
  std::string out_;
  std::string label_;
};

}  // namespace

std::string disassembleMacro(std::span<const uint8_t> file) { return Disassembler(file).run(); }
