// The string, number and flow instructions as a table: a few lines of
// source, then the slots and the result register they leave.
#include <gtest/gtest.h>

#include <string>

#include "engine_harness.h"
#include "win/testing.h"

namespace {

// Runs small macro sources through the engine and compares what they leave behind. The first two
// tests read slots and the result register after the macro, with the register copied into a slot
// as text before the ending clears it. The flow tests instead follow the lines a macro sends to
// its owner, which show the path taken through calls, branches and returns. The tables are walked
// with a fresh harness for every row, so slots, frames and logs don't carry over from one row to
// the next.
struct Case {
  const char* name;
  std::string source;  // runs to END
  std::string a, b;    // $A and $B afterwards ("*" = not checked)
  int result;          // -1 = not checked
};

// Filler that brings a slot close to its 127-byte limit. With 126 bytes in place a two-byte
// character no longer fits and is dropped whole, not split; with 127 even a single byte is
// dropped.
std::string xs(int n) { return std::string(std::size_t(n), 'x'); }

TEST(MacroStrings, InstructionsLeaveTheirSlotsAndResult) {
  // Numbers wrap at 16 bits: 65535 + 1 gives 0, 5 - 7 gives 65534, and storing 70000 in a word
  // leaves 70000 - 65536 = 4464. Text is read up to its first non-digit, so "12ab" plus "65537" is
  // 12 + 1 = 13. The signed comparisons see 40000 as -25536, which is why it is less than 5 there
  // and greater than 5 in the unsigned ones.
  const Case cases[] = {
      {"add wraps", "SET_NUM $A, 65535\nADD_SW $A, 1", "0", "*", -1},
      {"sub wraps", "SET_NUM $A, 5\nSUB_SW $A, 7", "65534", "*", -1},
      {"add slots", "SET_SL $A, \"12ab\"\nSET_SL $B, \"65537\"\nADD_SS $A, $B", "13", "*", -1},
      {"sub slots", "SET_SL $A, \"ab\"\nSET_NUM $B, 1\nSUB_SS $A, $B", "65535", "*", -1},
      {"signed eq", "SET_NUM $A, 40000\nEQ $A, 40000", "*", "*", 0},
      {"unsigned le", "SET_NUM $A, 40000\nULE $A, 40000", "*", "*", 1},
      {"signed lt", "SET_NUM $A, 40000\nLT $A, 5", "*", "*", 1},
      {"unsigned gt", "SET_NUM $A, 40000\nUGT $A, 5", "*", "*", 1},
      {"signed ge", "SET_NUM $A, 7\nGE $A, 7", "*", "*", 1},
      {"signed ne", "SET_NUM $A, 7\nNE $A, 7", "*", "*", 0},
      {"len le of empty", "SET_SL $A, \"\"\nLEN_LE $A, 0", "", "*", 1},
      {"len gt", "SET_SL $A, \"abc\"\nLEN_GT $A, 2", "*", "*", 1},
      {"len ne", "SET_SL $A, \"abc\"\nLEN_NE $A, 3", "*", "*", 0},
      // Against one less, the same and one more than the length: $A, $B
      // and the result, a different three for each comparison.
      {"len lt",
       "SET_SL $C, \"abc\"\nLEN_LT $C, 2\nRESULT_TEXT $A\nLEN_LT $C, 3\n"
       "RESULT_TEXT $B\nLEN_LT $C, 4",
       "", "", 1},
      {"len ge",
       "SET_SL $C, \"abc\"\nLEN_GE $C, 2\nRESULT_TEXT $A\nLEN_GE $C, 3\n"
       "RESULT_TEXT $B\nLEN_GE $C, 4",
       "1", "1", 0},
      {"len eq",
       "SET_SL $C, \"abc\"\nLEN_EQ $C, 2\nRESULT_TEXT $A\nLEN_EQ $C, 3\n"
       "RESULT_TEXT $B\nLEN_EQ $C, 4",
       "", "1", 0},
      {"has restarts", "SET_SL $A, \"xaab\"\nHAS_SL $A, \"ab\"", "*", "*", 1},
      {"has empty", "SET_SL $A, \"x\"\nHAS_SL $A, \"\"", "*", "*", 1},
      {"has slots", "SET_SL $A, \"x\"\nSET_SL $B, \"y\"\nHAS_SS $A, $B", "*", "*", 0},
      {"eq text", "SET_SL $A, \"Ab\"\nEQ_SL $A, \"ab\"", "*", "*", 0},
      {"ne slots", "SET_SL $A, \"a\"\nSET_SL $B, \"a\"\nNE_SS $A, $B", "*", "*", 0},
      {"drop first pair", "SET_SL $A, \"\\x82\\xA0x\"\nDROP_FIRST $A", "x", "*", -1},
      {"drop first empty", "SET_SL $A, \"\"\nDROP_FIRST $A", "", "*", -1},
      {"drop last pair 5C", "SET_SL $A, \"a\\x95\\x5C\"\nDROP_LAST $A", "a", "*", -1},
      {"drop last byte", "SET_SL $A, \"\\x82\\xA0b\"\nDROP_LAST $A", "\x82\xA0", "*", -1},
      {"length into itself", "SET_SL $A, \"hello\"\nLENGTH_SL $A, \"hello\"", "5", "*", -1},
      {"length of slot", "SET_SL $B, \"\\x82\\xA0\"\nLENGTH_SS $A, $B", "2", "*", -1},
      {"result text 0", "SET_SL $A, \"x\"\nSET_RESULT 0\nRESULT_TEXT $A", "", "*", 0},
      {"result text", "SET_RESULT 65535\nRESULT_TEXT $A", "65535", "*", 65535},
      {"match at end", "SET_SL $A, \"abc\"\nMATCH_AT 3, 0, 1, $A, \"\"", "*", "*", 1},
      {"match past end", "SET_SL $A, \"abc\"\nMATCH_AT 4, 0, 1, $A, \"\"", "*", "*", 0},
      {"match inside", "SET_SL $A, \"abcd\"\nSET_SL $B, \"cd\"\nMATCH_AT 2, 2, 0, $A, $B", "*", "*",
       1},
      {"match differs", "SET_SL $A, \"abcd\"\nMATCH_AT 1, 2, 1, $A, \"bd\"", "*", "*", 0},
      {"token", "SET_SL $B, \"abc def\"\nTOKEN $A, $B, \" \"", "abc", "def", -1},
      {"token only delimiters", "SET_SL $B, \",,\"\nSET_SL $A, \"q\"\nTOKEN $A, $B, \",\"", "", "",
       -1},
      {"token pair delimiter", "SET_SL $B, \"a\\x81\\x40b\"\nTOKEN $A, $B, \"\\x81\\x40\"", "a",
       "b", -1},
      {"token trail is no delimiter", "SET_SL $B, \"\\x83\\x40@x\"\nTOKEN $A, $B, \"@\"",
       "\x83\x40", "x", -1},
      {"upper keeps pairs", "SET_SL $A, \"a\\x83\\x61b\"\nUPPER $A",
       "A\x83\x61"
       "B",
       "*", -1},
      {"lower", "SET_SL $A, \"AbC\"\nLOWER $A", "abc", "*", -1},
      {"left pairs", "SET_SL $B, \"\\x82\\xA0\\x82\\xA2x\"\nLEFT 2, 0, $A, $B", "\x82\xA0\x82\xA2",
       "*", -1},
      {"left text", "LEFT 9, 1, $A, \"ab\"", "ab", "*", -1},
      {"wide", "SET_SL $A, \"a\\x82\\xA0\"\nIS_WIDE $A, 1", "*", "*", 1},
      {"not wide", "SET_SL $A, \"a\\x82\\xA0\"\nIS_WIDE $A, 0", "*", "*", 0},
      {"wide beyond", "SET_SL $A, \"a\"\nIS_WIDE $A, 5", "*", "*", 0},
      {"append to itself", "SET_SL $A, \"ab\"\nAPPEND_SS $A, $A", "abab", "*", -1},
      {"append cut whole", "SET_SL $A, \"" + xs(126) + "\"\nAPPEND_SL $A, \"\\x82\\xA0\"", xs(126),
       "*", -1},
      {"set cut", "SET_SL $A, \"" + xs(127) + "\"\nAPPEND_SL $A, \"y\"", xs(127), "*", -1},
      {"store and load 16", "SET_SL $A, \"70000\"\nSTORE16 $A, v\nLOAD16 $B, v\nEND\nv: .word 0",
       "*", "4464", -1},
      {"store 8", "SET_NUM $A, 300\nSTORE8 $A, v\nLOAD8 $B, v\nEND\nv: .byte 0", "*", "44", -1},
      {"load 32", "LOAD32 $B, v\nEND\nv: .dword 4000000000", "*", "4000000000", -1},
      {"switch number not 05",
       "SET_NUM $A, 5\nSWITCH t, no, $A\nno: SET_SL $B, \"none\"\nEND\n"
       "yes: SET_SL $B, \"five\"\nEND\nt: .table d1, no, d2, yes\nd1: .case \"05\"\nd2: .case 5",
       "*", "five", -1},
      {"switch none",
       "SET_SL $A, \"q\"\nSWITCH t, no, $A\nEND\nno: SET_SL $B, \"none\"\nEND\n"
       "t: .table d1, 0\nd1: .case \"p\"",
       "*", "none", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    // An ASSERT leaves the whole test, so a failure here also skips the remaining rows; the EXPECT
    // checks below let them run.
    ASSERT_NE(h.engine, nullptr);
    // The ending clears the result register: R2 keeps it.
    ASSERT_TRUE(h.run(c.source + "\nRESULT_TEXT R2\nEND"));
    EXPECT_FALSE(h.engine->isRunning());
    // Slot 0 is $A and slot 1 is $B. An empty expected text is a real check, so "*" is what marks
    // a slot as ignored.
    if (c.a != "*") {
      EXPECT_EQ(h.slot(0), c.a);
    }
    if (c.b != "*") {
      EXPECT_EQ(h.slot(1), c.b);
    }
    // Rows whose source has its own END stop before the appended RESULT_TEXT, so they must keep -1
    // here.
    if (c.result >= 0) {
      // Slot 54 is R2. RESULT_TEXT writes a result of 0 as empty text, not as "0".
      EXPECT_EQ(h.slot(54), c.result == 0 ? "" : std::to_string(c.result));
    }
  }
}

TEST(MacroStrings, TruthOfTexts) {
  // A text that starts with a digit is judged by its 16-bit number: "65536" wraps to 0, and "0x1"
  // stops at the x and reads 0. Other texts are true unless empty, so "abc" is true although
  // arithmetic would take it as 0, and the leading blank makes " 0" true.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"0", 0}, {"000", 0}, {"65536", 0}, {"0x1", 0}, {"abc", 1}, {"7", 1}, {" 0", 1},
  };
  for (const auto& [value, truth] : cases) {
    SCOPED_TRACE(value);
    EngineHarness h;
    // The register starts at 9, so a TRUTH that left it alone would show "9", which matches
    // neither expected text.
    ASSERT_TRUE(h.run(std::string("SET_RESULT 9\nSET_SL $A, \"") + value +
                      "\"\nTRUTH $A\nRESULT_TEXT $B\nEND"));
    EXPECT_EQ(h.slot(1), truth ? "1" : "");
  }
}

// A row's source may leave out its last END, since the loop appends one for paths that run off the
// end.
struct FlowCase {
  const char* name;
  std::string source;
  std::string log;  // the SEND lines, joined by |
};

TEST(MacroFlow, CallsReturnsAndBranches) {
  // CALL gives the callee its arguments as P00, P01 and so on, and after RETURN the caller's P00
  // is back. GOSUB opens no new locals, so its target still reads those of the enclosing CALL. The
  // capacity row has f holding 1 local and g taking 2 more: 3 of the 4 set by .locals, which fits.
  const FlowCase cases[] = {
      {"return at depth 0", "RETURN\nSEND_L \"on\"", "SEND on"},
      {"gosub", "GOSUB s\nSEND_L \"back\"\nEND\ns: SEND_L \"in\"\nRETURN", "SEND in|SEND back"},
      {"branch", "SET_RESULT 1\nBRANCH y, n\ny: SEND_L \"y\"\nEND\nn: SEND_L \"n\"", "SEND y"},
      {"not", "SET_RESULT 1\nNOT\nBRANCH2 y, n\ny: SEND_L \"y\"\nEND\nn: SEND_L \"n\"", "SEND n"},
      {"call with locals",
       "SET_SL $A, \"one\"\nCALL f, $A, \"two\"\nSEND_L \"back\"\nEND\n"
       "f: SEND_S P00\nSEND_S P01\nRETURN\n.locals 4",
       "SEND one|SEND two|SEND back"},
      {"nested call sees its own locals",
       "CALL f, \"a\"\nEND\nf: CALL g, \"b\"\nSEND_S P00\nRETURN\ng: SEND_S P00\nRETURN\n.locals 4",
       "SEND b|SEND a"},
      {"gosub addresses local 0",
       "CALL f, \"a\"\nEND\nf: GOSUB g\nRETURN\ng: SEND_S P00\nRETURN\n.locals 4", "SEND a"},
      {"call fits capacity less one",
       "CALL f, \"a\"\nEND\nf: CALL g, \"b\", \"c\"\nRETURN\ng: SEND_S P01\nRETURN\n.locals 4",
       "SEND c"},
      {"opcode 157 ends", "SEND_L \"a\"\n.byte 157\nSEND_L \"b\"", "SEND a"},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    ASSERT_TRUE(h.run(c.source + "\nEND"));
    EXPECT_FALSE(h.engine->isRunning());
    std::string sends;
    for (const std::string& line : h.log) {
      // The log also holds STARTED and ENDED, so entries are picked by the prefix "SEND ", which
      // stays in the joined text.
      if (line.rfind("SEND ", 0) == 0) sends += (sends.empty() ? "" : "|") + line;
    }
    EXPECT_EQ(sends, c.log);
    // The ending is checked apart from the sends, because the filter above removed it: it must be
    // the last thing the owner was told.
    EXPECT_EQ(h.log.back(), "ENDED");
  }
}

TEST(MacroFlow, CallOverflowShowsBothBoxesAndEnds) {
  // Capacity 4 with one local in use: three more arguments overflow.
  EngineHarness h;
  // One local in use plus three arguments makes 4, which already fails: the sum has to stay below
  // the capacity. The run still succeeds, as the overflow comes up while the macro executes.
  ASSERT_TRUE(
      h.run("CALL f, \"a\"\nEND\nf: CALL g, \"b\", \"c\", \"d\"\nSEND_L \"on\"\nEND\n"
            "g: RETURN\n.locals 4"));
  EXPECT_FALSE(h.engine->isRunning());
  // The first ENDED precedes STARTED even on a fresh engine. The missing "SEND on" shows that the
  // failed CALL ends the macro and isn't stepped over.
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED");
  auto boxes = TakeMessageBoxRecords();
  // Must stop the test on a wrong count, since the lines below index the first box.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "stack over flow");
  EXPECT_EQ(boxes[0].owner, h.engine->window());
}

// With 64 frames in use a GOSUB pushes nothing and execution goes on
// after it.
TEST(MacroFlow, GosubBeyondSixtyFourFramesIsSteppedOver) {
  EngineHarness h;
  // The code at f calls itself through GOSUB and has no RETURN, so every successful GOSUB leaves
  // one more frame in use. The limit of 70 lies beyond the 64 frames, so the frame limit is
  // reached first.
  ASSERT_TRUE(
      h.run("SET_NUM $A, 0\nf: ADD_SW $A, 1\nLT $A, 70\nBRANCH g, out\ng: GOSUB f\n"
            "out: SEND_L \"out\"\nEND"));
  EXPECT_FALSE(h.engine->isRunning());
  // The first pass through f comes without a frame and makes $A 1. The GOSUBs at 1 to 64 each push
  // a frame and add 1, giving 65; the next one pushes nothing and falls through to out. Without
  // the frame limit $A would reach 70.
  EXPECT_EQ(h.slot(0), "65");
  // The entry just before the final ENDED. END finishes the macro directly, with the 64 frames
  // still in use.
  EXPECT_EQ(h.log[h.log.size() - 2], "SEND out");
}

}  // namespace
