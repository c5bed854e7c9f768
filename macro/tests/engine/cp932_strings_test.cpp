// The instructions that count, cut, search, change the case of and take
// characters of Shift-JIS text, against Python's cp932 codec: the script
// cp932_reference.py encodes each case's texts and works out what the
// instruction must leave; the engine runs the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_harness.h"
#include "testsupport/programs.h"

namespace {

// Texts as UTF-8 whatever the execution character set; "\\x95" in them is
// the raw byte 0x95 (the script's notation).
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Case {
  std::string op;  // an operation the script knows
  std::string a, b;
  int n = 0;
};

struct Expected {
  std::string a, b;                  // the cases' texts as cp932 bytes
  std::string slotA, slotB, result;  // "*" = not checked
};

std::string fromHex(const std::string& hex) {
  if (hex == "*") return hex;
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string toHex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", unsigned(uint8_t(c)));
    out += two;
  }
  return out;
}

// A quoted text of the readable form with every byte escaped.
std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  char escape[5];
  for (char c : bytes) {
    std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(uint8_t(c)));
    out += escape;
  }
  return out + "\"";
}

// The macro of a case: it leaves the instruction's work in $A and $B.
std::string macroOf(const Case& c, const Expected& e) {
  const std::string a = quoted(e.a), b = quoted(e.b), n = std::to_string(c.n);
  if (c.op == "length") return "SET_SL $A, " + a + "\nLENGTH_SS $B, $A\nLENGTH_SL $A, " + a;
  if (c.op == "drop_first") return "SET_SL $A, " + a + "\nDROP_FIRST $A";
  if (c.op == "drop_last") return "SET_SL $A, " + a + "\nDROP_LAST $A";
  if (c.op == "left") {
    return "SET_SL $C, " + a + "\nLEFT " + n + ", 0, $A, $C\nLEFT " + n + ", 1, $B, " + a;
  }
  if (c.op == "token") return "SET_SL $B, " + a + "\nTOKEN $A, $B, " + b;
  if (c.op == "has") {
    return "SET_SL $A, " + a + "\nSET_SL $C, " + b +
           "\nHAS_SS $A, $C\nRESULT_TEXT $B\nHAS_SL $A, " + b;
  }
  if (c.op == "match_at") {
    return "SET_SL $A, " + a + "\nMATCH_AT " + n + ", " + std::to_string(e.b.size()) + ", 1, $A, " +
           b;
  }
  if (c.op == "upper") return "SET_SL $A, " + a + "\nUPPER $A";
  if (c.op == "lower") return "SET_SL $A, " + a + "\nLOWER $A";
  if (c.op == "is_wide") return "SET_SL $A, " + a + "\nIS_WIDE $A, " + n;
  if (c.op == "append") {
    return "SET_SL $A, " + a + "\nAPPEND_SL $A, " + b + "\nSET_SL $B, " + a + "\nSET_SL $C, " + b +
           "\nAPPEND_SS $B, $C";
  }
  return "SET_SL $A, " + a;  // set
}

std::vector<Case> cases() {
  const std::string x120(120, 'x'), x125(125, 'x'), x126(126, 'x');
  std::string hyo64;
  for (int i = 0; i < 64; ++i) hyo64 += u8(u8"表");
  return {
      // Byte lengths.
      {"length", "hello", "", 0},
      {"length", u8(u8"表示"), "", 0},
      {"length", u8(u8"ｱｲｳｴｵ"), "", 0},
      {"length", u8(u8"a表ｶﾞ\\x5C"), "", 0},
      {"length", u8(u8"ab\\x95"), "", 0},
      // The first and the last character.
      {"drop_first", u8(u8"表示"), "", 0},
      {"drop_first", u8(u8"ｱ表"), "", 0},
      {"drop_first", u8(u8"ソ\\x5C"), "", 0},
      {"drop_first", "\\x95", "", 0},
      {"drop_first", "", "", 0},
      {"drop_last", u8(u8"a表"), "", 0},
      {"drop_last", u8(u8"表ｱ"), "", 0},
      {"drop_last", u8(u8"ソ\\x5C"), "", 0},
      {"drop_last", u8(u8"ab\\x95"), "", 0},
      {"drop_last", u8(u8"ポ"), "", 0},
      {"drop_last", u8(u8"ﾎﾟ"), "", 0},
      // Characters from the start.
      {"left", u8(u8"表示ソフト"), "", 2},
      {"left", u8(u8"ｱ表ｲ"), "", 2},
      {"left", u8(u8"ﾃｽﾄ能力"), "", 9},
      {"left", u8(u8"a\\x95"), "", 5},
      {"left", u8(u8"予定"), "", 0},
      {"left", u8(u8"ab\\x95"), "", 2},
      // Tokens: a trail byte 0x5C or 0x7C is no delimiter, nor a single
      // byte the trail of a pair in the set.
      {"token", u8(u8"表\\x5Cソ"), "\\x5C", 0},
      {"token", u8(u8"表"), "\\x5C", 0},
      {"token", u8(u8"a|ポ|b"), "|", 0},
      {"token", u8(u8"ソフト ポート"), " ", 0},
      {"token", u8(u8"　　a　b"), u8(u8"　"), 0},
      {"token", u8(u8"a\\x5Cb"), u8(u8"表"), 0},
      {"token", u8(u8"ｱ,ｲ,ｳ"), ",", 0},
      {"token", u8(u8",,十,"), ",", 0},
      // Searches are byte searches: a trail byte is found as well.
      {"has", u8(u8"表示"), u8(u8"示"), 0},
      {"has", u8(u8"ｱｲｳ"), u8(u8"ｲｳ"), 0},
      {"has", u8(u8"ポート"), u8(u8"ﾎﾟ"), 0},
      {"has", u8(u8"ソ"), "\\x5C", 0},
      {"has", u8(u8"ポート"), "", 0},
      {"match_at", u8(u8"表示"), u8(u8"示"), 2},
      {"match_at", u8(u8"ｱ表"), u8(u8"表"), 1},
      {"match_at", u8(u8"表示"), "\\x5C", 1},
      {"match_at", u8(u8"ソ"), "", 2},
      {"match_at", u8(u8"ソ"), "", 3},
      {"match_at", u8(u8"表示"), u8(u8"示す"), 2},
      // Case: ASCII letters only; trail bytes 0x41-0x5A and 0x61-0x7A of
      // pairs (ア, ヂ, ホ) and full-width letters stay.
      {"upper", u8(u8"aｱ表ヂホｚb"), "", 0},
      {"upper", u8(u8"a\\x83"), "", 0},
      {"lower", u8(u8"AＡアBソ"), "", 0},
      {"lower", u8(u8"ΑＺz"), "", 0},
      // Width of the character at a place.
      {"is_wide", u8(u8"aｱ表"), "", 2},
      {"is_wide", u8(u8"aｱ表"), "", 1},
      {"is_wide", u8(u8"表ソ"), "", 1},
      {"is_wide", u8(u8"表"), "", 1},
      {"is_wide", u8(u8"a\\x95"), "", 1},
      // Slots keep whole characters: a cut inside a pair drops the pair.
      {"append", x126, u8(u8"表"), 0},
      {"append", x125, u8(u8"表"), 0},
      {"append", x120 + u8(u8"ｱ"), u8(u8"ｲｳｴｵｶｷｸ"), 0},
      {"append", u8(u8"ab\\x95"), u8(u8"\\x5Cc"), 0},
      {"set", x126 + u8(u8"表"), "", 0},
      {"set", hyo64, "", 0},
  };
}

TEST(MacroCp932, StringInstructionsAgreeWithPythonsCodec) {
  QOR_SKIP_WITHOUT_PROGRAM("python3", "python3");
  const std::vector<Case> table = cases();
  qor::testing::TempFolder folder{"qorcp932"};
  const std::string in = folder / "cases.txt", out = folder / "expected.txt";
  {
    std::ofstream file(in, std::ios::binary);
    for (const Case& c : table) file << c.op << '\t' << c.a << '\t' << c.b << '\t' << c.n << '\n';
  }
  const std::string script = std::string(QOR_TEST_SOURCE_DIR) + "/tests/engine/cp932_reference.py";
  ASSERT_EQ(std::system(("python3 " + script + " < " + in + " > " + out).c_str()), 0);
  std::vector<Expected> expected;
  std::istringstream lines(readAll(out));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    fields.resize(5);
    expected.push_back({fromHex(fields[0]), fromHex(fields[1]), fromHex(fields[2]),
                        fromHex(fields[3]), fields[4]});
  }
  ASSERT_EQ(expected.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Case& c = table[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(c.op + " " + toHex(e.a) + " " + toHex(e.b) + " " + std::to_string(c.n));
    EngineHarness h;
    ASSERT_NE(h.engine, nullptr);
    // The ending clears the result register: R2 keeps it.
    ASSERT_TRUE(h.run(macroOf(c, e) + "\nRESULT_TEXT R2\nEND"));
    EXPECT_FALSE(h.engine->isRunning());
    if (e.slotA != "*") {
      EXPECT_EQ(toHex(h.slot(0)), toHex(e.slotA));
    }
    if (e.slotB != "*") {
      EXPECT_EQ(toHex(h.slot(1)), toHex(e.slotB));
    }
    if (e.result != "*") {
      EXPECT_EQ(h.slot(54), e.result);
    }
  }
}

}  // namespace
