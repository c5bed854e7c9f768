// DecodeStringESC against CheckESC and GetStringESC: for every terminal
// type and streams of text, sequences and broken sequences, the same events
// in the same order (shown bytes, commands) and the same record after every
// piece of input, however the input is cut and however little room the
// output has.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "recorder.h"

namespace esctest {
namespace {

// One line per command, text runs joined into one line each.
class Events {
 public:
  // Called with one byte or a whole run, it gives the same line: "ab" in one call or in two
  // becomes "show 61 62 ". A zero count returns before a line is opened, as an empty "show " line
  // would be a difference the other path does not have.
  void text(const BYTE* bytes, int count) {
    if (count == 0) return;
    if (lines.empty() || lines.back().rfind("show ", 0) != 0) lines.push_back("show ");
    for (int i = 0; i < count; ++i) {
      // Two hex digits, the space and the terminator fill these four bytes exactly.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
      lines.back() += hex;
    }
  }
  // A command line also ends the current text run, so bytes shown after it start a new "show "
  // line and their order against commands stays visible.
  void command(UINT id, DWORD param) {
    char line[48];
    std::snprintf(line, sizeof line, "command %03X %08lX", id, static_cast<unsigned long>(param));
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

// Where eventProcedure delivers WM_COMMAND; set only while oneByteAtATime runs. Inside inRuns it
// is null, so a command sent to the window there would not be recorded: that path must report its
// commands through EscapeRun.
thread_local Events* sending = nullptr;

LRESULT CALLBACK eventProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && sending != nullptr) {
    sending->command(static_cast<UINT>(wParam), static_cast<DWORD>(lParam));
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND eventWindow() {
  // The static initialiser registers the class and creates the message-only window once, however
  // many bytes are fed.
  static HWND window = [] {
    WNDCLASS wc = {};
    wc.lpfnWndProc = eventProcedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "EscapeStringEvents";
    RegisterClass(&wc);
    return CreateWindowEx(0, "EscapeStringEvents", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandle(nullptr), nullptr);
  }();
  return window;
}

// The reference path: commands arrive through the window during CheckESC, and a nonzero result
// means there are bytes to fetch.
void oneByteAtATime(EscapeState& state, std::string_view bytes, Events& events) {
  sending = &events;
  for (char c : bytes) {
    if (CheckESC(&state, static_cast<BYTE>(c), eventWindow()) == 0) continue;
    BYTE d;
    // The count is read before the first fetch, so the loop ends even if GetStringESC kept
    // returning nonzero.
    for (int k = state.count; k > 0 && GetStringESC(&state, &d) != 0; --k) events.text(&d, 1);
  }
  sending = nullptr;
}

// Feeds the input until nothing is left, as one call may take just a part of it. Events are logged
// as run text, then commands, then bytes still queued in the record; another order would not match
// the reference.
void inRuns(EscapeState& state, std::string_view bytes, int room, Events& events) {
  std::vector<BYTE> out(static_cast<size_t>(room));
  const auto* in = reinterpret_cast<const BYTE*>(bytes.data());
  int left = static_cast<int>(bytes.size());
  while (left > 0) {
    EscapeRun run;
    const int taken = DecodeStringESC(&state, in, left, out.data(), room, &run);
    ASSERT_EQ(taken, run.taken);
    // Without progress the loop would not end. A failed ASSERT leaves this function only, and the
    // caller goes on to compare the records.
    ASSERT_GT(taken, 0);
    ASSERT_LE(run.shown, room);
    events.text(out.data(), run.shown);
    for (int i = 0; i < run.commandCount; ++i) {
      events.command(run.commands[i].id, run.commands[i].param);
    }
    BYTE d;
    for (int k = state.count; k > 0 && GetStringESC(&state, &d) != 0; --k) events.text(&d, 1);
    in += taken;
    left -= taken;
  }
}

// Dumps every byte of the record, unused buffer space included, so both paths must leave identical
// bytes behind and not just equivalent states.
std::string record(const EscapeState& s) {
  std::string hex;
  for (size_t i = 0; i < sizeof s; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", reinterpret_cast<const BYTE*>(&s)[i]);
    hex += two;
  }
  return hex;
}

struct Stream {
  const char* name;
  std::string bytes;
};

std::vector<Stream> streams() {
  // "abc" is appended as a separate string because a, b and c are hex digits and would be read as
  // part of the \x0f escape before them.
  std::vector<Stream> out = {
      {"text", "total 48\r\ndrwxr-xr-x  2 user staff\r\n\x93\xfa\x96\x7b\x8c\xea\x07\b\t"},
      {"sgr host", esc("^[31;42mtotal^[m ^[7mLoad^[m^[1;20r^[20;1H\r\n^[r^[12;40H^[K^[2J")},
      {"modes and status", esc("^[?1h^[?1l^[?25;1h^[>5h^[>5l^[6n^[0n^[4@^[2P^[3L^[M^[X")},
      {"short sequences", esc("^*^7^8^D^E^M^=^>^c^[ ^[R")},
      {"line drawing", esc("^(0lqqk\x0e"
                           "x\x0fmj\x82\x71^(B^)0\x0eq\x0f") +
                           "abc"},
      {"broken", esc("^[12\r^[^[3;^[?x^(\x01^[>6h^[>5x^[99999999999999999999999999999999999m")},
  };
  static const char kInteresting[] =
      "\x1b\x1b\x1b[[[[0123456789;;;?>5 RmHrJhlABCDPLMXKn@*78DEM=c\r()\x0e\x0fqx\x82 ab";
  // The fixed seed gives the same noise in every run, so a failure can be repeated. About one byte
  // in eight is arbitrary; the rest come from the list, without its terminator.
  std::mt19937 random(11);
  std::string noise;
  for (int i = 0; i < 4000; ++i) {
    noise += random() % 8 == 0 ? static_cast<char>(random() % 256)
                               : kInteresting[random() % (sizeof kInteresting - 1)];
  }
  out.push_back({"random", noise});
  return out;
}

TEST(EscapeString, SameEventsAndRecordAsOneByteAtATime) {
  // Piece 1 cuts inside every sequence, and 100000 is longer than any stream, so it passes each
  // one whole. The rooms start at the smallest size DecodeStringESC accepts.
  const size_t pieces[] = {1, 5, 64, 100000};
  const int rooms[] = {ESCAPE_BUFFER_SIZE, ESCAPE_BUFFER_SIZE + 1, 100, 512};
  for (const Stream& stream : streams()) {
    for (int type = 0; type < ESCAPE_TYPE_COUNT; ++type) {
      for (size_t piece : pieces) {
        for (int room : rooms) {
          SCOPED_TRACE(std::string(stream.name) + " type " + std::to_string(type) + " piece " +
                       std::to_string(piece) + " room " + std::to_string(room));
          EscapeState one{};
          EscapeState run{};
          InitESC(&one, type);
          InitESC(&run, type);
          Events expected;
          Events got;
          for (size_t at = 0; at < stream.bytes.size(); at += piece) {
            const std::string_view part = std::string_view(stream.bytes).substr(at, piece);
            oneByteAtATime(one, part, expected);
            inRuns(run, part, room, got);
            // Compared after each piece, so the trace gives the place where the two decoders first
            // part; ASSERT stops there because later events would only repeat the difference.
            ASSERT_EQ(record(run), record(one)) << "after " << at + part.size() << " bytes";
          }
          EXPECT_EQ(joinLines(got.lines), joinLines(expected.lines));
        }
      }
    }
  }
}

TEST(EscapeString, TooLittleRoomOrNoRecordTakesNothing) {
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  const BYTE in[] = {'a', 'b'};
  BYTE out[ESCAPE_BUFFER_SIZE];
  EscapeRun run;
  EXPECT_EQ(DecodeStringESC(&state, in, 2, out, ESCAPE_BUFFER_SIZE - 1, &run), 0);
  // The run was not initialised by the test, so even a refused call has to write its shown count.
  EXPECT_EQ(run.shown, 0);
  EXPECT_EQ(DecodeStringESC(nullptr, in, 2, out, ESCAPE_BUFFER_SIZE, &run), 0);
  EXPECT_EQ(DecodeStringESC(&state, nullptr, 2, out, ESCAPE_BUFFER_SIZE, &run), 0);
  EXPECT_EQ(DecodeStringESC(&state, in, 2, nullptr, ESCAPE_BUFFER_SIZE, &run), 0);
  EXPECT_EQ(DecodeStringESC(&state, in, 2, out, ESCAPE_BUFFER_SIZE, nullptr), 0);
  // A byte needs a whole sequence's room.
  EXPECT_EQ(DecodeStringESC(&state, in, 2, out, ESCAPE_BUFFER_SIZE, &run), 1);
  EXPECT_EQ(run.shown, 1);
}

TEST(EscapeString, StopsAfterTheCommandsOfASequence) {
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_ANSI);
  // "ab" is 2 bytes and the sequence 6, so 8 are taken and "cd" is left for the next call.
  // Parameters 3;5 become zero-based row 2 in the high word and column 4 in the low word.
  const std::string in = esc("ab^[3;5Hcd");
  BYTE out[64];
  EscapeRun run;
  EXPECT_EQ(DecodeStringESC(&state, reinterpret_cast<const BYTE*>(in.data()),
                            static_cast<int>(in.size()), out, sizeof out, &run),
            8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(run.shown)), "ab");
  ASSERT_EQ(run.commandCount, 1);
  EXPECT_EQ(run.commands[0].id, ESC_CURSOR_POSITION);
  EXPECT_EQ(run.commands[0].param, (2u << 16) | 4u);
}

}  // namespace
}  // namespace esctest
