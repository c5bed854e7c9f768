// The opcode table: every opcode once, in number order, with the operand
// lists the assembler and the engine read; its names are the resource
// libraries' instruction names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "macro/opcodes.h"
#include "resource_ids.h"
#include "win.h"

namespace {

// Holds the opcode table, the two lookups and the resource libraries to one numbering. A row's
// place in the table must equal its number, which leaves no gaps or duplicates, and finding a row
// by its name must return that same row. Lookups outside the table, with an "OP_" prefix or in
// another letter case give null. The later tests compare sample operand lists and then read each
// name from both libraries at a base id plus the number.
TEST(MacroOpcodes, AllNumbersOnceWithDistinctNames) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < macroOpcodes().size(); ++i) {
    const MacroOpcode& row = macroOpcodes()[i];
    EXPECT_EQ(row.number, i);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(findMacroOpcode(row.name), &row);
    for (char kind : row.operands)
      EXPECT_NE(std::string_view("SLWAVTBXG").find(kind), std::string_view::npos);
  }
  EXPECT_EQ(macroOpcode(157), nullptr);
  EXPECT_EQ(macroOpcode(255), nullptr);
  EXPECT_EQ(findMacroOpcode("OP_END"), nullptr);
  EXPECT_EQ(findMacroOpcode("end"), nullptr);
}

// The operands are one letter each, in the order in which they are read, so "TA" and "AT" are
// different lists.
struct OpcodeCase {
  uint8_t number;
  const char* name;
  const char* operands;
};

TEST(MacroOpcodes, OperandListsInTheirOrder) {
  const OpcodeCase cases[] = {
      {0, "END", ""},
      {2, "SEND_L", "L"},
      {8, "BRANCH", "AA"},
      {9, "BRANCH2", "AA"},
      {18, "WAIT_LIST", "TA"},
      {26, "WAIT_BYTE", "W"},
      {35, "TOKEN", "SSL"},
      {45, "DOWNLOAD_S", "BS"},
      {58, "LEN_LE", "SB"},
      {94, "SWITCH", "TAS"},
      {98, "LEFT", "WBSX"},
      {99, "MATCH_AT", "WWBSX"},
      {117, "RECV_LINE_N", "SW"},
      {120, "STORE16", "SV"},
      {126, "LOAD32", "SV"},
      {138, "CALL", "ABG"},
      {142, "LINE_MODE", "WW"},
      {145, "RENAME", "SS"},
      {151, "DIR", "SB"},
      {156, "WRITE_SEEK", "S"},
  };
  for (const OpcodeCase& c : cases) {
    const MacroOpcode* row = macroOpcode(c.number);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->operands, c.operands) << c.name;
  }
}

// The string ids must run in step with the opcode numbers: a row inserted into the table shifts
// the names expected of both libraries.
TEST(MacroOpcodes, ResourceLibrariesNameEveryOpcode) {
  for (const char* library : {"qorresjp.dll", "qorreseg.dll"}) {
    HMODULE module = LoadLibrary(library);
    ASSERT_NE(module, nullptr) << library;
    // GetProcAddress returns an untyped function pointer, so this signature has to match the
    // library's export by hand.
    auto load = reinterpret_cast<int (*)(UINT, LPSTR, int)>(GetProcAddress(module, "XLoadString"));
    ASSERT_NE(load, nullptr);
    for (const MacroOpcode& row : macroOpcodes()) {
      // Zeroed for each row, so a string that fails to load can't pass with the name of the row
      // before.
      char text[129] = {};
      load(IDS_OPCODE_NAME + row.number, text, sizeof text);
      EXPECT_EQ(std::string(text), row.name) << library;
    }
    FreeLibrary(module);
  }
}

}  // namespace
