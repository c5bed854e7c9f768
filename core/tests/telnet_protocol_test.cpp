// The telnet receive machine and its answers against a scripted loopback
// server: bytes in, data handed out, replies on the wire and warning boxes.
// Each case runs twice: as one block, and split into one-byte blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "telnet_harness.h"
#include "telnet_peer.h"

namespace qor::telnettest {
namespace {

namespace peer = qor::telnetpeer;

// Checks the telnet receive machine from both ends: a test writes raw bytes as the server, waits
// until they lie in the slot's socket, drains the slot, then compares the data handed out, the
// replies on the wire and the warning boxes. The transcripts are a table run over one slot with a
// fresh connection per case. Further tests cover the receive count, pseudo-random input and a
// warning box whose message loop receives again. Waiting before draining matters, because a drain
// stops as soon as nothing more is there.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

struct Case {
  const char* name;
  std::string input;    // from the server
  std::string data;     // handed out to the terminal
  std::string replies;  // on the wire after the greeting
  std::vector<std::string> boxes;
};

const std::string IAC = bytes({255});

// Numbers are in telnet's own coding: 255 starts a command, 251 to 254 are WILL, WONT, DO and
// DONT, and 250 to 240 encloses a subnegotiation. The greeting has already offered the window
// size, so 255 253 31 is answered by the size alone: 0 80 and 0 25 are 80 columns and 25 rows,
// high byte first.
std::vector<Case> cases() {
  // Agreement is answered on change only. In the ECHO case WONT gets DONT (254 1), the first WILL
  // gets DO (253 1) and the second gets nothing. Warning texts print subnegotiation bytes in hex,
  // so 99 appears as 63.
  return {
      {"plain data", "login: ", "login: ", "", {}},
      {"doubled IAC is one data byte", bytes({'a', 255, 255, 'b'}), bytes({'a', 255, 'b'}), "", {}},
      {"DO TERMINAL-TYPE then SEND",
       bytes({255, 253, 24, 255, 250, 24, 1, 255, 240}),
       "",
       bytes({255, 251, 24}) + bytes({255, 250, 24, 0}) + "vt100" + bytes({255, 240}),
       {}},
      {"DO NAWS sends the size",
       bytes({255, 253, 31}),
       "",
       bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}),
       {}},
      {"WILL ECHO again after WONT ECHO answers once",
       bytes({255, 252, 1, 255, 251, 1, 255, 251, 1}),
       "",
       bytes({255, 254, 1, 255, 253, 1}),
       {}},
      {"unknown options are refused",
       bytes({255, 253, 5, 255, 251, 5}),
       "",
       bytes({255, 252, 5, 255, 254, 5}),
       {}},
      {"WONT of an unknown option warns", bytes({255, 252, 5}), "", "", {"Illegal WONTTEL  5"}},
      {"a flood of warnings shows one box",
       [] {
         // Fifty identical commands, 150 bytes in all, must give one box, since the text is the
         // same each time.
         std::string s;
         for (int i = 0; i < 50; ++i) s += bytes({255, 252, 5});
         return s;
       }(),
       "",
       "",
       {"Illegal WONTTEL  5"}},
      {"GA then a command hands out nothing",
       bytes({255, 249, 255, 251, 5}),
       "",
       bytes({255, 254, 5}),
       {}},
      {"commands without option are taken quietly",
       bytes({'a', 255, 241, 'b', 255, 242, 'c', 255, 246, 255, 244, 255, 243, 255, 240, 'd'}),
       "abcd",
       "",
       {}},
      {"IAC and a non-command byte drop that byte", bytes({'x', 255, 'y', 'z'}), "xz", "", {}},
      {"DO LINEMODE and a LINEMODE subnegotiation",
       bytes({255, 253, 34, 255, 250, 34, 251, 5, 255, 240, 255, 250, 34, 253, 6, 255, 240}),
       "",
       bytes({255, 252, 34, 255, 250, 34, 254, 5, 255, 240, 255, 250, 34, 252, 6, 255, 240}),
       {}},
      {"an unknown subnegotiation shows only what arrived",
       bytes({255, 250, 99, 1, 255, 240, 'k'}),
       "k",
       "",
       {"Illegal 63  1"}},
      {"a long subnegotiation is cut, the stream goes on",
       [] {
         // The option 77 shows as 4d and each q as 71; the box quotes only the first three of the
         // 700.
         std::string s = bytes({255, 250, 77});
         s += std::string(700, 'q');
         // The doubled 255 is a literal byte within the subnegotiation; only the following 255 240
         // ends it. If the pair were misread, the word after it would be lost or cut.
         s += bytes({255, 255}) + bytes({255, 240}) + "after";
         return s;
       }(),
       "after",
       "",
       {"Illegal 4d 71 71 71"}},
      {"a subnegotiation broken by another command is dropped",
       bytes({255, 250, 24, 1, 255, 251, 'm'}),
       "m",
       "",
       {}},
      {"DO BINARY and WILL BINARY are agreed to",
       bytes({255, 253, 0, 255, 251, 0, 255, 253, 0}),
       "",
       bytes({255, 251, 0, 255, 253, 0}),
       {}},
      {"DO and DONT ECHO are refused",
       bytes({255, 253, 1, 255, 254, 1}),
       "",
       bytes({255, 252, 1, 255, 252, 1}),
       {}},
      {"TIMING-MARK and DONT of other options need no answer",
       bytes({255, 251, 6, 255, 252, 6, 255, 254, 9}),
       "",
       "",
       {}},
      {"a Synch in line is skipped", bytes({'a', 255, 242, 'b'}), "ab", "", {}},
  };
}

class TelnetProtocolTest : public TelnetHarness {
 public:
  // Public because the box presenter, a free function, calls it. What it drains is kept apart from
  // the result of the drain it interrupts.
  void drainNow() { nestedData += drain(); }
  std::string nestedData;

 protected:
  // Runs one case over a fresh connection; returns the transcript.
  void run(const Case& c, bool split) {
    SCOPED_TRACE(std::string(c.name) + (split ? " (one byte per block)" : " (one block)"));
    int server = connectLoopback();
    ASSERT_GE(server, 0);
    ASSERT_EQ(peer::readUntil(server, kGreeting, 30000), kGreeting);

    std::vector<std::string> pieces;
    if (split) {
      // In one-byte pieces a command such as 255 253 31 arrives over three drains, so the machine
      // has to remember its place between calls. Building from a count and a char also keeps zero
      // bytes.
      for (char ch : c.input) pieces.push_back(std::string(1, ch));
    } else {
      pieces.push_back(c.input);
    }
    std::string data;
    for (const std::string& piece : pieces) {
      ASSERT_TRUE(peer::writeAll(server, piece));
      ASSERT_TRUE(waitArrived(piece.size()));
      data += drain();
    }
    EXPECT_EQ(hex(data), hex(c.data));
    // A marker after the replies shows that all of them have been sent.
    ASSERT_TRUE(core.SendChr(port, '#'));
    // The read stops at the first marker, so a new case must not expect byte 35 among its replies.
    std::string wire = peer::readUntil(server, "#", 30000);
    ASSERT_FALSE(wire.empty());
    // Cuts off the marker; the check for an empty wire above keeps size() - 1 from wrapping.
    EXPECT_EQ(hex(wire.substr(0, wire.size() - 1)), hex(c.replies));
    // Fetching the boxes also empties the record, so the next case starts with none.
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_TRUE(core.CDCheck(port));
    // Hangs up without closing the slot, which the next case connects again.
    core.OffSerialLine(port);
    EXPECT_TRUE(peer::closedWithin(server, 30000));
    peer::closeFd(server);
  }
};

TEST_F(TelnetProtocolTest, TranscriptsInOneBlock) {
  for (const Case& c : cases()) run(c, false);
}

TEST_F(TelnetProtocolTest, TranscriptsOneBytePerBlock) {
  for (const Case& c : cases()) run(c, true);
}

TEST_F(TelnetProtocolTest, ReceiveSizeCountsDataBeforeTheNextCommand) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  ASSERT_TRUE(peer::writeAll(server, bytes({0x41, 0x42, 0xff, 0xf1, 0x43})));
  ASSERT_TRUE(waitArrived(5));
  // Five raw bytes are waiting, but the count stops at the command 0xff 0xf1 after 0x41 and 0x42.
  // Once those two are read the command is passed over, and 0x43 counts as one.
  EXPECT_EQ(core.GetRecvSize(port), 2);
  BYTE b = 0;
  ASSERT_TRUE(core.RecvChr(port, &b));
  EXPECT_EQ(b, 0x41);
  ASSERT_TRUE(core.RecvChr(port, &b));
  EXPECT_EQ(b, 0x42);
  EXPECT_EQ(core.GetRecvSize(port), 1);
  ASSERT_TRUE(core.RecvChr(port, &b));
  EXPECT_EQ(b, 0x43);
  EXPECT_FALSE(core.RecvChr(port, &b));
  // Three data bytes; the two command bytes are not counted.
  EXPECT_EQ(+port->rxCount, 3u);
  peer::closeFd(server);
}

// Random input weighted towards the telnet bytes, in random pieces: the
// machine hands out no more than arrived, stays connected, and a host
// cannot raise more boxes than there are distinct warning texts.
TEST_F(TelnetProtocolTest, RandomInputNeverBreaksTheMachine) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  uint32_t seed = 12345;
  auto next = [&seed] {
    // A fixed seed makes every run send the same bytes, so a failing round can be repeated. The
    // first value is 21468, which gives a first piece of 1 + 68 = 69 bytes.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  const int interesting[] = {255, 255, 255, 250, 240, 251, 252, 253, 254,
                             249, 242, 0,   1,   3,   24,  31,  34};
  size_t sentBytes = 0, handedOut = 0;
  for (int round = 0; round < 100; ++round) {
    std::string piece;
    const int length = 1 + static_cast<int>(next() % 200);
    for (int i = 0; i < length; ++i) {
      // One byte in four comes from the full range, the rest from the table, where 255 fills three
      // of the 17 places.
      const int pick = static_cast<int>(next() % 4);
      piece.push_back(static_cast<char>(
          pick == 0 ? next() % 256 : interesting[next() % (sizeof(interesting) / sizeof(int))]));
    }
    ASSERT_TRUE(peer::writeAll(server, piece));
    ASSERT_TRUE(waitArrived(piece.size()));
    sentBytes += piece.size();
    handedOut += drain().size();
    ASSERT_TRUE(core.CDCheck(port)) << "round " << round;
    peer::readUntil(server, std::string(), 0);  // keep the replies flowing
  }
  // Commands yield no data and a doubled 255 yields one byte for two, so the output can only be
  // shorter or equal.
  EXPECT_LE(handedOut, sentBytes);
  std::vector<std::string> shown = boxes();
  // adjacent_find compares neighbours only, so equal texts must first be brought together.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end())
      << "a warning was shown twice";
  peer::closeFd(server);
}

// While a warning box is on screen its message loop keeps the terminal
// receiving: a further warning then never opens a second box.
TelnetProtocolTest* nested = nullptr;
// depth counts the presenter calls now running and deepest keeps the highest value seen; 2 would
// mean a box opened on top of another.
int depth = 0, deepest = 0;
std::vector<std::string> presented;

int nestedPresenter(HWND, LPCSTR text, LPCSTR, UINT) {
  ++depth;
  deepest = std::max(deepest, depth);
  presented.push_back(text);
  nested->drainNow();  // a timer tick arriving while the box is up
  --depth;
  return IDOK;
}

TEST_F(TelnetProtocolTest, NoSecondBoxWhileOneIsShowing) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  const std::string input = bytes({255, 252, 5, 'x', 255, 252, 6, 'y'});
  ASSERT_TRUE(peer::writeAll(server, input));
  ASSERT_TRUE(waitArrived(input.size()));
  // Must be set before the presenter is installed, which uses the pointer unchecked.
  nested = this;
  depth = deepest = 0;
  presented.clear();
  MessageBoxPresenter previous = SetMessageBoxPresenter(nestedPresenter);
  std::string outer = drain();
  // Joined in a separate statement because the outer drain fills nestedData while it runs;
  // whichever drain got the bytes, together they must read xy.
  std::string data = outer + nestedData;
  SetMessageBoxPresenter(previous);
  nested = nullptr;
  EXPECT_EQ(data, "xy");
  // Exactly 1 shows both that the presenter ran and that it was never entered again from within.
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(presented, std::vector<std::string>{"Illegal WONTTEL  5"});
  peer::closeFd(server);
}

}  // namespace
}  // namespace qor::telnettest
