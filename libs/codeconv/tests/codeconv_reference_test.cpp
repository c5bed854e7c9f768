// The converter against nkf and glibc iconv: every 94x94 JIS X 0208 cell and
// every half-width kana, one per line, byte for byte.  Inputs are generated
// here without the converter's arithmetic: Shift-JIS by walking the lead and
// trail bytes in order, EUC and JIS from the row and cell numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codeconv.h"
#include "helpers.h"

namespace codeconv_test {
namespace {

// The grid has 94 rows of 94 cells, so one constant bounds both: 94 * 94 = 8836 cells, and 0xDF -
// 0xA1 + 1 = 63 kana. These are the line counts the generated texts must have.
constexpr int kRows = 94;
constexpr int kCells = kRows * kRows;
constexpr int kKana = 0xDF - 0xA1 + 1;
constexpr size_t kAssignedCells = 6879;  // JIS X 0208 characters known to glibc

// Walks the pairs in the same order as eucCells and jisCells, so line i is row i / 94 + 1, cell i
// % 94 + 1 in each of them. A lead has 188 trails and covers two rows: 81 40 to 81 9E is row 1, 81
// 9F to 81 FC is row 2. The 31 + 16 leads give 47 * 188 = 8836 lines.
std::string shiftJisCells() {
  std::string text;
  auto walk = [&](int firstLead, int lastLead) {
    for (int lead = firstLead; lead <= lastLead; ++lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        // 0x7F is not a trail byte in Shift-JIS; counting it would give 189 lines per lead and
        // shift every later line off its cell.
        if (trail == 0x7F) continue;
        text += static_cast<char>(lead);
        text += static_cast<char>(trail);
        text += '\n';
      }
    }
  };
  // The leads 0x81-0x9F hold rows 1-62 and 0xE0-0xEF rows 63-94. The gap between them contains the
  // single-byte half-width kana, 0xA1-0xDF.
  walk(0x81, 0x9F);
  walk(0xE0, 0xEF);
  return text;
}

std::string eucCells() {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    for (int cell = 1; cell <= kRows; ++cell) {
      text += static_cast<char>(0xA0 + row);
      text += static_cast<char>(0xA0 + cell);
      text += '\n';
    }
  }
  return text;
}

// Each line switches into kanji and out again before its line feed, so splitting at line feeds
// leaves complete, independent lines. Row 1 cell 1 between ESC $ B and ESC ( J is 1b 24 42 21 21
// 1b 28 4a 0a.
std::string jisCells(std::string_view kanjiIn, std::string_view kanjiOut) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    for (int cell = 1; cell <= kRows; ++cell) {
      text += kanjiIn;
      text += static_cast<char>(0x20 + row);
      text += static_cast<char>(0x20 + cell);
      text += kanjiOut;
      text += '\n';
    }
  }
  return text;
}

// The mask in bits chooses the 8-bit or 7-bit form: 0xB1 stays B1 under 0xFF and becomes 31 under
// 0x7F. The text in before and after wraps each kana on its own line, so no shift state runs over
// a line feed.
std::string kanaLines(std::string_view before, int bits, std::string_view after) {
  std::string text;
  for (int b = 0xA1; b <= 0xDF; ++b) {
    text += before;
    text += static_cast<char>(b & bits);
    text += after;
    text += '\n';
  }
  return text;
}

const std::string kEscNewIn = "\x1b$B";
const std::string kEscOldIn = "\x1b$@";
const std::string kEscNecIn = "\x1bK";
const std::string kEscAscii = "\x1b(B";
const std::string kEscRoman = "\x1b(J";
const std::string kEscNecOut = "\x1bH";

enum class Input {
  ShiftJisCells,
  EucCells,
  NewJisCells,
  OldJisCells,
  NecJisCells,
  AsciiJisCells,
  ShiftJisKana,
  EucKana,
  SoSiKana
};

std::string makeInput(Input input) {
  switch (input) {
    case Input::ShiftJisCells:
      return shiftJisCells();
    case Input::EucCells:
      return eucCells();
    case Input::NewJisCells:
      return jisCells(kEscNewIn, kEscRoman);
    case Input::OldJisCells:
      return jisCells(kEscOldIn, kEscRoman);
    case Input::NecJisCells:
      return jisCells(kEscNecIn, kEscNecOut);
    case Input::AsciiJisCells:
      return jisCells(kEscNewIn, kEscAscii);
    case Input::ShiftJisKana:
      return kanaLines("", 0xFF, "");
    case Input::EucKana:
      return kanaLines("\x8e", 0xFF, "");
    case Input::SoSiKana:
      return kanaLines("\x0e", 0x7F, "\x0f");
  }
  return {};
}

// The search resumes after the inserted text, so a replacement is not itself searched again. The
// from string must not be empty: it would be found at each position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Keeps empty lines, because the position in the result is the cell index. A final line feed adds
// no further line, but text after the last line feed counts as one.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start != text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Which lines take part in a comparison.
enum class Lines {
  All,
  NotIbmRows,  // all but rows 89-92 (see the notes)
  Assigned,    // the cells glibc knows
};

// Cells (line numbers) glibc's EUC-JP knows.
const std::set<size_t>& assignedCells() {
  // The static initializer runs iconv once, on the first call, and later cases reuse the set.
  // ByteForByte checks its size against kAssignedCells, since a failed run would leave it empty
  // and filter out each cell.
  static const std::set<size_t> cells = [] {
    std::set<size_t> known;
    // With -c iconv leaves out a character it cannot convert but still writes the line feed after
    // it, so an unassigned cell shows up as an empty line and the numbering holds.
    const auto result = runCommand("iconv -c -f EUC-JP -t SHIFT_JIS", eucCells());
    const auto lines = splitLines(result.out);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].empty()) known.insert(i);
    }
    return known;
  }();
  return cells;
}

bool takesPart(Lines lines, size_t index, bool cellInput) {
  if (!cellInput) return true;
  switch (lines) {
    case Lines::All:
      return true;
    case Lines::NotIbmRows: {
      // Index 8272 is 88 * 94, the first cell of row 89, and 8647 is the last of row 92; 376 lines
      // drop out and 8460 remain.
      const size_t row = index / kRows + 1;
      return row < 89 || row > 92;
    }
    case Lines::Assigned:
      return assignedCells().count(index) != 0;
  }
  return true;
}

// The two inputs have to describe the same cells in the same order, because lines are compared by
// position. They differ only in NecJisReceiveNkf. The reference is a shell command whose first
// word is the program looked up beforehand.
struct ReferenceCase {
  const char* name;
  bool decode;  // the converter's direction
  DWORD code;
  Input input;     // what the converter is given
  Input refInput;  // what the reference is given (the same text in its form)
  const char* reference;
  Lines lines;
  const char* note;  // where the converter deliberately differs from the reference
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

bool isCellInput(Input input) {
  return input != Input::ShiftJisKana && input != Input::EucKana && input != Input::SoSiKana;
}

// The reference's output, brought to the converter's form where the
// converter deliberately differs (see the notes).
std::string adjustReference(const ReferenceCase& c, std::string out) {
  if (!c.decode && c.code == kCodeNecJis) {
    out = replaceAll(replaceAll(out, kEscNewIn, kEscNecIn), kEscRoman, kEscNecOut);
  }
  if (!c.decode && std::string_view(c.reference).find("ISO-2022-JP") != std::string_view::npos) {
    out = replaceAll(out, kEscAscii, kEscRoman);
  }
  return out;
}

// The name becomes part of the test name, so it must be unique. The iconv commands for cells carry
// -c because unassigned cells have no conversion; the kana ones do without it, so a refused kana
// fails the case through the exit status.
const ReferenceCase kReferenceCases[] = {
    // Shift-JIS to EUC and back.
    {"EucSendNkf", false, kCodeEuc, Input::ShiftJisCells, Input::ShiftJisCells, "nkf -S -e -x",
     Lines::All, ""},
    {"EucSendIconv", false, kCodeEuc, Input::ShiftJisCells, Input::ShiftJisCells,
     "iconv -c -f SHIFT_JIS -t EUC-JP", Lines::Assigned, "glibc converts assigned cells only"},
    {"EucReceiveNkf", true, kCodeEuc, Input::EucCells, Input::EucCells, "nkf -E -s -x",
     Lines::NotIbmRows,
     "nkf moves rows 89-92 (NEC-selected IBM extensions) to FA40-FC4B; the converter keeps the "
     "arithmetic pairs ED40-EEFC"},
    {"EucReceiveIconv", true, kCodeEuc, Input::EucCells, Input::EucCells,
     "iconv -c -f EUC-JP -t SHIFT_JIS", Lines::Assigned, "glibc converts assigned cells only"},
    {"EucKanaSendNkf", false, kCodeEuc, Input::ShiftJisKana, Input::ShiftJisKana, "nkf -S -e -x",
     Lines::All, ""},
    {"EucKanaSendIconv", false, kCodeEuc, Input::ShiftJisKana, Input::ShiftJisKana,
     "iconv -f SHIFT_JIS -t EUC-JP", Lines::All, ""},
    {"EucKanaReceiveNkf", true, kCodeEuc, Input::EucKana, Input::EucKana, "nkf -E -s -x",
     Lines::All, ""},
    {"EucKanaReceiveIconv", true, kCodeEuc, Input::EucKana, Input::EucKana,
     "iconv -f EUC-JP -t SHIFT_JIS", Lines::All, ""},
    // Shift-JIS to each JIS variant.
    {"OldJisSendNkf", false, kCodeOldJis, Input::ShiftJisCells, Input::ShiftJisCells,
     "nkf -S -j -i@ -oJ", Lines::All, ""},
    {"NewJisSendNkf", false, kCodeNewJis, Input::ShiftJisCells, Input::ShiftJisCells,
     "nkf -S -j -iB -oJ", Lines::All, ""},
    {"NecJisSendNkf", false, kCodeNecJis, Input::ShiftJisCells, Input::ShiftJisCells,
     "nkf -S -j -iB -oJ", Lines::All,
     "nkf has no NEC JIS: its ESC $ B and ESC ( J are read as ESC K and ESC H"},
    {"NewJisSendIconv", false, kCodeNewJis, Input::ShiftJisCells, Input::ShiftJisCells,
     "iconv -c -f SHIFT_JIS -t ISO-2022-JP", Lines::Assigned,
     "glibc returns with ESC ( B, the converter with ESC ( J (read as ESC ( J here)"},
    // Each JIS variant back to Shift-JIS.
    {"OldJisReceiveNkf", true, kCodeOldJis, Input::OldJisCells, Input::OldJisCells, "nkf -J -s -x",
     Lines::NotIbmRows, "nkf moves rows 89-92, as above"},
    {"NewJisReceiveNkf", true, kCodeNewJis, Input::NewJisCells, Input::NewJisCells, "nkf -J -s -x",
     Lines::NotIbmRows, "nkf moves rows 89-92, as above"},
    {"NecJisReceiveNkf", true, kCodeNecJis, Input::NecJisCells, Input::NewJisCells, "nkf -J -s -x",
     Lines::NotIbmRows,
     "nkf cannot read ESC K / ESC H: it is given the same cells between ESC $ B and ESC ( J"},
    {"AutoReceiveNkf", true, kCodeAuto, Input::AsciiJisCells, Input::AsciiJisCells, "nkf -J -s -x",
     Lines::NotIbmRows, "nkf moves rows 89-92, as above"},
    {"NewJisReceiveIconv", true, kCodeNewJis, Input::AsciiJisCells, Input::AsciiJisCells,
     "iconv -c -f ISO-2022-JP -t SHIFT_JIS", Lines::Assigned, "glibc converts assigned cells only"},
    {"OldJisReceiveIconv", true, kCodeOldJis, Input::OldJisCells, Input::OldJisCells,
     "iconv -c -f ISO-2022-JP -t SHIFT_JIS", Lines::Assigned, "glibc converts assigned cells only"},
    {"JisKanaReceiveNkf", true, kCodeNewJis, Input::SoSiKana, Input::SoSiKana, "nkf -J -s -x",
     Lines::All, ""},
};

class Reference : public testing::TestWithParam<ReferenceCase> {};

// Converts the generated text, runs the reference over the same cells and compares line by line.
// Contents are compared only after the program, the assigned set, the exit status and the line
// counts have been checked.
TEST_P(Reference, ByteForByte) {
  const ReferenceCase& c = GetParam();
  const std::string program =
      std::string(c.reference).substr(0, std::string(c.reference).find(' '));
  if (!haveProgram(program)) {
    GTEST_SKIP() << "*** SKIPPED: reference program " << program << " is not installed ***";
  }
  if (c.lines == Lines::Assigned) {
    ASSERT_EQ(assignedCells().size(), kAssignedCells);
  }
  if (*c.note != '\0') {
    RecordProperty("deliberate_difference", c.note);
  }

  const std::string input = makeInput(c.input);
  const std::string ours = c.decode ? decodeAll(c.code, input) : encodeAll(c.code, input);
  const auto result = runCommand(c.reference, makeInput(c.refInput));
  ASSERT_EQ(result.status, 0) << result.err;
  const auto ourLines = splitLines(ours);
  const auto refLines = splitLines(adjustReference(c, result.out));
  const size_t expected = isCellInput(c.input) ? kCells : kKana;
  // Both counts must hold before the loop: it indexes both vectors up to expected, and one lost or
  // added line feed would pair each later line with the wrong cell.
  ASSERT_EQ(ourLines.size(), expected);
  ASSERT_EQ(refLines.size(), expected);
  size_t compared = 0;
  size_t mismatches = 0;
  for (size_t i = 0; i < expected; ++i) {
    if (!takesPart(c.lines, i, isCellInput(c.input))) continue;
    ++compared;
    // The increment sits behind the inequality, so each differing line is counted but only the
    // first five are printed.
    if (ourLines[i] != refLines[i] && ++mismatches <= 5) {
      ADD_FAILURE() << "line " << i << " (row " << i / kRows + 1 << " cell " << i % kRows + 1
                    << "): converter " << toHex(ourLines[i]) << ", reference "
                    << toHex(refLines[i]);
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << compared << " lines";
  // Keeps a filter from passing the test by comparing next to nothing. Cells need at least 6879
  // lines, which the three filters meet with 8836, 8460 and 6879; kana need all 63.
  EXPECT_GE(compared, isCellInput(c.input) ? kAssignedCells : size_t{kKana});
}

INSTANTIATE_TEST_SUITE_P(CodeconvNkfAndIconv, Reference, testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cell and kana goes out and comes back unchanged under every code.
TEST(CodeconvRoundTrip, EveryCellAndKanaUnderEveryCode) {
  // Cells and kana go through one record in a single run, so a shift state left behind by one line
  // would spoil the next.
  const std::string text = shiftJisCells() + makeInput(Input::ShiftJisKana);
  for (DWORD code = 0; code < kCodeCount; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const std::string sent = encodeAll(code, text);
    // Compared with == inside EXPECT_TRUE so that a failure does not print two texts of 26634
    // bytes.
    EXPECT_TRUE(decodeAll(code, sent) == text);
  }
}

// A peer's decoder reads what the converter sends.
struct PeerCase {
  const char* name;
  DWORD code;
  const char* reference;
  Lines lines;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

const PeerCase kPeerCases[] = {
    {"NkfReadsOldJis", kCodeOldJis, "nkf -J -s -x", Lines::NotIbmRows},
    {"NkfReadsNewJis", kCodeNewJis, "nkf -J -s -x", Lines::NotIbmRows},
    {"NkfReadsEuc", kCodeEuc, "nkf -E -s -x", Lines::NotIbmRows},
    {"IconvReadsNewJis", kCodeNewJis, "iconv -c -f ISO-2022-JP -t SHIFT_JIS", Lines::Assigned},
    {"IconvReadsOldJis", kCodeOldJis, "iconv -c -f ISO-2022-JP -t SHIFT_JIS", Lines::Assigned},
    {"IconvReadsEuc", kCodeEuc, "iconv -c -f EUC-JP -t SHIFT_JIS", Lines::Assigned},
};

class Peer : public testing::TestWithParam<PeerCase> {};

// Here the converter's output is the reference's input, and the expected result is the original
// Shift-JIS text. The reference writes Shift-JIS, so no escapes need adjusting.
TEST_P(Peer, ReadsWhatIsSent) {
  const PeerCase& c = GetParam();
  const std::string program =
      std::string(c.reference).substr(0, std::string(c.reference).find(' '));
  if (!haveProgram(program)) {
    GTEST_SKIP() << "*** SKIPPED: reference program " << program << " is not installed ***";
  }
  const std::string text = shiftJisCells();
  const auto result = runCommand(c.reference, encodeAll(c.code, text));
  ASSERT_EQ(result.status, 0) << result.err;
  const auto sent = splitLines(text);
  const auto read = splitLines(result.out);
  ASSERT_EQ(read.size(), sent.size());
  size_t mismatches = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (takesPart(c.lines, i, true) && read[i] != sent[i] && ++mismatches <= 5) {
      ADD_FAILURE() << "line " << i << ": sent " << toHex(sent[i]) << ", read " << toHex(read[i]);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(CodeconvNkfAndIconv, Peer, testing::ValuesIn(kPeerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Half-width kana under JIS go out as their 8-bit bytes (nkf -x would send
// ESC ( I and the kana's 7-bit bytes; nkf cannot read 8-bit kana in JIS).
TEST(CodeconvJisKana, SentAsEightBitBytes) {
  // The lines have to come through unchanged both ways: b1 0a is sent as b1 0a and received as b1
  // 0a.
  const std::string kana = makeInput(Input::ShiftJisKana);
  for (DWORD code : {kCodeOldJis, kCodeNewJis, kCodeNecJis}) {
    EXPECT_EQ(toHex(encodeAll(code, kana)), toHex(kana)) << "code " << code;
    EXPECT_EQ(toHex(decodeAll(code, kana)), toHex(kana)) << "code " << code;
  }
}

}  // namespace
}  // namespace codeconv_test
