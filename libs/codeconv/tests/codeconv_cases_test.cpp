// Per-byte transcripts of the converter: each case is the bytes given and
// what every call returned and handed out ("xx:0" held or swallowed,
// "xx:1=..." the bytes handed out).
#include <gtest/gtest.h>

#include "codeconv.h"
#include "helpers.h"

namespace codeconv_test {
namespace {

// Runs short byte strings through the converter and compares what comes out, call by call, with
// text written in two tables, one for receiving and one for sending. A case carries its own code
// and modes, and the parameterised tests turn each into a test with its own name. The tests after
// them cover what the tables do not: the newline modes under each code, a reset in mid-character,
// a hand-out with nothing waiting, and null arguments.
struct TraceCase {
  const char* name;
  DWORD code;
  Modes modes;
  // Hex digits; the spaces only group the bytes into sequences and pairs.
  const char* inHex;
  // One entry for each input byte, in order. An entry such as "0a:1=" is a call that returned TRUE
  // with nothing to hand out, as when the LF mode drops the byte and the count goes from 1 to 0.
  const char* trace;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TraceCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

// Receiving.
// clang-format off: one case a row
const TraceCase kDecodeCases[] = {
    {"NewJisKanjiAndBothSequencesSwallowed",
     kCodeNewJis,
     {},
     "1b2442 3021 1b2842",
     "1b:0 24:0 42:0 30:0 21:1=889f 1b:0 28:0 42:0"},
    {"OldJisKanjiIn",
     kCodeOldJis,
     {},
     "1b2440 3021 1b284a 41",
     "1b:0 24:0 40:0 30:0 21:1=889f 1b:0 28:0 4a:0 41:1=41"},
    {"NecJisKanjiInOut",
     kCodeNecJis,
     {},
     "1b4b 3021 1b48 41",
     "1b:0 4b:0 30:0 21:1=889f 1b:0 48:0 41:1=41"},
    {"AutoFollowsJisSequences",
     kCodeAuto,
     {},
     "1b2442 3021 1b2848 41",
     "1b:0 24:0 42:0 30:0 21:1=889f 1b:0 28:0 48:0 41:1=41"},
    {"AutoPassesShiftJis", kCodeAuto, {}, "889f b1", "88:1=88 9f:1=9f b1:1=b1"},
    {"ShiftJisPassesEscapeSequences",
     kCodeShiftJis,
     {},
     "1b2442 3021",
     "1b:1=1b 24:1=24 42:1=42 30:1=30 21:1=21"},
    {"CodeAboveFivePassesEverything", 6, {}, "1b 0e 8e", "1b:1=1b 0e:1=0e 8e:1=8e"},
    {"ShiftOutKana", kCodeNewJis, {}, "0e 31 0f", "0e:0 31:1=b1 0f:0"},
    {"ShiftOutIgnoredByAuto", kCodeAuto, {}, "0e 31 0f", "0e:1=0e 31:1=31 0f:1=0f"},
    // Shifted out, control bytes keep their meaning: a line end stays a
    // line end instead of becoming the Shift-JIS pair 8d 8a.
    {"ShiftOutKeepsLineEnd",
     kCodeOldJis,
     {},
     "0e 31 0d 0a 32 0f",
     "0e:0 31:1=b1 0d:1=0d 0a:1=0a 32:1=b2 0f:0"},
    {"ShiftOutKeepsEscape",
     kCodeNewJis,
     {},
     "0e 1b2442 3021",
     "0e:0 1b:0 24:0 42:0 30:0 21:1=889f"},
    {"ShiftOutYieldsToKanjiPairs",
     kCodeNewJis,
     {},
     "0e 31 1b2442 3021 1b2842 32 0f",
     "0e:0 31:1=b1 1b:0 24:0 42:0 30:0 21:1=889f 1b:0 28:0 42:0 32:1=b2 0f:0"},
    {"ShiftOutKeepsSpace", kCodeNewJis, {}, "0e 20 5f 0f", "0e:0 20:1=20 5f:1=df 0f:0"},
    {"EightBitKanaPassInJis", kCodeNewJis, {}, "b1 df", "b1:1=b1 df:1=df"},
    {"UnknownEscapePasses", kCodeNewJis, {}, "1b 41", "1b:0 41:1=1b41"},
    {"CsiPassesForTheEscapeDecoder", kCodeAuto, {}, "1b5b 32 4a", "1b:0 5b:1=1b5b 32:1=32 4a:1=4a"},
    {"UnknownThirdBytePasses",
     kCodeNewJis,
     {},
     "1b2849 1b2441",
     "1b:0 28:0 49:1=1b2849 1b:0 24:0 41:1=1b2441"},
    {"EscapeEscapePasses", kCodeNewJis, {}, "1b 1b", "1b:0 1b:1=1b1b"},
    {"KanjiModeHoldsControlThenDropsIt",
     kCodeNewJis,
     {},
     "1b2442 0d 0a",
     "1b:0 24:0 42:0 0d:0 0a:1=0a"},
    {"KanjiModeHeldByteThenEscapeComesAlone",
     kCodeNewJis,
     {},
     "1b2442 30 1b",
     "1b:0 24:0 42:0 30:0 1b:1=1b"},
    {"KanjiModeSurvivesUnknownEscape",
     kCodeNewJis,
     {},
     "1b2442 1b41 3021",
     "1b:0 24:0 42:0 1b:0 41:1=1b41 30:0 21:1=889f"},
    {"KanjiModeRowsAboveFiveE", kCodeNewJis, {}, "1b2442 7426", "1b:0 24:0 42:0 74:0 26:1=eaa4"},
    {"SoSiSwallowedMidEscape",
     kCodeNewJis,
     {},
     "1b 0e 24 42 0f 3021",
     "1b:0 0e:0 24:0 42:0 0f:0 30:0 21:1=889f"},
    {"EucKana", kCodeEuc, {}, "8eb1", "8e:0 b1:1=b1"},
    {"EucKanji", kCodeEuc, {}, "b0a1", "b0:0 a1:1=889f"},
    {"EucHeldLeadDroppedBeforeAscii", kCodeEuc, {}, "b0 41", "b0:0 41:1=41"},
    {"EucLastKanji", kCodeEuc, {}, "f4a6", "f4:0 a6:1=eaa4"},
    {"CrModeCrLf", kCodeShiftJis, {kNewlineAsCrLf, kNewlineKeep}, "0d", "0d:1=0d0a"},
    {"LfModeDropStillReportsOutput", kCodeShiftJis, {kNewlineKeep, kNewlineDrop}, "0a", "0a:1="},
    {"EucCrAfterHeldLead", kCodeEuc, {kNewlineAsLf, kNewlineKeep}, "b0 0d", "b0:0 0d:1=0a"},
    {"CrModeOnEscapeEndingInCr",
     kCodeNewJis,
     {kNewlineAsCrLf, kNewlineKeep},
     "1b 0d",
     "1b:0 0d:1=1b0d0a"},
};
// clang-format on

// Sending.
// clang-format off: one case a row
const TraceCase kEncodeCases[] = {
    {"OldJisPairThenAscii", kCodeOldJis, {}, "889f 41", "88:0 9f:1=1b24403021 41:1=1b284a41"},
    {"NewJisPairThenAscii", kCodeNewJis, {}, "889f 41", "88:0 9f:1=1b24423021 41:1=1b284a41"},
    {"NecJisPairThenAscii", kCodeNecJis, {}, "889f 41", "88:0 9f:1=1b4b3021 41:1=1b4841"},
    {"JisKanjiModeKeptBetweenPairs",
     kCodeNewJis,
     {},
     "889f 889f",
     "88:0 9f:1=1b24423021 88:0 9f:1=3021"},
    // Half-width kana go out as their 8-bit byte, without SO and SI.
    {"JisKanaEightBit",
     kCodeNewJis,
     {},
     "b1 889f df",
     "b1:1=b1 88:0 9f:1=1b24423021 df:1=1b284adf"},
    {"JisCrLeavesKanjiMode",
     kCodeOldJis,
     {kNewlineAsCrLf, kNewlineKeep},
     "889f 0d",
     "88:0 9f:1=1b24403021 0d:1=1b284a0d0a"},
    {"JisLastRow", kCodeNewJis, {}, "eaa4", "ea:0 a4:1=1b24427426"},
    {"EucKana", kCodeEuc, {}, "b1", "b1:1=8eb1"},
    {"EucKanji", kCodeEuc, {}, "889f 41", "88:0 9f:1=b0a1 41:1=41"},
    {"EucLastKanji", kCodeEuc, {}, "eaa4", "ea:0 a4:1=f4a6"},
    {"AutoPasses", kCodeAuto, {}, "889f b1", "88:1=88 9f:1=9f b1:1=b1"},
    {"ShiftJisPasses", kCodeShiftJis, {}, "889f", "88:1=88 9f:1=9f"},
    {"LfModeCr", kCodeShiftJis, {kNewlineKeep, kNewlineAsCr}, "0a", "0a:1=0d"},
    {"LfModeDrop", kCodeEuc, {kNewlineKeep, kNewlineDrop}, "0a 41", "0a:1= 41:1=41"},
};
// clang-format on

class DecodeTrace : public testing::TestWithParam<TraceCase> {};
TEST_P(DecodeTrace, Transcript) {
  const TraceCase& c = GetParam();
  // The pair 30 21 is expected as 88 9f by the arithmetic of jisToShiftJis: the lead is ((0x30 +
  // 1) >> 1) + 0x70 = 0x88 and, the row being even, the trail is 0x21 + 0x7E = 0x9F.
  EXPECT_EQ(decodeTrace(c.code, fromHex(c.inHex), c.modes), c.trace);
}
// The case name becomes part of the test name, so it must be unique within its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(CodeconvCases, DecodeTrace, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, because a TEST_P runs with the parameters of every instantiation of its
// suite: sharing DecodeTrace would send these cases through the decoder too. It also lets both
// tables have a case called EucKana.
class EncodeTrace : public testing::TestWithParam<TraceCase> {};
TEST_P(EncodeTrace, Transcript) {
  const TraceCase& c = GetParam();
  // In new JIS, 88 is held behind ESC $ B and the call returns FALSE. Then 9f completes the pair:
  // the row is (0x88 - 0x70) << 1 = 0x30 and the cell 0x9F - 0x7E = 0x21, so 1b 24 42 30 21 is
  // handed out in one go. The 41 that follows leaves kanji mode and comes out behind ESC ( J.
  EXPECT_EQ(encodeTrace(c.code, fromHex(c.inHex), c.modes), c.trace);
}
INSTANTIATE_TEST_SUITE_P(CodeconvCases, EncodeTrace, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every CR and LF mode, in both directions, on "a CR b LF c".
TEST(CodeconvNewlineModes, EveryModeBothDirections) {
  // Both strings are the whole expected output, and they serve for decoding and encoding under
  // every code, since the input is plain ASCII.
  struct Row {
    DWORD mode;
    const char* crOut;  // the input's CR with only the CR mode set
    const char* lfOut;  // the input's LF with only the LF mode set
  };
  const Row rows[] = {
      {kNewlineDrop, "61 62 0a 63", "61 0d 62 63"},
      {kNewlineAsCr, "61 0d 62 0a 63", "61 0d 62 0d 63"},
      {kNewlineAsLf, "61 0a 62 0a 63", "61 0d 62 0a 63"},
      {kNewlineAsCrLf, "61 0d0a 62 0a 63", "61 0d 62 0d0a 63"},
      {kNewlineKeep, "61 0d 62 0a 63", "61 0d 62 0a 63"},
  };
  // A letter stands on each side of the CR and the LF, so a dropped or doubled byte shows which of
  // the two was touched.
  const std::string in = fromHex("61 0d 62 0a 63");
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    // The other mode stays at kNewlineKeep, so a CR handled by the LF mode, or the reverse, gives
    // a wrong string.
    const Modes crOnly{row.mode, kNewlineKeep};
    const Modes lfOnly{kNewlineKeep, row.mode};
    for (DWORD code = 0; code < kCodeCount; ++code) {
      SCOPED_TRACE("code " + std::to_string(code));
      // The expected text goes through fromHex and toHex so that both sides are spaced alike.
      EXPECT_EQ(toHex(decodeAll(code, in, crOnly)), toHex(fromHex(row.crOut)));
      EXPECT_EQ(toHex(decodeAll(code, in, lfOnly)), toHex(fromHex(row.lfOut)));
      EXPECT_EQ(toHex(encodeAll(code, in, crOnly)), toHex(fromHex(row.crOut)));
      EXPECT_EQ(toHex(encodeAll(code, in, lfOnly)), toHex(fromHex(row.lfOut)));
    }
  }
}

// Leaves both directions in mid-character, then checks that a second SetDBCSCode clears them.
// Decoding and encoding keep separate buffers and shift states in the one record, so each needs
// its own check.
TEST(CodeconvSetDBCSCode, MidKanjiSequenceStartsOverInSingleByteMode) {
  CodeConvState state;
  // The record is uninitialised up to here; SetDBCSCode zeroes it before it stores the settings.
  SetDBCSCode(&state, kCodeNewJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  for (char c : fromHex("1b2442 30")) DecodeChar(static_cast<BYTE>(c), &state);
  // FALSE although the buffer already has four bytes, ESC $ B and the lead 88: they wait for the
  // trail byte.
  EXPECT_EQ(EncodeChar(0x88, &state), FALSE);
  SetDBCSCode(&state, kCodeNewJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  BYTE b = 0;
  ASSERT_EQ(DecodeChar(0x30, &state), TRUE);
  ASSERT_EQ(DecodeCharBack(&b, &state), TRUE);
  EXPECT_EQ(b, 0x30);
  // Exactly one byte may come out, with nothing left over from the 30 held before the reset.
  EXPECT_EQ(DecodeCharBack(&b, &state), FALSE);
  // Had the held lead survived, 41 would be taken as its trail byte and 1b 24 42 2f 22 would come
  // out.
  ASSERT_EQ(EncodeChar(0x41, &state), TRUE);
  ASSERT_EQ(EncodeCharBack(&b, &state), TRUE);
  EXPECT_EQ(b, 0x41);
  EXPECT_EQ(EncodeCharBack(&b, &state), FALSE);
}

TEST(CodeconvHandOut, NothingWaitingAfterAHeldByte) {
  CodeConvState state;
  SetDBCSCode(&state, kCodeEuc, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  BYTE b = 0;
  // Nothing has been converted yet, so the count of waiting bytes is zero in both directions.
  EXPECT_EQ(DecodeCharBack(&b, &state), FALSE);
  EXPECT_EQ(EncodeCharBack(&b, &state), FALSE);
  EXPECT_EQ(DecodeChar(0xB0, &state), FALSE);
  // In EUC a nonzero encCount is itself the mark of a held lead, so a caller must not take bytes
  // out after FALSE, and must take them all after TRUE before it sends the next byte.
  EXPECT_EQ(EncodeChar(0x88, &state), FALSE);
}

TEST(CodeconvArguments, NullRecordOrPointerIsRefused) {
  CodeConvState state;
  SetDBCSCode(&state, kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  EXPECT_EQ(DecodeChar(0x41, nullptr), FALSE);
  EXPECT_EQ(EncodeChar(0x41, nullptr), FALSE);
  ASSERT_EQ(DecodeChar(0x41, &state), TRUE);
  // A refused call must not use up the waiting byte: the same 41 is still handed out below, once a
  // valid pointer is given.
  EXPECT_EQ(DecodeCharBack(nullptr, &state), FALSE);
  BYTE b = 0;
  EXPECT_EQ(DecodeCharBack(&b, nullptr), FALSE);
  EXPECT_EQ(DecodeCharBack(&b, &state), TRUE);
  EXPECT_EQ(b, 0x41);
}

}  // namespace
}  // namespace codeconv_test
