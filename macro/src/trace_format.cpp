// The debugger's trace lines: slot names, quoted texts and the 26
// formatters that show an instruction before it executes.
#include <array>
#include <cstdio>
#include <string>

#include "engine_table.h"
#include "macro/debugger.h"
#include "macro/opcodes.h"

namespace {

// Formatter numbers by mnemonic; an opcode not listed shows its mnemonic.
struct FormatterRow {
  // The case label in macroTraceLines that builds the line. It is stored as a uint8_t, so it must
  // stay below 256; 0 is what unlisted opcodes keep.
  int formatter;
  std::string_view names;  // blank-separated
};

// A name that findMacroOpcode does not know is skipped silently, and a name in two rows takes the
// number of the later one. The literals of a row are joined, so each but the last must end in a
// blank.
constexpr FormatterRow kFormatterRows[] = {
    {1,
     "SEND_S WAIT_S SHOW_S OPEN_READ_S NO_FILE_S CREATE_S WRITE_LINE_S SHELL_S CHAIN_S "
     "LOG_START_S FIND_FIRST BACKUP_S DELETE_S PUSH_LINE_S CONNECT_S UPPER LOWER TRUTH "
     "SEND_FILE_S OPEN_APPEND_S EXEC_S LOG_WRITE_S READ_SEEK LINE_FORMAT CHDIR"},
    {2,
     "READ_LINE RECV_LINE DATE TIME FIND_NEXT LOG_NAME RECENT_NAME LOG_DIR ENTRY_NAME USER_ID "
     "PASSWORD LAST_ACCESS KEY_POLL VERSION INPUT READ_POS DIR"},
    {3,
     "SEND_L WAIT_L SHOW_L OPEN_READ_L NO_FILE_L CREATE_L WRITE_LINE_L SHELL_L CHAIN_L "
     "LOG_START_L BACKUP_L DELETE_L PUSH_LINE_L CONNECT_L SEND_FILE_L OPEN_APPEND_L EXEC_L "
     "LOG_WRITE_L"},
    {4, "EQ_SS NE_SS APPEND_SS HAS_SS"},
    {5, "EQ_SL NE_SL APPEND_SL HAS_SL"},
    {6, "LE LT GE GT EQ NE ULE ULT UGE UGT"},
    {7, "LEN_LE LEN_LT LEN_GE LEN_GT LEN_EQ LEN_NE"},
    {8, "SET_SS ADD_SS SUB_SS GETENV_SS"},
    {9, "SET_SL LENGTH_SL GETENV_SL"},
    {10, "SET_NUM ADD_SW SUB_SW"},
    {11, "DROP_FIRST DROP_LAST"},
    {12, "MATCH_AT"},
    {14, "WAIT_LIST"},
    {15, "IS_WIDE"},
    {16, "LINE_MODE"},
    {17, "RENAME"},
    {18, "TOKEN"},
    {19, "GOTO GOSUB"},
    {20, "BRANCH BRANCH2"},
    {21, "RESULT_TEXT"},
    {22, "NOT"},
    {23, "CALL"},
    {24, "RETURN"},
    {25, "LENGTH_SS"},
};

// Turns the rows into an array indexed by opcode number, so that choosing a formatter takes one
// lookup per traced instruction.
std::array<uint8_t, kMacroOpcodeCount> formatterTable() {
  std::array<uint8_t, kMacroOpcodeCount> table{};
  for (const FormatterRow& row : kFormatterRows) {
    std::string_view names = row.names;
    while (!names.empty()) {
      const std::size_t blank = names.find(' ');
      // For the last name blank is npos and substr takes the rest; the step below then empties
      // names and ends the loop.
      const std::string_view name = names.substr(0, blank);
      if (const MacroOpcode* opcode = findMacroOpcode(name)) {
        table[opcode->number] = uint8_t(row.formatter);
      }
      names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
    }
  }
  return table;
}

// The mask keeps the text at four digits, so 0x12F gives "012F" and the buffer suffices for any
// value.
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// Reads operands from the byte after the opcode; the engine's pc stays.
class OperandReader {
 public:
  // The position wraps at 16 bits: a pc of 0xFFFF reads on at 0. The state is kept by reference
  // and must outlive the reader.
  OperandReader(const MacroTraceState& state) : state_(state), pos_(uint16_t(state.pc + 1)) {}
  // Each fetch moves pos_ past what it read, so these calls must follow the order in which the
  // operands stand in the code.
  uint8_t byte() { return state_.image->fetchByte(pos_); }
  uint16_t word() { return state_.image->fetchWord(pos_); }
  std::string text() { return std::string(state_.image->fetchText(pos_)); }
  std::string quoted() { return macroTraceQuote(text()); }
  std::string name() { return macroTraceSlotName(byte()); }
  std::string nameValue() { return nameValue(byte()); }
  // Takes a slot number already read and leaves pos_ alone, which lets waitListLines use it for
  // slots in descriptors. Without a slotValue callback the value is empty, as in $A("").
  std::string nameValue(uint8_t slot) const {
    const std::string value = state_.slotValue ? state_.slotValue(slot) : std::string();
    return macroTraceSlotName(slot) + "(" + macroTraceQuote(value) + ")";
  }

 private:
  const MacroTraceState& state_;
  uint16_t pos_;
};

// The file is loaded at 0x1C00, so address 0x1C2F shows as 002F. An address below that wraps: 0
// shows as E400.
std::string fileOffset(uint16_t target) { return hex4(uint16_t(target - kMacroFileBase)); }

// The lines of a wait list: its heading and one line per table entry.
void waitListLines(const MacroTraceState& state, std::string_view mnemonic,
                   std::vector<std::string>& lines) {
  const MacroImage& image = *state.image;
  OperandReader reader(state);
  // The first operand is the table's address; the second operand of the instruction is not shown.
  const uint16_t table = reader.word();
  lines.push_back(fileOffset(state.pc) + "    " + std::string(mnemonic));
  const uint8_t count = image.byte(table);
  const std::string indent(12, ' ');
  for (unsigned i = 0; i < count; ++i) {
    // A table is a count byte and entries of two words, of which the first is the descriptor's
    // address. Entry 2 is thus read at table + 9.
    const uint16_t descriptor = image.word(uint16_t(table + 1 + 4 * i));
    const uint8_t kind = image.byte(descriptor);
    // A descriptor is a kind byte, a target word and, from byte 3, the text, slot or time that the
    // kind calls for.
    const std::string target = fileOffset(image.word(uint16_t(descriptor + 1))) + ", ";
    if (kind == 0) {
      lines.push_back(indent + "case    " + target +
                      macroTraceQuote(image.text(uint16_t(descriptor + 3), kMacroSlotTextMax)));
    } else if (kind == 1) {
      lines.push_back(indent + "case    " + target +
                      reader.nameValue(image.byte(uint16_t(descriptor + 3))));
    } else {
      char time[16];
      // At least four digits: 300 shows as 0300, and the largest word, 65535, still fits.
      std::snprintf(time, sizeof time, "%04d", image.word(uint16_t(descriptor + 3)));
      lines.push_back(indent + "TimeOut " + target + time);
    }
  }
}

}  // namespace

std::string macroTraceSlotName(uint8_t slot) {
  char text[8];
  // P00 is slot 64, so slot 65 shows as P01 and slot 255 as P191.
  if (slot >= kMacroFirstLocalSlot) {
    std::snprintf(text, sizeof text, "P%02d", slot - kMacroFirstLocalSlot);
    return text;
  }
  if (slot < 26) return std::string("$") + char(65 + slot);
  // Slot 26 gives 71 + 26 = 97, the letter a, and slot 51 gives z. The tests run upwards, each
  // relying on the ones before it.
  if (slot < 52) return std::string("$") + char(71 + slot);
  if (slot < 55) return "R" + std::to_string(slot - 52);
  if (slot == 55) return "$~";
  return std::string("$") + char(71 + slot);
}

// Stops at the end of the text, at a zero byte or when kMacroTraceColumns is used up. The limit
// counts display columns without the quotes, and a text cut there gets no mark.
std::string macroTraceQuote(std::string_view text) {
  std::string out = "\"";
  int columns = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0' && columns < kMacroTraceColumns) {
    const auto c = uint8_t(text[i]);
    const std::size_t step = macroCharLength(text, i);
    if (step == 2) {
      // With one column left a two-byte character ends the text, since half of it would be
      // unreadable.
      if (columns > kMacroTraceColumns - 2) break;
      out.append(text.substr(i, 2));
      columns += 2;
    } else if (c >= 0x20) {
      out += char(c);
      columns += 1;
    } else {
      // Two columns are kept free for any control character, before it is known whether it has an
      // escape.
      if (columns > kMacroTraceColumns - 2) break;
      const char* escape = c == 7    ? "\\a"
                           : c == 9  ? "\\t"
                           : c == 10 ? "\\n"
                           : c == 13 ? "\\r"
                           : c == 27 ? "^["
                                     : "";
      // A control character without an escape adds nothing and takes no column: "a\x01b" shows as
      // "ab".
      out += escape;
      columns += int(std::char_traits<char>::length(escape));
    }
    i += step;
  }
  return out + "\"";
}

int macroTraceFormatter(uint8_t opcode) {
  // Built on the first call and kept, so the names are looked up once.
  static const std::array<uint8_t, kMacroOpcodeCount> table = formatterTable();
  return opcode < kMacroOpcodeCount ? table[opcode] : 0;
}

// Reads the operands with its own reader and builds the line in t. A null image gives no lines.
std::vector<std::string> macroTraceLines(const MacroTraceState& state, uint8_t opcode,
                                         std::string_view mnemonic) {
  std::vector<std::string> lines;
  if (state.image == nullptr) return lines;
  const std::string m(mnemonic);
  OperandReader r(state);
  std::string t;
  switch (macroTraceFormatter(opcode)) {
    case 1:
      t = m + "( " + r.nameValue() + " )";
      break;
    case 2:
      t = m + "( " + r.name() + " )";
      break;
    case 3:
      t = m + "( " + r.quoted() + " )";
      break;
    case 4: {
      // Read into a local first, because C++ does not fix the order in which the operands of + are
      // evaluated; two reads in one expression could swap the operands.
      const std::string a = r.nameValue();
      t = a + " " + m + " " + r.nameValue();
      break;
    }
    case 5: {
      const std::string a = r.nameValue();
      t = a + " " + m + " " + r.quoted();
      break;
    }
    case 6: {
      const std::string a = r.nameValue();
      t = a + " " + m + " " + std::to_string(r.word());
      break;
    }
    case 7: {
      const std::string a = r.nameValue();
      // The L marks the number as a length, as in $A("abc") LEN_LE L5.
      t = a + " " + m + " L" + std::to_string(r.byte());
      break;
    }
    case 8: {
      // A destination appears by name alone: the instruction has not run, so its value would be
      // the old one.
      const std::string a = r.name();
      t = a + " " + m + " " + r.nameValue();
      break;
    }
    case 9: {
      const std::string a = r.name();
      t = a + " " + m + " " + r.quoted();
      break;
    }
    case 10: {
      const std::string a = r.name();
      t = a + " " + m + " " + std::to_string(r.word());
      break;
    }
    case 11:
      t = r.nameValue() + " " + m;
      break;
    case 12: {
      const uint16_t w1 = r.word();
      const uint16_t w2 = r.word();
      const uint8_t flags = r.byte();
      const std::string s1 = r.nameValue();
      const std::string second = (flags & 1) != 0 ? r.quoted() : r.nameValue();
      // The two words are shown last and in reverse order. MATCH_AT 1, 2, 3, $A, "x" ends in "x",
      // 2, 1, and its flag 3 has bit 0 set, so the second operand is read as a text.
      t = m + "( " + s1 + ", " + second + ", " + std::to_string(w2) + ", " + std::to_string(w1) +
          " )";
      break;
    }
    case 14:
      waitListLines(state, m, lines);
      break;
    case 15: {
      const std::string a = r.nameValue();
      t = m + "( " + a + ", " + std::to_string(r.byte()) + " )";
      break;
    }
    case 16: {
      const uint16_t w1 = r.word();
      t = m + "(" + std::to_string(w1) + ", " + std::to_string(r.word()) + ")";
      break;
    }
    case 17: {
      const std::string a = r.nameValue();
      t = m + "( " + a + ", " + r.nameValue() + " )";
      break;
    }
    case 18: {
      const std::string a = r.name();
      const std::string b = r.nameValue();
      t = a + " " + m + " " + b + "." + r.quoted();
      break;
    }
    case 19:
      t = m + "(" + fileOffset(r.word()) + ")";
      break;
    case 20: {
      const uint16_t a1 = r.word();
      const uint16_t a2 = r.word();
      // The star marks the target about to be taken: the first for a nonzero result, the second
      // for zero.
      t = m + "(" + (state.result != 0 ? "*" : "") + fileOffset(a1) + ", " +
          (state.result == 0 ? "*" : "") + fileOffset(a2) + ")";
      break;
    }
    case 21:
      t = m + " " + r.nameValue() + (state.result != 0 ? " ( TRUE )" : " ( FALSE )");
      break;
    case 22:
      // Shows the result as it will be after the instruction, so 0 reads as TRUE.
      t = m + (state.result == 0 ? "(->TRUE)" : "(->FALSE)");
      break;
    case 25: {
      const std::string a = r.name();
      t = a + " = " + m + "( " + r.nameValue() + " )";
      break;
    }
    default:  // 0, 23, 24: the mnemonic alone
      t = m;
      break;
  }
  // waitListLines has added its own lines and left t empty, so nothing more is added for it.
  if (!t.empty()) lines.push_back(fileOffset(state.pc) + ": " + t);
  return lines;
}

// Only the entries of a wait list start with a blank; other lines come back unchanged. The 12
// blanks become two tabs, and the padded word after them gets a tab in place of its blanks.
std::string macroSavedTraceLine(std::string_view line) {
  if (line.empty() || line[0] != ' ') return std::string(line);
  std::string out = "\t\t";
  // The length is tested first because substr throws when its start lies past the end; a shorter
  // line becomes two bare tabs.
  std::string_view rest = line.size() > 12 ? line.substr(12) : std::string_view();
  if (rest.substr(0, 8) == "case    ") {
    out += "case\t";
    rest.remove_prefix(8);
  } else if (rest.substr(0, 8) == "TimeOut ") {
    out += "TimeOut\t";
    rest.remove_prefix(8);
  }
  out.append(rest);
  return out;
}
