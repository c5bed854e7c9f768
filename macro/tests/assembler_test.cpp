// The readable form of macro files: what each statement writes, the
// errors with their lines, and the way back (any file disassembles into a
// source that assembles to the same bytes).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "macro/assembler.h"
#include "macro/decode.h"
#include "macro/loader.h"
#include "win.h"

namespace {

// Bytes as uppercase pairs with blanks between them, so a failed comparison can be read. A start
// at or past the end gives an empty string, and the buffer just holds a blank, two digits and the
// zero.
std::string hex(const std::vector<uint8_t>& bytes, std::size_t from = 0) {
  std::string out;
  char two[4];
  for (std::size_t i = from; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%s%02X", out.empty() ? "" : " ", bytes[i]);
    out += two;
  }
  return out;
}

// One source and the bytes it must give.
struct EncodingCase {
  const char* source;
  const char* body;  // the bytes after the header
};

TEST(MacroAssembler, EncodesOperandsInTableOrder) {
  // Words are stored low byte first. The first instruction stands at 0x1C2F, right after the
  // 47-byte header, so "GOTO here" gives 2F 1C; "GOTO next+1" takes three bytes, which puts next
  // at 0x1C32 and the target at 0x1C33. CALL writes a count and then a tag per argument: 01 for a
  // plain slot, 00 for a text, or the number given before the colon.
  const EncodingCase cases[] = {
      {"END", "00"},
      {"SEND_L \"ab\"", "02 61 62 00"},
      {"SEND_L \"a;b,\\\"\\x81\\x40\\e\"", "02 61 3B 62 2C 22 81 40 1B 00"},
      {"SET_SS $B, P01", "0B 01 41"},
      {"SET_SS $z, $~", "0B 33 37"},
      {"SET_SS R0, R2", "0B 34 36"},
      {"SET_SS G55, P191", "0B 37 FF"},
      {".overlap\nSET_SS G63, $A", "0B 3F 00"},
      {"GOTO 0x1C2F", "05 2F 1C"},
      {"here: GOTO here", "05 2F 1C"},
      {"GOTO next+1\nnext: END", "05 33 1C 00"},
      {"SET_NUM R2, 65535", "50 36 FF FF"},
      {"BRANCH 1, 2", "08 01 00 02 00"},
      {"LEFT 3, 1, $A, \"x\"", "62 03 00 01 00 78 00"},
      {"LEFT 3, 0, $A, $z", "62 03 00 00 00 33"},
      {"MATCH_AT 1, 2, 3, $A, \"\"", "63 01 00 02 00 03 00 00"},
      {"CALL 0x2000, $A, \"t\", 7:G5", "8A 00 20 03 01 00 00 74 00 07 05"},
      {"CALL 0x2000", "8A 00 20 00"},
      {"DOWNLOAD_S 2, $C", "2D 02 02"},
      {"op_end", "00"},
      {".byte 1, 255\n.word 0x1234\n.dword 0x01020304", "01 FF 34 12 04 03 02 01"},
      {".text \"hi\"\n.space 2", "68 69 00 00 00"},
      {".table 0x1D00, 0, 0x1E00, 5", "02 00 1D 00 00 00 1E 05 00"},
      {".pattern \"OK\", 0x2000\n.pattern $B, 0x2001\n.timeout 300, 0x2002",
       "00 00 20 4F 4B 00 01 01 20 01 02 02 20 2C 01"},
      {".case \"5\"\n.case P00\n.case 5", "00 35 00 01 40 02 05 00"},
  };
  for (const EncodingCase& c : cases) {
    MacroAssembly out = assembleMacro(c.source);
    // errors[0] is evaluated only when the assertion fails, so an empty list is not indexed.
    ASSERT_TRUE(out.errors.empty()) << c.source << ": " << out.errors[0];
    EXPECT_EQ(hex(out.bytes, kMacroHeaderBytes), c.body) << c.source;
  }
}

TEST(MacroAssembler, HeaderFields) {
  // Two data bytes stand before the code, so an entry fixed at the end of the header would miss
  // the instruction by 2.
  MacroAssembly plain = assembleMacro(".word 0\nstart: END");
  ASSERT_TRUE(plain.errors.empty());
  MacroImage image;
  MacroLoadResult loaded = loadMacroBytes(image, plain.bytes);
  EXPECT_EQ(loaded.error, MacroLoadError::None);
  EXPECT_EQ(loaded.entry, kMacroFileBase + kMacroHeaderBytes + 2) << "the first instruction";

  // The file holds the header, one byte for END, three bytes that lead the local area and three
  // slots of 128 bytes. localBase points past those three bytes, at the first slot.
  MacroAssembly extended = assembleMacro(".entry go\ngo: END\narea: .locals 3");
  ASSERT_TRUE(extended.errors.empty());
  EXPECT_EQ(extended.bytes.size(), kMacroHeaderBytes + 1 + 3 + 3 * 128);
  loaded = loadMacroBytes(image, extended.bytes);
  EXPECT_EQ(loaded.entry, kMacroFileBase + kMacroHeaderBytes);
  EXPECT_EQ(image.localCapacity, 3);
  EXPECT_EQ(image.localBase, kMacroFileBase + kMacroHeaderBytes + 1 + 3);

  // Without a header the file is just the bytes written, so nothing is skipped in the comparison.
  MacroAssembly bare = assembleMacro(".noheader\n.byte 1, 2");
  ASSERT_TRUE(bare.errors.empty());
  EXPECT_EQ(hex(bare.bytes), "01 02");
}

// The error is a part of the message, which is searched for and not compared whole.
struct ErrorCase {
  const char* source;
  const char* error;
};

TEST(MacroAssembler, ErrorsNameTheirLine) {
  // Several cases sit right at a limit. 50000 and 9000 are each allowed but add up to 59000, above
  // 58367; .org 10 goes back because the 47 header bytes already stand; .org 1023 leaves the code
  // one byte short of the first 1 KB. In the LEFT case the flag 0 announces a slot, but a text
  // follows.
  const ErrorCase cases[] = {
      {"END\nFLY $A", "line 2: unknown instruction FLY"},
      {"SEND_S $A, $B", "line 1: SEND_S takes 1 operand(s)"},
      {"\n\nSEND_S $5", "line 3: bad slot $5"},
      {"SEND_S P192", "line 1: bad slot P192"},
      {"SEND_S G64", "line 1: bad slot G64"},
      {"GOTO nowhere", "line 1: unknown label nowhere"},
      {"a: END\na: END", "line 2: label a is defined twice"},
      {"LEN_LE $A, 256", "line 1: value 256 is above 255"},
      {"GOTO 65536", "line 1: value 65536 is above 65535"},
      {"LEFT 1, 0, $A, \"x\"", "line 1: LEFT: bit 0 of the flag"},
      {"SEND_L \"open", "line 1: a text is not closed"},
      {"SEND_L \"\\x00\"", "line 1: bad text"},
      {"SEND_L \"\\q\"", "line 1: bad text"},
      {"GOTO 1,", "line 1: an operand is missing"},
      {".space 50000\n.space 9000", "a macro file holds at most 58367"},
      {".space 58400", "line 1: expected a number up to 58367"},
      {".org 10", "line 1: .org goes back"},
      {".bogus", "line 1: unknown directive .bogus"},
      {"END\n  SEND_S G56", "line 2: slot G56 lies over the file's first 1 KB"},
      {".org 1023\nSEND_S G60", "line 2: slot G60 lies over"},
      {"END\n.case G57", "line 2: slot G57 lies over"},
  };
  for (const ErrorCase& c : cases) {
    MacroAssembly out = assembleMacro(c.source);
    ASSERT_FALSE(out.errors.empty()) << c.source;
    // The first error is the one looked at, so a source here should have its expected mistake
    // reported first.
    EXPECT_NE(out.errors[0].find(c.error), std::string::npos)
        << c.source << " -> " << out.errors[0];
    // A source with an error gives no bytes at all, not the part that could be assembled.
    EXPECT_TRUE(out.bytes.empty()) << c.source;
  }
}

// Declared here because the double-byte test uses it ahead of its definition.
void expectRoundTrip(const std::vector<uint8_t>& bytes, const std::string& what);

TEST(MacroAssembler, EveryErrorOfASourceInOneRun) {
  // A line that cannot be split, a label defined twice, errors of the
  // second pass and one found at the end: all of them, by line.  The
  // label of the line with the open text still stands.
  MacroAssembly out = assembleMacro(
      "END\n"
      "open: SEND_L \"never closed\n"
      "a: END\n"
      "a: END\n"
      "FLY\n"
      "SEND_S $5\n"
      "GOTO open\n"
      "GOTO nowhere, 1\n"
      "  SEND_S G56\n");
  const std::vector<std::string> expected = {
      "line 2: a text is not closed",
      "line 4: label a is defined twice",
      "line 5: unknown instruction FLY",
      "line 6: bad slot $5",
      "line 8: GOTO takes 1 operand(s)",
      "line 9: slot G56 lies over the file's first 1 KB, where code stands (move the code with "
      ".org 1024, or allow it with .overlap)",
  };
  // Compared as a whole, so an extra message or another order fails as well.
  EXPECT_EQ(out.errors, expected);
  EXPECT_TRUE(out.bytes.empty());
}

// CP932 texts whose trail byte is 0x5C (a backslash in ASCII) are one
// character, in quotes and before a comment.
TEST(MacroAssembler, DoubleByteTextsWithABackslashTrailByte) {
  const std::string show = "\x95\x5C\x8E\xA6";  // two characters, the first ending in 0x5C
  // If 0x5C were read as a backslash, the last text would have its closing quote escaped and stay
  // open. The comment holds a quote and ends in a backslash, and neither may reach into the next
  // line.
  MacroAssembly out =
      assembleMacro("SEND_L \"" + show + "\" ; \"a comment\\\n" + "SEND_L \"\x83\x5C\"");
  ASSERT_TRUE(out.errors.empty()) << out.errors[0];
  // The same bytes spelled as escapes, which do not depend on how characters are recognised, serve
  // as the reference.
  MacroAssembly escaped = assembleMacro("SEND_L \"\\x95\\x5C\\x8E\\xA6\"\nSEND_L \"\\x83\\x5C\"");
  ASSERT_TRUE(escaped.errors.empty());
  EXPECT_EQ(hex(out.bytes), hex(escaped.bytes));
  // The listing writes such characters as themselves, bytes that are no
  // character as escapes.
  std::string listing = disassembleMacro(out.bytes);
  EXPECT_NE(listing.find("SEND_L \"" + show + "\""), std::string::npos) << listing;
  // These include a lead byte with nothing after it and one with a trail byte that is not valid.
  // In the last, 0xB1 is a character of one byte, so the two 0x5C bytes after it are real
  // backslashes.
  for (const char* text : {"\x95", "\x81\x7F", "\xED\x40", "\xA0\xFD", "\xB1\x5C\\"}) {
    MacroAssembly odd = assembleMacro("SEND_L " + quoteMacroText(text));
    ASSERT_TRUE(odd.errors.empty()) << quoteMacroText(text);
    expectRoundTrip(odd.bytes, quoteMacroText(text));
  }
}

// A source file as raw bytes and what reading it must give: either the bytes of program, or
// errors.
struct FileCase {
  const char* what;
  std::string file;
  MacroSourceEncoding encoding;
  std::string program;  // the same source in program text; empty: errors
  std::vector<std::string> errors;
  // Expected true only where Shift-JIS bytes are read as UTF-8; a character without a CP932 code
  // does not set it.
  bool notUtf8 = false;
};

// Source files in UTF-8 and Shift-JIS come out as the program text's
// bytes; what cannot be read is named by line and column.
TEST(MacroAssembler, SourceFilesAreReadIntoProgramText) {
  using enum MacroSourceEncoding;
  // The same three characters in UTF-8 and in CP932, nine bytes against six; the pair below has a
  // trail byte of 0x5C.
  const std::string nihongoUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  const std::string nihongo = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string hyoujiUtf8 = "\xE8\xA1\xA8\xE7\xA4\xBA";
  const std::string hyouji = "\x95\x5C\x8E\xA6";
  const std::string kanaUtf8 = "\xEF\xBD\xB1";  // half-width katakana
  // The \r before the closing quote is an escape written in the source, while the line ends are
  // real CR LF bytes.
  const std::string program =
      "WAIT_L \"" + nihongo + "> \"\r\nSEND_L \"" + hyouji + "\xB1\\r\"\r\n";
  const std::string utf8 =
      "WAIT_L \"" + nihongoUtf8 + "> \"\r\nSEND_L \"" + hyoujiUtf8 + kanaUtf8 + "\\r\"\r\n";
  // Columns count characters, and a run of unreadable bytes counts as one. In the Shift-JIS case
  // WAIT_L, a blank and a quote fill columns 1 to 8, so 93 FA 96 is column 9; 7B is a plain brace
  // in column 10, and 8C EA is column 11.
  const FileCase cases[] = {
      {"UTF-8", utf8, Utf8, program, {}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, Utf8, program, {}},
      {"the mark wins over Shift-JIS", "\xEF\xBB\xBF" + utf8, ShiftJis, program, {}},
      {"Shift-JIS", program, ShiftJis, program, {}},
      {"comments are not read", "END ; \xF0\x9F\x98\x80 \x93\xFA\n", Utf8, "END", {}},
      {"after the end-of-file byte", "END\n\x1A\xFF\xFE", Utf8, "END", {}},
      {"no CP932 code",
       "END\nSEND_L \"ab\xF0\x9F\x98\x80\"\nSEND_L \"\xC2\xA5n\"  ; a yen sign is no backslash\n",
       Utf8,
       "",
       {"line 2, column 11: U+1F600 has no CP932 code",
        "line 3, column 9: U+00A5 has no CP932 code"}},
      {"Shift-JIS read as UTF-8",
       program,
       Utf8,
       "",
       {"line 1, column 9: 0x93 0xFA 0x96 are not UTF-8",
        "line 1, column 11: 0x8C 0xEA are not UTF-8", "line 2, column 9: 0x95 is not UTF-8",
        "line 2, column 11: 0x8E 0xA6 0xB1 are not UTF-8"},
       true},
      {"bytes that are no Shift-JIS character",
       "SEND_L \"\xA0\"\nEND\nSEND_L \"\x81\"\n",
       ShiftJis,
       "",
       {"line 1, column 9: 0xA0 is not a Shift-JIS character",
        "line 3, column 9: 0x81 is not a Shift-JIS character"}},
      // The other errors of the source are still all reported, but a line
      // that could not be read says no more.
      {"with other errors",
       "FLY\nSEND_L \"\xF0\x9F\x98\x80\nGOTO nowhere\n",
       Utf8,
       "",
       {"line 1: unknown instruction FLY", "line 2, column 9: U+1F600 has no CP932 code",
        "line 3: unknown label nowhere"}},
  };
  for (const FileCase& c : cases) {
    // Names the case in each failure below, as the checks themselves print no source.
    SCOPED_TRACE(c.what);
    MacroAssembly out = assembleMacroFile(c.file, c.encoding);
    EXPECT_EQ(out.errors, c.errors);
    EXPECT_EQ(out.notUtf8, c.notUtf8);
    // An empty program marks a case that must fail, so there is nothing to assemble for
    // comparison.
    if (c.program.empty()) {
      EXPECT_TRUE(out.bytes.empty());
      continue;
    }
    // The expected bytes come from assembleMacro, so this test checks the reading of the file and
    // leaves the encoding to the tests above.
    MacroAssembly expected = assembleMacro(c.program);
    ASSERT_TRUE(expected.errors.empty()) << expected.errors[0];
    EXPECT_EQ(hex(out.bytes), hex(expected.bytes));
  }
}

TEST(MacroAssembler, OverlaidSlotsOnceTheCodeIsPastTheFirstKilobyte) {
  // Each source avoids the overlap error in its own way: the code moved to byte 1024, the overlap
  // allowed, and G55, which is the last slot below the overlaid ones.
  for (const char* source :
       {".org 1024\nSEND_S G56", ".overlap\nSEND_S G56", ".byte 0\nSEND_S G55"}) {
    MacroAssembly out = assembleMacro(source);
    EXPECT_TRUE(out.errors.empty()) << source << ": " << (out.errors.empty() ? "" : out.errors[0]);
  }
}

TEST(MacroAssembler, LineEndsAndTheEndOfFileByte) {
  MacroAssembly unix = assembleMacro("a: SEND_L \"x\"\nGOTO a\n");
  MacroAssembly dos = assembleMacro(
      "a: SEND_L \"x\"\r\nGOTO a\r\n\x1A"
      "garbage that is never read");
  // The last line counts even when no line end closes it.
  MacroAssembly noFinalEnd = assembleMacro("a: SEND_L \"x\"\r\nGOTO a");
  ASSERT_TRUE(unix.errors.empty());
  ASSERT_TRUE(dos.errors.empty()) << dos.errors[0];
  EXPECT_EQ(dos.bytes, unix.bytes);
  EXPECT_EQ(noFinalEnd.bytes, unix.bytes);
  MacroAssembly errorLine = assembleMacro("END\r\n\r\nFLY\r\n");
  ASSERT_FALSE(errorLine.errors.empty());
  EXPECT_NE(errorLine.errors[0].find("line 3"), std::string::npos);
  // A text that needs 0x1A writes it as an escape.
  EXPECT_EQ(disassembleMacro(assembleMacro("SEND_L \"\\x1A\"").bytes).find('\x1A'),
            std::string::npos);
}

// Disassembles, assembles the listing and expects the same bytes; the
// listing of the result is the same listing.
// The listing written as UTF-8 (as qorasm -d prints it) comes back too.
void expectRoundTrip(const std::vector<uint8_t>& bytes, const std::string& what) {
  std::string listing = disassembleMacro(bytes);
  MacroAssembly again = assembleMacro(listing);
  // An ASSERT in a helper returns from the helper alone. The calling test goes on, so a loop
  // reports every input that fails.
  ASSERT_TRUE(again.errors.empty()) << what << ": " << again.errors[0] << "\n" << listing;
  ASSERT_EQ(hex(again.bytes), hex(bytes)) << what << "\n" << listing;
  // Comparing the listings as well catches one that assembles correctly but is not stable.
  EXPECT_EQ(disassembleMacro(again.bytes), listing) << what;
  MacroAssembly fromUtf8 = assembleMacroFile(Cp932ToUtf8(listing), MacroSourceEncoding::Utf8);
  ASSERT_TRUE(fromUtf8.errors.empty()) << what << ": " << fromUtf8.errors[0] << "\n" << listing;
  EXPECT_EQ(hex(fromUtf8.bytes), hex(bytes)) << what << "\n" << listing;
}

TEST(MacroAssembler, SourcesComeBackAsTheSameBytes) {
  // The long source refers to labels ahead of and behind the instruction and mixes code, tables
  // and data. The last one jumps to addresses outside the file or inside its header, up to 0x1C2E,
  // the byte before the code, where no statement can carry a label.
  const char* sources[] = {
      "END",
      "start: WAIT_LIST waits, timeout\n"
      "  SET_SL $A, \"hello; world\\t\\x81\\x40\"\n"
      "  CALL sub, $A, \"x\", 5:P01\n"
      "  LEFT 3, 1, $B, \"abc\"\n"
      "  MATCH_AT 1, 2, 0, $B, $C\n"
      "  SWITCH cases, other, $A\n"
      "  BRANCH start, other\n"
      "timeout: END\n"
      "other: STORE16 R0, counter\n"
      "  LOAD8 $D, flag\n"
      "  LOAD32 $E, big\n"
      "sub: RETURN\n"
      "waits: .table ok, 0, slot, 0, tmo, 0\n"
      "ok: .pattern \"OK\", start\n"
      "slot: .pattern $Z, other\n"
      "tmo: .timeout 300, timeout\n"
      "cases: .table c1, start, c2, other, c3, sub\n"
      "c1: .case \"5\"\n"
      "c2: .case 5\n"
      "c3: .case P02\n"
      "counter: .word 7\n"
      "flag: .byte 1\n"
      "big: .dword 100000\n"
      "  .locals 4\n",
      ".entry 0x1C00\n.reserved 9\n.format 0xFF01\n.loadmark 0xFFFF\n.spare 1, 2, 3\n"
      ".localarea 0x2000\nEND\n.byte 200, 201\nWAIT_LIST empty, 0x1C2F\nempty: .byte 0",
      ".org 1024\nSEND_S G56\nSEND_S G63",
      ".overlap\nSEND_S G56\nCALL 0x1C2F, 2:G60",
      ".noheader\n.byte 1, 2, 3",
      ".noheader\n.text \"Parvolin\"",
      "GOTO 0xFFFF\nGOTO 0\nGOTO 0x1C00\nGOTO 0x1C2E",
  };
  for (const char* source : sources) {
    MacroAssembly out = assembleMacro(source);
    ASSERT_TRUE(out.errors.empty()) << source << ": " << out.errors[0];
    expectRoundTrip(out.bytes, source);
  }
}

// Random operands for one opcode, encoded; T operands point at the tables.
void randomInstruction(std::mt19937& random, std::vector<uint8_t>& out,
                       const std::vector<uint16_t>& tables) {
  const MacroOpcode& op = macroOpcodes()[random() % kMacroOpcodeCount];
  out.push_back(op.number);
  // The bytes run from 1 to 255, as a zero would end the text early and shift the operands that
  // follow.
  auto text = [&] {
    std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) out.push_back(uint8_t(1 + random() % 255));
    out.push_back(0);
  };
  // The last Byte operand, kept because it decides how later operands are read: its bit 0 chooses
  // between text and slot, and for Arguments it is the count. It must therefore come before them
  // in the operand table.
  uint8_t flag = 0;
  for (char kind : op.operands) {
    switch (OperandKind(kind)) {
      case OperandKind::Slot:
        out.push_back(uint8_t(random()));
        break;
      case OperandKind::Text:
        text();
        break;
      case OperandKind::Byte:
        // 138 is CALL, 8A in the encodings above. Its byte is the argument count, held to 0 to 3
        // so that one call does not fill the image.
        flag = uint8_t(op.number == 138 ? random() % 4 : random());
        out.push_back(flag);
        break;
      case OperandKind::TextOrSlot:
        if (flag & 1) {
          text();
        } else {
          out.push_back(uint8_t(random()));
        }
        break;
      case OperandKind::Arguments:
        for (uint8_t i = 0; i < flag; ++i) {
          // About one argument in three gets tag 0, which is followed by a text; any other tag is
          // followed by a slot.
          uint8_t tag = random() % 3 ? uint8_t(random()) : 0;
          out.push_back(tag);
          if (tag) {
            out.push_back(uint8_t(random()));
          } else {
            text();
          }
        }
        break;
      default: {
        uint16_t v = uint16_t(random());
        // Three out of four Table operands point at a real table. Half of the remaining words land
        // within 600 bytes after the header, where labels can be placed, and the rest may be any
        // address.
        if (OperandKind(kind) == OperandKind::Table && !tables.empty() && random() % 4) {
          v = tables[random() % tables.size()];
        } else if (random() % 2) {
          v = uint16_t(kMacroFileBase + kMacroHeaderBytes + random() % 600);
        }
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
      }
    }
  }
}

// Builds a file that resembles a real macro but keeps odd values wherever the format leaves room
// for them.
std::vector<uint8_t> randomImage(std::mt19937& random) {
  std::vector<uint8_t> file(kMacroHeaderBytes);
  for (uint8_t& b : file) b = uint8_t(random());
  // Written after the random fill, which would otherwise overwrite it.
  std::copy(kMacroHeaderText.begin(), kMacroHeaderText.end(), file.begin() + kMacroHeaderTextField);
  if (random() % 2) {
    file[31] = 0x01;
    file[32] = 0xFF;
  }
  // The address the next byte will have once loaded: with just the 47 header bytes in place,
  // 0x1C2F.
  auto at = [&file] { return uint16_t(kMacroFileBase + file.size()); };
  auto word = [&file](uint16_t v) {
    file.push_back(uint8_t(v));
    file.push_back(uint8_t(v >> 8));
  };
  // Tables and their descriptors first, then code that refers to them.
  std::vector<uint16_t> tables;
  // Table 1 gets descriptors without a target, the form .case writes, where 02 05 00 is the number
  // 5. The other two have the target word between kind and value.
  for (int t = 0; t < 3; ++t) {
    std::vector<uint16_t> descriptors;
    for (int d = random() % 4; d > 0; --d) {
      descriptors.push_back(at());
      // Kind 3 can come up too; it is written with a word, like kind 2.
      uint8_t kind = uint8_t(random() % 4);
      file.push_back(kind);
      if (t != 1) word(uint16_t(random()));  // pattern descriptors carry a target
      if (kind == 0) {
        for (int i = random() % 5; i > 0; --i) file.push_back(uint8_t(1 + random() % 255));
        file.push_back(0);
      } else if (kind == 1) {
        file.push_back(uint8_t(random()));
      } else {
        word(uint16_t(random()));
      }
    }
    // Noted after the descriptors, so it is the address of the count byte. With no descriptors the
    // table is a single zero.
    tables.push_back(at());
    file.push_back(uint8_t(descriptors.size()));
    for (uint16_t d : descriptors) {
      word(d);
      word(uint16_t(random()));
    }
  }
  // The address is stored in the header before the area is appended, so both calls of at() give
  // the same place. Three bytes lead the area, the last being its capacity, and 0 to 2 zeroed
  // slots follow.
  if (file[31] == 0x01 && random() % 2) {
    file[45] = uint8_t(at());
    file[46] = uint8_t(at() >> 8);
    file.push_back(0);
    file.push_back(0);
    uint8_t capacity = uint8_t(random() % 3);
    file.push_back(capacity);
    file.resize(file.size() + capacity * kMacroSlotBytes);
  }
  for (int n = 20 + random() % 60; n > 0; --n) {
    // One time in ten a stray byte goes in, so that instructions may no longer start where the
    // disassembler expects them.
    if (random() % 10 == 0) {
      file.push_back(uint8_t(random()));
    } else {
      randomInstruction(random, file, tables);
    }
  }
  return file;
}

TEST(MacroAssembler, RandomImagesComeBackAsTheSameBytes) {
  // A fixed seed makes a failing image number the same on each run. Another draw added in the
  // generators changes all later images.
  std::mt19937 random(20261217);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> image = randomImage(random);
    expectRoundTrip(image, "image " + std::to_string(i));
    // Cut anywhere, the file still comes back.
    image.resize(random() % image.size());
    expectRoundTrip(image, "cut image " + std::to_string(i));
  }
}

TEST(MacroAssembler, AnyBytesComeBackAsTheSameBytes) {
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> bytes(random() % 300);
    for (uint8_t& b : bytes) b = uint8_t(random());
    // On odd runs the header text is put in at byte 4, if the bytes can hold a header; the others
    // are left without it, except by chance.
    if (i % 2 && bytes.size() >= kMacroHeaderBytes) {
      std::copy(kMacroHeaderText.begin(), kMacroHeaderText.end(), bytes.begin() + 4);
    }
    expectRoundTrip(bytes, "bytes " + std::to_string(i));
  }
}

}  // namespace
