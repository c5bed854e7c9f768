// The debugger's trace lines: each formatter over one assembled
// instruction with given slot values and result, the quoting limits, the
// slot names, and Save's re-tabbing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "macro/debugger.h"
#include "macro/opcodes.h"

namespace {

// One table row: trace() consumes source, slots and result. The lines field is the whole expected
// output, so an extra or missing line fails the row.
struct FormatCase {
  const char* name;
  std::string source;  // the traced instruction first; labels are image offsets
  // Keyed by slot number: 0 is $A, 1 is $B, 54 is R2 and 0x41 is P01.
  std::map<uint8_t, std::string> slots;
  int32_t result;
  std::vector<std::string> lines;
};

// The source's bytes at file offset 0 (image 0x1C00); the lines of the
// instruction at file offset `at`.
std::vector<std::string> trace(const FormatCase& c, uint16_t at = 0) {
  MacroAssembly assembly = assembleMacro(".noheader\n" + c.source + "\n");
  // A gtest ASSERT needs a function returning void, so an assembly error is only recorded here and
  // the trace still runs on whatever bytes came out.
  EXPECT_TRUE(assembly.errors.empty()) << (assembly.errors.empty() ? "" : assembly.errors[0]);
  MacroImage image;
  for (std::size_t i = 0; i < assembly.bytes.size(); ++i) {
    // Byte i lands at base + i, which is why a target written as 0x1C10 in a case is expected as
    // 0010 in its trace line.
    image.setByte(uint16_t(kMacroFileBase + i), assembly.bytes[i]);
  }
  MacroTraceState state;
  state.image = &image;
  state.pc = uint16_t(kMacroFileBase + at);
  state.result = c.result;
  // A slot the case does not list reads as empty text; that is how RESULT_TEXT $A comes to show
  // $A("").
  state.slotValue = [&c](uint8_t slot) {
    auto found = c.slots.find(slot);
    return found != c.slots.end() ? found->second : std::string();
  };
  // Read back through the image, so that a non-zero `at` picks the opcode at that offset and not
  // the first assembled byte.
  const uint8_t opcode = image.byte(state.pc);
  const MacroOpcode* row = macroOpcode(opcode);
  return macroTraceLines(state, opcode, row != nullptr ? row->name : "?");
}

TEST(MacroTraceFormat, FormattersShowOperandsBeforeTheInstruction) {
  const std::string x100(100, 'x');
  // MATCH_AT prints its operands in another order than the source has them: 3, 4, 1, $A, "xy"
  // becomes $A, "xy", 4, 3. The third number is not printed; it is 1 where the last operand is
  // inline text and 0 where it is a slot.
  const FormatCase cases[] = {
      {"mnemonic alone", "END", {}, 0, {"0000: END"}},
      {"slot with value", "SEND_S $A", {{0, "hi"}}, 0, {"0000: SEND_S( $A(\"hi\") )"}},
      {"TAB and ESC escaped",
       "SHOW_S $B",
       {{1, "a\tb\x1b[1m"}},
       0,
       {"0000: SHOW_S( $B(\"a\\tb^[[1m\") )"}},
      {"CR LF BEL and dropped control bytes",
       "SEND_S $A",
       {{0, "\a\x01x\r\n"}},
       0,
       {"0000: SEND_S( $A(\"\\ax\\r\\n\") )"}},
      {"100 printable bytes show their first 80",
       "SEND_S $A",
       {{0, x100}},
       0,
       {"0000: SEND_S( $A(\"" + std::string(80, 'x') + "\") )"}},
      {"slot name only", "READ_LINE $z", {}, 0, {"0000: READ_LINE( $z )"}},
      {"R0 and P01", "SET_SS R0, P01", {{0x41, "v"}}, 0, {"0000: R0 SET_SS P01(\"v\")"}},
      {"R2, $~ and an overlaid slot",
       "RENAME R2, $~",
       {{54, "a"}, {55, "b"}},
       0,
       {"0000: RENAME( R2(\"a\"), $~(\"b\") )"}},
      {"inline text", "SEND_L \"ab\\r\"", {}, 0, {"0000: SEND_L( \"ab\\r\" )"}},
      {"slot compared with slot",
       "EQ_SS $A, $B",
       {{0, "1"}, {1, "2"}},
       0,
       {"0000: $A(\"1\") EQ_SS $B(\"2\")"}},
      {"slot compared with text",
       "HAS_SL $C, \"z\"",
       {{2, "xyz"}},
       0,
       {"0000: $C(\"xyz\") HAS_SL \"z\""}},
      {"number compare", "LE $A, 300", {{0, "12"}}, 0, {"0000: $A(\"12\") LE 300"}},
      {"length compare", "LEN_GT $A, 3", {{0, "abcd"}}, 0, {"0000: $A(\"abcd\") LEN_GT L3"}},
      {"set text", "SET_SL $D, \"t\"", {}, 0, {"0000: $D SET_SL \"t\""}},
      {"set number", "SET_NUM $B, 42", {}, 0, {"0000: $B SET_NUM 42"}},
      {"drop", "DROP_LAST $A", {{0, "ab"}}, 0, {"0000: $A(\"ab\") DROP_LAST"}},
      {"match at with text",
       "MATCH_AT 3, 4, 1, $A, \"xy\"",
       {{0, "axy"}},
       0,
       {"0000: MATCH_AT( $A(\"axy\"), \"xy\", 4, 3 )"}},
      {"match at with slot",
       "MATCH_AT 1, 2, 0, $A, $B",
       {{0, "a"}, {1, "b"}},
       0,
       {"0000: MATCH_AT( $A(\"a\"), $B(\"b\"), 2, 1 )"}},
      {"is wide", "IS_WIDE $A, 2", {{0, "ab"}}, 0, {"0000: IS_WIDE( $A(\"ab\"), 2 )"}},
      {"line mode", "LINE_MODE 1, 20", {}, 0, {"0000: LINE_MODE(1, 20)"}},
      {"token", "TOKEN $A, $B, \";\"", {{1, "x;y"}}, 0, {"0000: $A TOKEN $B(\"x;y\").\";\""}},
      {"goto shows the file offset", "GOTO 0x1C10", {}, 0, {"0000: GOTO(0010)"}},
      {"branch taken on non-zero", "BRANCH 0x1C30, 0x1D00", {}, 1, {"0000: BRANCH(*0030, 0100)"}},
      {"result text", "RESULT_TEXT $A", {}, 5, {"0000: RESULT_TEXT $A(\"\") ( TRUE )"}},
      {"not with result 0", "NOT", {}, 0, {"0000: NOT(->TRUE)"}},
      {"not with result 1", "NOT", {}, 1, {"0000: NOT(->FALSE)"}},
      {"call", "CALL 0x1C00, $A, \"t\"", {}, 0, {"0000: CALL"}},
      {"length of a slot",
       "LENGTH_SS $A, $B",
       {{1, "abc"}},
       0,
       {"0000: $A = LENGTH_SS( $B(\"abc\") )"}},
      {"wait list",
       "WAIT_LIST t, 0x1C00\nt: .table d1, 0, d2, 0, d3, 0\nd1: .pattern \"OK\\r\", 0x1C20\n"
       "d2: .pattern $A, 0x1C30\nd3: .timeout 500, 0x1C40",
       {{0, "go"}},
       0,
       {"0000    WAIT_LIST", "            case    0020, \"OK\\r\"",
        "            case    0030, $A(\"go\")", "            TimeOut 0040, 0500"}},
  };
  for (const FormatCase& c : cases) {
    // All rows share the same EXPECT lines, also those inside trace(), so the row's name is what
    // tells failures apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trace(c), c.lines);
  }
}

TEST(MacroTraceFormat, BranchAtAnOffsetMarksTheTargetTaken) {
  // Result 0 must star the second target. Both are printed less the base 0x1C00: 0x1D30 gives 0130
  // and 0x1E00 gives 0200.
  const FormatCase c{"", ".org 0x120\nBRANCH 0x1D30, 0x1E00", {}, 0, {}};
  EXPECT_EQ(trace(c, 0x120), std::vector<std::string>{"0120: BRANCH(0130, *0200)"});
}

// The limit counts printed columns between the quotes, so an escape such as \t costs two. After 78
// letters a pair or a \t just fits; after 79 it would reach 81 and is dropped whole.
TEST(MacroTraceFormat, QuotingStopsAtEightyColumnsWithPairsWhole) {
  const std::string kanji = "\x8a\xbf";  // one double-byte character
  // Backslashes are expected unchanged, not doubled, and a NUL ends the text. The NUL row passes
  // its length 5 because a plain literal would already stop at "ab".
  const struct {
    std::string text, shown;
  } cases[] = {
      {std::string(78, 'a') + kanji + "b", std::string(78, 'a') + kanji},
      {std::string(79, 'a') + kanji, std::string(79, 'a')},
      {std::string(78, 'a') + "\t", std::string(78, 'a') + "\\t"},
      {std::string(79, 'a') + "\t", std::string(79, 'a')},
      {std::string(79, 'a') + "bc", std::string(80, 'a').substr(0, 79) + "b"},
      {"\x5c\x5c" + kanji + "\x81\x5c", "\x5c\x5c" + kanji + "\x81\x5c"},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(macroTraceQuote(c.text), "\"" + c.shown + "\"");
}

TEST(MacroTraceFormat, SlotNames) {
  // Slots 26 to 51 and 55 to 63 are named by the character slot + 0x47, so 55 gives ~ and 63 gives
  // byte 0x86. From 0x40 on, the name is P and slot - 0x40 in decimal, at least two digits: 0xFF
  // gives P191.
  const struct {
    uint8_t slot;
    std::string name;
  } cases[] = {{0, "$A"},     {25, "$Z"},    {26, "$a"},    {51, "$z"},    {52, "R0"},
               {53, "R1"},    {54, "R2"},    {55, "$~"},    {56, "$\x7f"}, {63, "$\x86"},
               {0x40, "P00"}, {0x41, "P01"}, {0xFF, "P191"}};
  // The cast makes a failure print the slot's number; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(macroTraceSlotName(c.slot), c.name) << int(c.slot);
}

TEST(MacroTraceFormat, EveryOpcodeOverAnyBytesStaysInTheImage) {
  // Operands at the image's end wrap; nothing reads past it.
  MacroImage image;
  // Since 7 is odd, any 256 bytes in a row hold every value once, which gives the operands varied
  // content.
  for (unsigned i = 0; i < kMacroImageBytes; ++i) image.setByte(uint16_t(i), uint8_t(i * 7 + 3));
  MacroTraceState state;
  state.image = &image;
  // Each slot value is 200 lead bytes, longer than the quoting limit and made of pairs without a
  // proper trail byte.
  state.slotValue = [](uint8_t) { return std::string(200, '\x81'); };
  for (unsigned op = 0; op < kMacroOpcodeCount; ++op) {
    // At 0xFFFF the opcode is the last byte, so its first operand byte already wraps; at 0xFFFA
    // five operand bytes come before the wrap.
    for (uint16_t pc : {uint16_t(0xFFFF), uint16_t(0xFFFA), uint16_t(0x1C00)}) {
      image.setByte(pc, uint8_t(op));
      state.pc = pc;
      const std::vector<std::string> lines = macroTraceLines(state, uint8_t(op), "M");
      // Formatter 14 may give any number of lines; every other one must give exactly one, whatever
      // the operands hold.
      if (macroTraceFormatter(uint8_t(op)) != 14) {
        EXPECT_EQ(lines.size(), 1u) << op;
      }
      EXPECT_NE(macroTraceFormatter(uint8_t(op)), 13) << op;
    }
  }
}

TEST(MacroTraceFormat, SavedLinesAreReTabbed) {
  // Twelve leading blanks become two tabs, and the padding after case or TimeOut becomes one tab;
  // another word keeps its text. The last row has only eight characters, so nothing is left to
  // follow the tabs.
  const struct {
    std::string line, saved;
  } cases[] = {
      {"0000: END", "0000: END"},
      {"0000    WAIT_LIST", "0000    WAIT_LIST"},
      {"            case    0020, \"OK\"", "\t\tcase\t0020, \"OK\""},
      {"            TimeOut 0040, 0500", "\t\tTimeOut\t0040, 0500"},
      {"            other", "\t\tother"},
      {"   short", "\t\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(macroSavedTraceLine(c.line), c.saved) << c.line;
}

}  // namespace
