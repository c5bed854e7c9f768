// Transcripts of the decoder: bytes in ('^' is ESC), the window's commands
// and the displayed bytes out, per terminal type.  Every case also runs
// split at every byte, with the state record copied to a fresh one at the
// split (the library keeps no state of its own), and under type "none",
// where every input is displayed as received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"

namespace esctest {
namespace {

// One bit per terminal type, so that a case can name several types in one mask; the tests select
// with 1u << type.
constexpr unsigned kNone = 1u << ESCAPE_TYPE_NONE;
constexpr unsigned kPc98 = 1u << ESCAPE_TYPE_PC98;
constexpr unsigned kAnsi = 1u << ESCAPE_TYPE_ANSI;
constexpr unsigned kVt100 = 1u << ESCAPE_TYPE_VT100;
// Type "none" is left out because it decodes nothing; TypeNoneDisplaysEveryInputAsReceived runs
// every case on it instead.
constexpr unsigned kDecoding = kPc98 | kAnsi | kVt100;
// Under these two types SGR colours carry over: after ^[32m, ^[1m still gives fg=6, while the PC98
// rows expect fg=1 again. The two part ways over character sets: ESC ( B is taken under VT100 and
// displayed under ANSI, so those rows name a single type.
constexpr unsigned kLinuxHosts = kAnsi | kVt100;  // the types Linux hosts are answered with

// A row is written as an aggregate in the order of these members, so a new member belongs at the
// end with a default, or every row has to change.
struct Case {
  const char* name;
  std::string input;  // '^' is ESC
  // A type left out of the mask is not checked by the row, and that says nothing about how it
  // behaves. Where types differ, a row for each is needed: ^[31;44m has one for PC98 (bg=3 fg=0)
  // and one for the Linux types (bg=3 fg=4).
  unsigned types;     // the types the expectation holds for
  // Expected events in order. Neighbouring displayed bytes share one "show" line, and a command
  // splits them: a^[2Jb gives three lines. One sequence can give two commands, as ^[7m does with
  // SET_ATTRIBUTES and then REVERSE_VIDEO. An empty list means the input is consumed with no event
  // at all, as for ^[1J.
  std::vector<std::string> lines;
  // Appears in the failure trace and plays no part in the comparison. It has to be a string, empty
  // if there is nothing to say, because EachCaseOnItsTypes reads its first character without a
  // null check.
  const char* differs = "";  // where a VT100 or xterm does otherwise
};

// Makes the long parameters that probe the decoder's limits. ESC, [, 36 zeros and m are 39 bytes
// and still a valid SGR; with 37 digits the final byte is the 40th, and the whole sequence is
// displayed instead. Leading zeros fill the space without changing the value, so length and number
// can be tested apart.
std::string digits(int n, char d) { return std::string(static_cast<size_t>(n), d); }

// clang-format off
const std::vector<Case>& cases() {
  // Positions and regions are sent zero-based, counts as given: ^[5;10H is row=4 col=9, but ^[5A
  // is CURSOR_UP 5. Numbers stop at 65535, so a huge row becomes 65534 after the subtraction. That
  // keeps a huge bottom margin (65534) apart from one not given (65535). In the SGR rows a
  // background uses the same colour index as its foreground: 34 gives fg=3 and 44 gives bg=3.
  // Adjacent literals such as "\x0e" "b" are split because b would otherwise extend the hex
  // escape.
  static const std::vector<Case> table = {
    // ---- bytes outside sequences
    {"text", "abc\r\n", kDecoding, {"show \"abc\\x0D\\x0A\""}},
    {"shift_jis_text", "\x82\xa0\x88\x9f", kDecoding, {"show \"\\x82\\xA0\\x88\\x9F\""}},
    {"type_none_shows_esc", "^[2J^7", kNone, {"show \"^[2J^7\""}},
    {"text_around_sequence", "a^[2Jb", kDecoding, {"show \"a\"", "CLEAR_SCREEN", "show \"b\""}},

    // ---- ESC and one byte
    {"esc_star", "^*", kDecoding, {"CLEAR_SCREEN"}, "no such sequence on a VT100"},
    {"esc_7", "^7", kDecoding, {"SAVE_CURSOR"}},
    {"esc_8", "^8", kDecoding, {"RESTORE_CURSOR"}},
    {"esc_D", "^D", kDecoding, {"INDEX"}},
    {"esc_E", "^E", kDecoding, {"NEXT_LINE"}},
    {"esc_M", "^M", kDecoding, {"REVERSE_INDEX"}},
    {"keypad_modes_dropped", "^=^>x", kDecoding, {"show \"x\""}, "keypad modes are not kept"},
    {"esc_c_shown", "^c", kDecoding, {"show \"^c\""}, "a VT100 resets (RIS)"},
    {"esc_paren_shown", "^(B^)0", kPc98 | kAnsi, {"show \"^(B^)0\""},
     "character set designation is displayed"},
    {"esc_esc_no_restart", "^^[2J", kDecoding, {"show \"^^[2J\""},
     "a second ESC does not start a new sequence"},
    {"esc_at_end_waits", "x^", kDecoding, {"show \"x\""}},

    // ---- SGR: every sequence starts from the default colours
    {"sgr_empty", "^[m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=1"}},
    {"sgr_red", "^[31m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=4"}},
    {"sgr_colour_map", "^[30m^[32m^[33m^[34m^[35m^[36m^[37m", kDecoding,
     {"SET_ATTRIBUTES bg=0 fg=2", "SET_ATTRIBUTES bg=0 fg=6", "SET_ATTRIBUTES bg=0 fg=8",
      "SET_ATTRIBUTES bg=0 fg=3", "SET_ATTRIBUTES bg=0 fg=5", "SET_ATTRIBUTES bg=0 fg=7",
      "SET_ATTRIBUTES bg=0 fg=9"}},
    {"sgr_pc98_colours", "^[17m^[23m", kPc98,
     {"SET_ATTRIBUTES bg=0 fg=4", "SET_ATTRIBUTES bg=0 fg=9"}, "16-23 are foreground colours"},
    {"sgr_background_is_reverse_colour", "^[31;44m", kPc98, {"SET_ATTRIBUTES bg=3 fg=0"},
     "40-47 put the old background into the foreground; 44 overrides 31"},
    {"sgr_background_then_foreground", "^[47;30m", kDecoding, {"SET_ATTRIBUTES bg=9 fg=2"}},
    {"sgr_bold_resets", "^[32m^[1m", kPc98,
     {"SET_ATTRIBUTES bg=0 fg=6", "SET_ATTRIBUTES bg=0 fg=1"},
     "every SGR starts from the defaults: a VT100 keeps green under bold"},
    {"sgr_zero_in_list", "^[31;0m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=1"}},
    {"sgr_reverse", "^[7m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=1", "REVERSE_VIDEO"}},
    {"sgr_reverse_with_colour", "^[7;33m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=8", "REVERSE_VIDEO"}},
    {"sgr_ignored_params", "^[1;2;3;4;5;6;8;9m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=1"},
     "bold, underline, blink and the like are not shown"},
    {"sgr_unknown_shown", "^[12m", kPc98, {"show \"^[12m\""},
     "an unknown parameter rejects the whole sequence"},
    {"sgr_39_shown", "^[39m^[49m", kPc98, {"show \"^[39m^[49m\""}, "default colour 39/49 unknown"},
    {"sgr_256_colour_shown", "^[38;5;1m", kPc98, {"show \"^[38;5;1m\""}},
    {"sgr_private_shown", "^[?7m", kDecoding, {"show \"^[?7m\""}},

    // ---- SGR for Linux hosts: colours and reverse last until 0
    {"sgr_background_only", "^[31;44m", kLinuxHosts, {"SET_ATTRIBUTES bg=3 fg=4"}},
    // Regression: black on white, the status lines of mc, became white on white.
    {"sgr_black_on_white_readable", "^[30;47m^[m^[30m^[47m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=9 fg=2", "SET_ATTRIBUTES bg=0 fg=1", "SET_ATTRIBUTES bg=0 fg=2",
      "SET_ATTRIBUTES bg=9 fg=2"}},
    {"sgr_colours_last", "^[32m^[1m^[44m^[0m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=0 fg=6", "SET_ATTRIBUTES bg=0 fg=6", "SET_ATTRIBUTES bg=3 fg=6",
      "SET_ATTRIBUTES bg=0 fg=1"}},
    {"sgr_default_colours", "^[31;44m^[39m^[49m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=3 fg=4", "SET_ATTRIBUTES bg=3 fg=1", "SET_ATTRIBUTES bg=0 fg=1"}},
    {"sgr_bright_colours", "^[91;104m^[97;100m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=3 fg=4", "SET_ATTRIBUTES bg=2 fg=9"}, "no bright colours of their own"},
    {"sgr_extended_colours_taken", "^[31m^[38;5;200m^[48;2;1;2;3;1m^[38m^[48;7m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=0 fg=4", "SET_ATTRIBUTES bg=0 fg=4", "SET_ATTRIBUTES bg=0 fg=4",
      "SET_ATTRIBUTES bg=0 fg=4", "SET_ATTRIBUTES bg=0 fg=4"},
     "the colours of 38 and 48 are not shown"},
    {"sgr_after_extended_colour", "^[38;5;1;32;48;2;9;9;9;45m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=5 fg=6"}},
    {"sgr_reverse_lasts", "^[7m^[31m^[27m^[7;0m^[7;27m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=0 fg=1", "REVERSE_VIDEO", "SET_ATTRIBUTES bg=0 fg=4", "REVERSE_VIDEO",
      "SET_ATTRIBUTES bg=0 fg=4", "SET_ATTRIBUTES bg=0 fg=1", "SET_ATTRIBUTES bg=0 fg=1"}},
    {"sgr_attribute_ends_taken", "^[12;17;22;23;24;25;28;29m", kLinuxHosts,
     {"SET_ATTRIBUTES bg=0 fg=1"}, "fonts and the ends of attributes are not shown"},
    {"sgr_linux_unknown_shown", "^[31m^[50m^[38;5;x", kLinuxHosts,
     {"SET_ATTRIBUTES bg=0 fg=4", "show \"^[50m^[38;5;x\""}},
    {"sgr_ls_orphan_link", "^[40;31;01m", kDecoding, {"SET_ATTRIBUTES bg=2 fg=4"}},
    {"sgr_leading_zeros", "^[" + digits(34, '0') + "31m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=4"}},
    // 65566 kept in 16 bits would read as 30 (black) and be accepted.
    {"sgr_digits_saturate_not_wrap", "^[" + digits(31, '0') + "65566m", kDecoding,
     {"show \"^[" + digits(31, '0') + "65566m\""}},

    // ---- cursor position
    {"cup", "^[5;10H", kDecoding, {"CURSOR_POSITION row=4 col=9"}},
    {"cup_home", "^[H", kDecoding, {"CURSOR_POSITION row=0 col=0"}},
    {"cup_zeros", "^[0;0H", kDecoding, {"CURSOR_POSITION row=0 col=0"}},
    {"cup_row_only", "^[7H", kDecoding, {"CURSOR_POSITION row=6 col=0"}},
    {"cup_column_only", "^[;5H", kDecoding, {"CURSOR_POSITION row=0 col=4"}},
    {"cup_third_ignored", "^[1;2;3H", kDecoding, {"CURSOR_POSITION row=0 col=1"}},
    {"cup_fourth_shown", "^[1;2;3;4H", kDecoding, {"show \"^[1;2;3;4H\""}},
    {"cup_private_shown", "^[?5H", kDecoding, {"show \"^[?5H\""}},
    {"cup_saturates", "^[99999999;123456789012H", kDecoding,
     {"CURSOR_POSITION row=65534 col=65534"}},
    {"hvp_shown", "^[2;3f", kDecoding, {"show \"^[2;3f\""}, "HVP (f) is not known"},

    // ---- counts: a missing count is 1, a given 0 stays 0
    {"cuu", "^[5A", kDecoding, {"CURSOR_UP 5"}},
    {"cud", "^[B", kDecoding, {"CURSOR_DOWN 1"}},
    {"cuf", "^[12C", kDecoding, {"CURSOR_RIGHT 12"}},
    {"cub", "^[3D", kDecoding, {"CURSOR_LEFT 3"}},
    {"count_zero_passed", "^[0A", kDecoding, {"CURSOR_UP 0"}, "a VT100 moves 1 for 0"},
    {"count_first_only", "^[3;4B", kDecoding, {"CURSOR_DOWN 3"}},
    {"count_empty_first", "^[;4B", kDecoding, {"CURSOR_DOWN 1"}},
    {"count_private", "^[?2C", kDecoding, {"CURSOR_RIGHT 1"}},
    {"count_saturates", "^[" + digits(36, '9') + "A", kDecoding, {"CURSOR_UP 65535"}},
    {"ich", "^[@^[4@", kDecoding, {"INSERT_CHAR 1", "INSERT_CHAR 4"}},
    {"dch", "^[P^[2P", kDecoding, {"DELETE_CHAR 1", "DELETE_CHAR 2"}},
    {"il", "^[L^[3L", kDecoding, {"INSERT_LINE 1", "INSERT_LINE 3"}},
    {"dl", "^[M^[3M", kDecoding, {"DELETE_LINE 1", "DELETE_LINE 3"}},
    {"ech", "^[X^[9X", kDecoding, {"ERASE_CHAR 1", "ERASE_CHAR 9"}},
    {"el", "^[K^[0K^[1K^[2K^[7K", kDecoding,
     {"ERASE_IN_LINE 0", "ERASE_IN_LINE 0", "ERASE_IN_LINE 1", "ERASE_IN_LINE 2",
      "ERASE_IN_LINE 7"}},
    {"dsr", "^[6n^[n^[5n", kDecoding,
     {"DEVICE_STATUS 6", "DEVICE_STATUS 0", "DEVICE_STATUS 5"}},

    // ---- erase in display
    {"ed_below", "^[J^[0J", kDecoding, {"ERASE_BELOW", "ERASE_BELOW"}},
    {"ed_all", "^[2J", kDecoding, {"CLEAR_SCREEN"}},
    {"ed_above_dropped", "^[1J^[3J", kDecoding, {}, "erase above is consumed and not done"},
    {"ed_first_param_only", "^[2;1J", kDecoding, {"CLEAR_SCREEN"}},

    // ---- modes: every h and l
    {"modes", "^[?7h^[?1l^[4h^[20l", kDecoding,
     {"SET_MODE ?7", "RESET_MODE ?1", "SET_MODE 4", "RESET_MODE 20"}},
    {"mode_cursor_visibility_vt220", "^[?25l", kDecoding, {"RESET_MODE ?25"},
     "DECTCEM is a plain mode command here"},
    {"mode_alternate_screen", "^[?1049h^[?1049l^[?2004h", kDecoding,
     {"SET_MODE ?1049", "RESET_MODE ?1049", "SET_MODE ?2004"}},
    {"mode_cursor_keys_anywhere_in_list", "^[?25;1h^[?1;25l", kDecoding,
     {"SET_MODE ?1", "RESET_MODE ?1"}},
    {"mode_standard_1_not_private", "^[1h^[;1l", kDecoding, {"SET_MODE 1", "RESET_MODE 1"}},
    {"mode_none_given", "^[h^[?l", kDecoding, {"SET_MODE 0", "RESET_MODE ?0"}},
    {"mode_saturates", "^[?99999999h", kDecoding, {"SET_MODE ?65535"}},

    // ---- cursor visibility: ESC [ > 5 h/l, by terminal type
    {"cursor_pc98_h_hides", "^[>5h^[>5l", kPc98, {"CURSOR_HIDE", "CURSOR_SHOW"}},
    {"cursor_ansi_h_shows", "^[>5h^[>5l", kAnsi | kVt100, {"CURSOR_SHOW", "CURSOR_HIDE"}},
    {"cursor_other_number_shown", "^[>1h", kDecoding, {"show \"^[>1h\""}},
    {"cursor_other_final_shown", "^[>5x", kDecoding, {"show \"^[>5x\""}},
    {"cursor_long_shown", "^[>55h", kDecoding, {"show \"^[>55h\""}},
    {"cursor_after_params_shown", "^[1>5h", kDecoding, {"show \"^[1>5h\""}},

    // ---- scroll region
    {"region", "^[3;20r", kDecoding, {"SET_SCROLL_REGION top=2 bottom=19"}},
    {"region_one_row", "^[5;5r", kDecoding, {"SET_SCROLL_REGION top=4 bottom=4"}},
    {"region_reset", "^[r", kDecoding, {"RESET_SCROLL_REGION"}},
    {"region_zero_top_resets", "^[0;20r", kDecoding, {"RESET_SCROLL_REGION"}},
    {"region_empty_bottom_resets", "^[3;r", kDecoding, {"RESET_SCROLL_REGION"},
     "a VT100 takes the last row for an empty bottom"},
    {"region_zero_third_resets", "^[1;24;0r", kDecoding, {"RESET_SCROLL_REGION"}},
    {"region_fourth_shown", "^[1;2;3;4r", kDecoding, {"show \"^[1;2;3;4r\""}},
    // Regressions: no inverted region ever reaches the pane.
    {"region_top_only_reaches_last_row", "^[3r", kDecoding, {"SET_SCROLL_REGION top=2 bottom=65535"}},
    {"region_from_row_1_only", "^[1r", kDecoding, {"SET_SCROLL_REGION top=0 bottom=65535"}},
    {"region_inverted_ignored", "^[10;5rx", kDecoding, {"show \"x\""}},
    {"region_saturates", "^[5;99999999r", kDecoding, {"SET_SCROLL_REGION top=4 bottom=65534"}},

    // ---- character sets: taken under "vt100", the line-drawing set drawn with look-alikes
    {"shift_out_in_taken", "a\x0e" "b\x0f" "c", kVt100, {"show \"abc\""}},
    {"shift_out_in_shown", "a\x0e" "b\x0f" "c", kPc98 | kAnsi, {"show \"a\\x0Eb\\x0Fc\""}},
    {"designations_taken", "^(B^)0^(A^)1^(0^(Bx", kVt100, {"show \"x\""}},
    // Regression: top and mc under TERM=vt100 fell apart on SI and ESC ( B.
    {"vt100_attribute_reset", "^[m\x0fok", kVt100, {"SET_ATTRIBUTES bg=0 fg=1", "show \"ok\""}},
    {"box_in_g1", "^)0\x0elqqk\x0f\r\n\x0ex\x0f  \x0ex\x0f\r\n\x0emqqj\x0f", kVt100,
     {"show \"+--+\\x0D\\x0A|  |\\x0D\\x0A+--+\""}},
    {"box_in_g0", "^(0lqk^(Bq", kVt100, {"show \"+-+q\""}},
    {"line_drawing_set", "^(0_`abcdefghijklmnopqrstuvwxyz{|}~", kVt100,
     {"show \" +:    '#  +++++~---_++++|<>*!fo\""}},
    {"line_drawing_other_bytes", "^(0AZ09 ^", kVt100, {"show \"AZ09 \""}},
    {"line_drawing_keeps_shift_jis", "^(0\x82\xa0q\x82q\xb6q\x82\x0d" "q", kVt100,
     {"show \"\\x82\\xA0-\\x82q\\xB6-\\x82\\x0D-\""}},
    {"line_drawing_in_sequence_shown", "^(0^[5Zq", kVt100, {"show \"^[5Z-\""}},
    {"shift_in_returns_to_g0", "^(0^)B\x0eq\x0fq", kVt100, {"show \"q-\""}},
    {"designation_other_set_ascii", "^)0\x0eq^)Bq\x0f", kVt100, {"show \"-q\""}},
    {"designation_bad_byte_shown", "^( ^(\x01", kVt100, {"show \"^( ^(\\x01\""}},
    {"designation_digit_not_a_parameter", "^(0;5m", kVt100, {"show \";5+\""}},

    // ---- sequences ended without effect
    {"space_ends_silently", "^[1 qx", kDecoding, {"show \"qx\""}},
    {"position_report_dropped", "^[24;80Rx", kDecoding, {"show \"x\""}},

    // ---- released unrecognised, in order
    {"unknown_final_shown", "^[5Z", kDecoding, {"show \"^[5Z\""}},
    {"ansi_sys_save_shown", "^[s^[u", kDecoding, {"show \"^[s^[u\""}},
    {"control_inside_shown", "^[1\r\nA", kDecoding, {"show \"^[1\\x0D\\x0AA\""},
     "a VT100 acts on CR inside a sequence"},
    {"can_inside_shown", "^[1\x18", kDecoding, {"show \"^[1\\x18\""}, "CAN does not cancel"},
    {"shown_then_next_sequence", "^[5Z^[2J", kDecoding, {"show \"^[5Z\"", "CLEAR_SCREEN"}},
    // 40 bytes without a final byte are displayed together.
    {"overflow_40_bytes", "^[" + digits(38, '1') + "A", kDecoding,
     {"show \"^[" + digits(38, '1') + "A\""}},
    {"overflow_final_is_40th", "^[" + digits(37, '2') + "m", kDecoding,
     {"show \"^[" + digits(37, '2') + "m\""}},
    {"longest_accepted", "^[" + digits(36, '0') + "m", kDecoding, {"SET_ATTRIBUTES bg=0 fg=1"}},
  };
  // The table is built on the first call and then shared, so the tests get a const reference and
  // must not depend on changing a row.
  return table;
}
// clang-format on

std::vector<std::string> run(int type, const std::string& input) {
  // Recorder and record are new for each call, so colours, character sets or a half-read sequence
  // from one case cannot reach the next. That matters for rows such as x^, which end in the middle
  // of a sequence.
  Recorder recorder;
  EscapeState state{};
  InitESC(&state, type);
  recorder.feed(state, input);
  return recorder.take();
}

const char* typeName(int type) {
  // Indexed by the terminal type, so the names must stand in the numeric order of the ESCAPE_TYPE_
  // constants. A new type needs an entry here before the loops up to ESCAPE_TYPE_COUNT reach it,
  // or the index would run past the end.
  static const char* const names[] = {"none", "pc98", "ansi", "vt100"};
  return names[type];
}

// Feeds each input in one piece, as the plain check of the table;
// SplitAtEveryByteWithTheRecordCopied repeats the same expectations with cuts. If both fail for a
// row, start with this one, as its trace has no split to consider.
TEST(EscapeTranscript, EachCaseOnItsTypes) {
  for (const Case& c : cases()) {
    for (int type = 0; type < ESCAPE_TYPE_COUNT; ++type) {
      // A kDecoding row runs three times, a kVt100 row once.
      if ((c.types & (1u << type)) == 0) continue;
      SCOPED_TRACE(std::string(c.name) + " on " + typeName(type) +
                   (*c.differs ? std::string(" (differs: ") + c.differs + ")" : ""));
      // esc() puts the real ESC byte in place of each '^' before decoding. Both lists are joined
      // into one string, so a failure prints the two transcripts whole and an extra or lost line
      // shows up in its context. EXPECT lets the remaining rows run.
      EXPECT_EQ(joinLines(c.lines), joinLines(run(type, esc(c.input))));
    }
  }
}

TEST(EscapeTranscript, TypeNoneDisplaysEveryInputAsReceived) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    EscapeState state{};
    InitESC(&state, ESCAPE_TYPE_NONE);
    const std::string input = esc(c.input);
    recorder.feed(state, input);
    const std::vector<std::string> lines = recorder.take();
    // Compares raw bytes, because the recorded lines write control bytes in an escaped form such
    // as \x0D.
    EXPECT_EQ(input, recorder.shown());
    // rfind with position 0 looks at the start of the line only and returns 0 on a match. A
    // command line such as CLEAR_SCREEN gives npos and fails, which catches a command sent in
    // addition to the correct bytes.
    for (const std::string& line : lines) EXPECT_EQ(0u, line.rfind("show ", 0)) << line;
  }
}

// Shows that the record alone carries a sequence across calls, wherever the input is cut: inside a
// parameter, between ESC and its next byte, or between the two bytes of a Shift_JIS character.
TEST(EscapeTranscript, SplitAtEveryByteWithTheRecordCopied) {
  for (const Case& c : cases()) {
    for (int type = 0; type < ESCAPE_TYPE_COUNT; ++type) {
      if ((c.types & (1u << type)) == 0) continue;
      const std::string input = esc(c.input);
      // Both ends are included, so n bytes give n + 1 runs. At split 0 the copy is taken straight
      // after InitESC and decodes everything; at n the copy gets an empty view, which must add no
      // event.
      for (size_t split = 0; split <= input.size(); ++split) {
        SCOPED_TRACE(std::string(c.name) + " on " + typeName(type) + " split at " +
                     std::to_string(split));
        // One recorder serves both halves, so text cut by the split has to join again: abc\r\n cut
        // after "ab" is still expected as a single "show" line.
        Recorder recorder;
        EscapeState first{};
        InitESC(&first, type);
        recorder.feed(first, std::string_view(input).substr(0, split));
        EscapeState second;
        // The copy then replaces the whole pattern, as both records have the same size. The second
        // record also has its own address, so anything the decoder kept outside the record, or
        // looked up by its address, would be lost here and change the transcript.
        std::memset(&second, 0xA5, sizeof second);
        std::memcpy(&second, &first, sizeof first);
        recorder.feed(second, std::string_view(input).substr(split));
        // The expectation is the same as for the uncut input: a split may not add, drop or reorder
        // a line.
        EXPECT_EQ(joinLines(c.lines), joinLines(recorder.take()));
      }
    }
  }
}

}  // namespace
}  // namespace esctest
