// The decoder's numbers against libvterm's parser, on standard sequences
// where this decoder and a VT100 agree (counts and positions given and not
// 0, at most two parameters, no private marker): random sequences go
// through both, and what the window receives must be what libvterm read,
// limited to 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "recorder.h"

#ifdef QOR_HAVE_VTERM
#include <vterm.h>
#endif

namespace esctest {
namespace {

#ifdef QOR_HAVE_VTERM

// Filled by peerCsi during one parse. The counter shows whether the input gave exactly one
// sequence; the other fields keep the last one read.
struct PeerRead {
  int sequences = 0;
  char command = 0;
  long args[4] = {};
  int argcount = 0;
  bool plain = true;  // no leader, no intermediates
};

// The bound of 4 keeps writes inside args, while argcount keeps the full number. CSI_ARG strips
// the flag libvterm stores in the top bit of an argument. Returning 1 tells libvterm the sequence
// was handled.
int peerCsi(const char* leader, const long args[], int argcount, const char* intermed, char command,
            void* user) {
  auto* read = static_cast<PeerRead*>(user);
  ++read->sequences;
  read->command = command;
  read->argcount = argcount;
  for (int i = 0; i < argcount && i < 4; ++i) read->args[i] = CSI_ARG(args[i]);
  read->plain = (leader == nullptr || leader[0] == 0) && (intermed == nullptr || intermed[0] == 0);
  return 1;
}

// A new terminal for each call means no parser state passes from one sequence to the next. The
// callback table and the result are locals that libvterm only points to, so they must live until
// the write is done.
PeerRead peerParse(const std::string& bytes) {
  PeerRead read;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermParserCallbacks callbacks = {};
  callbacks.csi = peerCsi;
  vterm_parser_set_callbacks(vt, &callbacks, &read);
  vterm_input_write(vt, bytes.data(), bytes.size());
  vterm_free(vt);
  return read;
}

// 70000 becomes 65535; 300 stays 300.
long limited(long value) { return std::min(value, 65535L); }

// What the window must receive for the sequence libvterm read.
std::string expectedLine(const PeerRead& r) {
  // Finals that carry one count. Those not listed fall through to the two-parameter forms below,
  // where anything but 'H' is written as a scroll region.
  static const struct {
    char final;
    const char* name;
  } kCounts[] = {{'A', "CURSOR_UP"},     {'B', "CURSOR_DOWN"},  {'C', "CURSOR_RIGHT"},
                 {'D', "CURSOR_LEFT"},   {'@', "INSERT_CHAR"},  {'P', "DELETE_CHAR"},
                 {'L', "INSERT_LINE"},   {'M', "DELETE_LINE"},  {'X', "ERASE_CHAR"},
                 {'K', "ERASE_IN_LINE"}, {'n', "DEVICE_STATUS"}};
  for (const auto& row : kCounts) {
    if (row.final == r.command)
      return std::string(row.name) + " " + std::to_string(limited(r.args[0]));
  }
  // Sequences count from 1 and the window from 0. The limit comes before the subtraction, so 70000
  // gives 65534.
  const long first = limited(r.args[0]) - 1;
  const long second = limited(r.args[1]) - 1;
  if (r.command == 'H') {
    return "CURSOR_POSITION row=" + std::to_string(first) + " col=" + std::to_string(second);
  }
  return "SET_SCROLL_REGION top=" + std::to_string(first) + " bottom=" + std::to_string(second);
}

// Puts zero to two '0' digits in front, so 5 may be sent as "005" and must still read as 5.
std::string number(std::mt19937& random, long value) {
  return std::string(random() % 3, '0') + std::to_string(value);
}

TEST(EscapeVtermPeer, NumbersReadAsLibvtermReadsThem) {
  const std::string finals = "ABCD@PLMXKnHr";
  // The fixed seed repeats the engine's output on each run, so a failing round can be found again.
  std::mt19937 random(7);
  std::uniform_int_distribution<long> small(1, 300);
  std::uniform_int_distribution<long> large(1, 9999999);
  Recorder recorder;
  for (int round = 0; round < 3000; ++round) {
    const char final = finals[random() % finals.size()];
    // About one value in four comes from the wide range, to reach numbers above 65535.
    long a = (random() % 4 == 0) ? large(random) : small(random);
    long b = (random() % 4 == 0) ? large(random) : small(random);
    std::string bytes = "\x1b[" + number(random, a);
    if (final == 'H' || final == 'r') {
      // Keeps top from exceeding bottom after limiting. 80000 and 70000 both limit to 65535, so
      // they stay in order.
      if (final == 'r' && std::min(a, 65535L) > std::min(b, 65535L)) std::swap(a, b);
      bytes = "\x1b[" + number(random, a) + ";" + number(random, b);
    }
    bytes += final;
    // Leaves out the ESC byte so that the trace is printable.
    SCOPED_TRACE(bytes.substr(1));

    const PeerRead peer = peerParse(bytes);
    ASSERT_EQ(1, peer.sequences);
    ASSERT_TRUE(peer.plain);
    ASSERT_EQ(final, peer.command);

    // A zeroed and initialised state each round keeps one sequence from affecting the next.
    EscapeState state{};
    InitESC(&state, ESCAPE_TYPE_VT100);
    recorder.feed(state, bytes);
    EXPECT_EQ(expectedLine(peer) + "\n", joinLines(recorder.take()));
  }
}

#else

TEST(EscapeVtermPeer, NumbersReadAsLibvtermReadsThem) {
  GTEST_SKIP() << "SKIPPED: libvterm is not installed (Debian: libvterm-dev); "
                  "the decoder was not compared with it";
}

#endif

}  // namespace
}  // namespace esctest
