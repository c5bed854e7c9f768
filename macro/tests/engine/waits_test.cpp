// The waits as transcripts: a macro, then received bytes and ticks as
// events, then the requests the owner saw.  Ticks are sent to the engine's
// window as the core's timer would, so no test waits on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_harness.h"
#include "testsupport/message_pump.h"
#include "resource_ids.h"

namespace {

struct Event {
  std::string bytes;  // fed first
  int ticks = 0;      // then this many ticks
};

struct WaitCase {
  const char* name;
  std::string source;
  std::vector<Event> events;
  std::string log;  // after STARTED
  bool running;     // still running at the end
};

TEST(MacroWaits, TranscriptsOfBytesAndTicks) {
  const std::string list =
      "WAIT_LIST t, 0\nSEND_L \"none\"\nEND\nok: SEND_L \"ok\"\nEND\nout: SEND_L \"timeout\"\nEND\n"
      "t: .table d1, 0, d2, 0\nd1: .pattern \"OK\", ok\nd2: .timeout 300, out\n";
  const WaitCase cases[] = {
      {"text restarts at its first byte",
       "WAIT_L \"ogin:\"\nSEND_L \"user\"",
       {{"llogin:"}},
       "SEND user|ENDED",
       false},
      {"text never backs up", "WAIT_L \"aab\"\nSEND_L \"x\"", {{"aaab"}}, "", true},
      {"empty text waits for nothing", "WAIT_L \"\"\nSEND_L \"x\"", {}, "SEND x|ENDED", false},
      {"text from a slot",
       "SET_SL $A, \"ab\"\nWAIT_S $A\nSEND_L \"x\"",
       {{"xab"}},
       "SEND x|ENDED",
       false},
      {"byte wait times out after one tick",
       "WAIT_BYTE 5\nRESULT_TEXT $A\nSEND_L \"r\"\nSEND_S $A",
       {{"", 1}},
       "SEND r|SEND |ENDED",
       false},
      {"byte wait of 150 lasts 15 ticks", "WAIT_BYTE 150\nSEND_L \"t\"", {{"", 14}}, "", true},
      {"byte ends the wait with result 1",
       "WAIT_BYTE 100\nRESULT_TEXT $A\nSEND_S $A",
       {{"z"}},
       "SEND 1|ENDED",
       false},
      {"the same byte reaches the next wait",
       "WAIT_BYTE 100\nWAIT_L \"zq\"\nSEND_L \"both\"",
       {{"zq"}},
       "SEND both|ENDED",
       false},
      {"pattern fires", list, {{"xxO"}, {"K"}}, "SEND ok|ENDED", false},
      {"pattern list times out", list, {{"", 29}, {"", 1}}, "SEND timeout|ENDED", false},
      {"a byte a second keeps the list alive",
       list,
       {{"a", 10}, {"b", 29}, {"c", 29}, {"d", 29}, {"O", 29}, {"K"}},
       "SEND ok|ENDED",
       false},
      {"a match position of one entry does not back up", list, {{"OOK"}}, "SEND ok|ENDED", false},
      {"question mark matches any byte",
       "WAIT_LIST t, 0\nEND\nhit: SEND_L \"hit\"\nEND\nt: .table d, 0\nd: .pattern \"a?c\", hit",
       {{"a\xff"
         "c"}},
       "SEND hit|ENDED",
       false},
      {"byte 01 matches a question mark",
       "WAIT_LIST t, 0\nEND\nhit: SEND_L \"hit\"\nEND\nt: .table d, 0\nd: .pattern \"a\\x01\", hit",
       {{"ab"}, {"a?"}},
       "SEND hit|ENDED",
       false},
      {"pattern from a slot",
       "SET_SL $A, \"go\"\nWAIT_LIST t, 0\nEND\nhit: SEND_L \"hit\"\nEND\nt: .table d, 0\n"
       "d: .pattern $A, hit",
       {{"ggo"}},
       "SEND hit|ENDED",
       false},
      {"empty list goes on at once",
       "WAIT_LIST t, next\nEND\nnext: SEND_L \"n\"\nEND\nt: .byte 0",
       {},
       "SEND n|ENDED",
       false},
      {"line ends at CR, LF not stored",
       "RECV_LINE $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_S $B",
       {{"\nab\r"}},
       "SEND ab|SEND 1|ENDED",
       false},
      {"line ends at its limit",
       "RECV_LINE_N $A, 3\nSEND_S $A",
       {{"abcdef"}},
       "SEND abc|ENDED",
       false},
      {"line limit 0 means 127",
       "RECV_LINE_N $A, 0\nLENGTH_SS $B, $A\nSEND_S $B",
       {{std::string(200, 'x')}},
       "SEND 127|ENDED",
       false},
      {"line limit 128 stays in the slot",
       "LINE_MODE 0, 128\nRECV_LINE $A\nLENGTH_SS $B, $A\nSEND_S $B",
       {{std::string(130, 'y')}},
       "SEND 127|ENDED",
       false},
      {"line inactivity timeout",
       "LINE_MODE 200, 80\nRECV_LINE $A\nRESULT_TEXT $B\nSEND_S $A\nSEND_L \"r\"\nSEND_S $B",
       {{"ab", 19}, {"c", 19}, {"", 1}},
       "SEND abc|SEND r|SEND |ENDED",
       false},
      {"no line timeout by default", "RECV_LINE $A\nSEND_L \"x\"", {{"", 500}}, "", true},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    ASSERT_TRUE(h.run(c.source + "\nEND"));
    ASSERT_EQ(h.log.size() >= 2 ? h.log[0] + "|" + h.log[1] : "", "ENDED|STARTED");
    h.log.erase(h.log.begin(), h.log.begin() + 2);
    for (const Event& e : c.events) {
      h.feed(e.bytes);
      h.ticks(e.ticks);
    }
    EXPECT_EQ(h.takeLog(), c.log);
    EXPECT_EQ(h.engine->isRunning(), c.running);
  }
}

// The same bytes in one piece and split byte by byte end the same way.
TEST(MacroWaits, SplitInputEndsAlike) {
  for (int split = 0; split < 2; ++split) {
    EngineHarness h;
    ASSERT_TRUE(h.run("WAIT_L \"name:\"\nSEND_L \"me\\r\"\nRECV_LINE $A\nSEND_S $A\nEND"));
    const std::string input = "login\r\nname:\r\nhello there\r\n";
    if (split == 0) {
      h.feed(input);
    } else {
      for (char c : input) h.feed(std::string(1, c));
    }
    EXPECT_EQ(h.takeLog(), "ENDED|STARTED|SEND me\r|SEND |ENDED") << split;
  }
}

TEST(MacroWaits, PauseStopsTheCountdownAndResumeGoesOn) {
  EngineHarness h;
  ASSERT_TRUE(h.run("WAIT_BYTE 50\nSEND_L \"after\"\nEND"));
  h.ticks(3);
  SendMessage(h.engine->window(), WM_COMMAND, CMD_MACRO_PAUSE, 0);
  h.ticks(100);
  EXPECT_TRUE(h.engine->isRunning());
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED");
  SendMessage(h.engine->window(), WM_COMMAND, CMD_MACRO_RESUME, 0);
  EXPECT_EQ(h.takeLog(), "");  // the wait is still on: nothing runs yet
  h.ticks(1);
  EXPECT_EQ(h.takeLog(), "");
  h.ticks(1);
  EXPECT_EQ(h.takeLog(), "SEND after|ENDED");
}

TEST(MacroWaits, HoldIgnoresTicks) {
  EngineHarness h;
  ASSERT_TRUE(h.run("WAIT_BYTE 5\nSEND_L \"after\"\nEND"));
  h.engine->setHold(true);
  h.ticks(10);
  EXPECT_TRUE(h.engine->isRunning());
  h.engine->setHold(false);
  h.ticks(1);
  EXPECT_FALSE(h.engine->isRunning());
}

TEST(MacroWaits, LoadWhileWaitingEndsTheOldWait) {
  EngineHarness h;
  ASSERT_TRUE(h.run("WAIT_L \"x\"\nSEND_L \"old\"\nEND", "old"));
  ASSERT_TRUE(h.run("WAIT_L \"y\"\nSEND_L \"new\"\nEND", "new"));
  h.feed("x");
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED|STARTED");
  h.feed("y");
  EXPECT_EQ(h.takeLog(), "SEND new|ENDED");
}

TEST(MacroWaits, StopEndsAWaitingMacro) {
  EngineHarness h;
  ASSERT_TRUE(h.run("WAIT_L \"x\"\nEND"));
  h.engine->stop();
  EXPECT_FALSE(h.engine->isRunning());
  h.feed("x");
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED");
}

// A loop without a wait gives way to the message loop: load returns, and
// the macro goes on from its posted message until it is stopped.
TEST(MacroWaits, ALoopWithoutAWaitGivesWay) {
  EngineHarness h;
  ASSERT_TRUE(h.run("SET_NUM $A, 0\nl: ADD_SW $A, 1\nGOTO l"));
  EXPECT_TRUE(h.engine->isRunning());
  EXPECT_TRUE(h.engine->executing());
  const std::string first = h.slot(0);
  MSG message{};
  for (int i = 0; i < 3 && GetMessage(&message, nullptr, 0, 0); ++i) DispatchMessage(&message);
  EXPECT_NE(h.slot(0), first);
  h.engine->stop();
  EXPECT_FALSE(h.engine->isRunning());
}

// Bytes that arrive while the macro has given way reach the wait it
// starts next.
TEST(MacroWaits, BytesWhileGivingWayReachTheNextWait) {
  EngineHarness h;
  ASSERT_TRUE(
      h.run("SET_NUM $A, 0\nSET_NUM $B, 0\nl: ADD_SW $A, 1\nULT $A, 60000\nBRANCH l, o\n"
            "o: SET_NUM $A, 0\nADD_SW $B, 1\nULT $B, 20\nBRANCH l, w\n"
            "w: WAIT_L \"xy\"\nSEND_L \"seen\"\nEND"));
  ASSERT_TRUE(h.engine->executing());
  h.feed("x");
  h.feed("y");
  EXPECT_TRUE(qor::testing::pumpUntil([&] { return !h.engine->isRunning(); }, 60000));
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|SEND seen|ENDED");
}

// A macro that waits on a list again after each hit and sends which
// entry hit; `padding` entries that never match follow the patterns.
std::string loopingList(const std::vector<std::string>& patterns, int padding) {
  std::string source = "SET_SL $A, \"c?b\"\nagain: WAIT_LIST t, 0\nEND\n";
  std::string table = "t: .table ";
  std::string descriptors;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string n = std::to_string(i);
    source += "h" + n + ": SEND_L \"hit " + n + "\"\nGOTO again\n";
    table += (i == 0 ? "" : ", ") + std::string("d") + n + ", 0";
    descriptors += "d" + n + ": .pattern " + patterns[i] + ", h" + n + "\n";
  }
  for (int i = 0; i < padding; ++i) table += ", pad, 0";
  return source + table + "\n" + descriptors + "pad: .pattern \"\\xfe\\xfd\", h0\n";
}

// Random received bytes over a small alphabet that the patterns share.
std::string randomBytes(unsigned seed, size_t size) {
  static const char alphabet[] = "abc?\x01xab";
  std::mt19937 random(seed);
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += alphabet[random() % (sizeof alphabet - 1)];
  return bytes;
}

const std::vector<std::string> kListPatterns = {
    "\"aab\"", "\"ab?\"", "\"?bc\"", "\"a\\x01c\"", "\"abab\"", "\"ca\"", "$A", "\"bb\"", "\"x\""};

// What the owner saw after each byte fed one at a time.
std::string transcript(EngineHarness& h, const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    h.feed(bytes.substr(i, 1));
    const std::string log = h.takeLog();
    if (!log.empty()) out += std::to_string(i) + ":" + log + " ";
  }
  return out;
}

// A list of up to 64 entries is matched from a copy taken when the wait
// starts, a longer one in the image: fed the same bytes, both hit the
// same entries at the same bytes.
TEST(MacroWaits, CopiedListsAndListsInTheImageHitAlike) {
  // One harness at a time: its owner window records for it alone.
  const auto transcripts = [](int padding) {
    std::vector<std::string> out;
    EngineHarness h;
    if (!h.run(loopingList(kListPatterns, padding))) return out;
    h.takeLog();
    for (unsigned seed = 1; seed <= 20; ++seed)
      out.push_back(transcript(h, randomBytes(seed, 300)));
    return out;
  };
  const std::vector<std::string> image = transcripts(64);
  const std::vector<std::string> copied = transcripts(0);
  ASSERT_EQ(image.size(), 20u);
  EXPECT_EQ(copied, image);
  int hits = 0;
  for (const std::string& t : image) {
    for (size_t at = t.find("hit"); at != std::string::npos; at = t.find("hit", at + 1)) ++hits;
  }
  EXPECT_GT(hits, 200);  // the bytes do hit, on many entries
}

// The terminal window passes received bytes in batches: the engine takes
// as many as it can at once.  Any split ends as bytes fed one at a time
// do, in the owner's log and in the image (the table's match positions).
TEST(MacroWaits, BatchesEndAsSingleBytes) {
  for (int padding : {0, 64}) {
    SCOPED_TRACE(padding);
    const std::string source = loopingList(kListPatterns, padding);
    const std::string bytes =
        randomBytes(7, 2000) + "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz" + randomBytes(8, 100);
    std::string expected;
    std::vector<uint8_t> expectedImage;
    {
      EngineHarness single;
      ASSERT_TRUE(single.run(source));
      single.feed(bytes);
      expected = single.takeLog();
      const uint8_t* image = single.engine->image().bytes();
      expectedImage.assign(image, image + kMacroImageBytes);
    }
    for (size_t chunk : {size_t(1), size_t(3), size_t(64), bytes.size()}) {
      SCOPED_TRACE(chunk);
      EngineHarness batched;
      ASSERT_TRUE(batched.run(source));
      for (size_t from = 0; from < bytes.size(); from += chunk) {
        const auto* part = reinterpret_cast<const BYTE*>(bytes.data() + from);
        const int count = int(std::min(chunk, bytes.size() - from));
        for (int i = 0; i < count;) i += batched.engine->receivedChars(part + i, count - i);
      }
      EXPECT_EQ(batched.takeLog(), expected);
      EXPECT_EQ(
          std::memcmp(batched.engine->image().bytes(), expectedImage.data(), kMacroImageBytes), 0);
    }
  }
}

// The receive path hands the engine the bytes before the one that ends
// its wait at once (takeQuietBytes), that byte alone: fed so, in pieces
// of any size, a list wait (copied, and in the image: not told), a string
// wait and a byte wait stand after each piece as with the bytes fed one at
// a time, in the owner's log and in the image.
TEST(MacroWaits, QuietBytesTakenAtOnceEndAsSingleBytes) {
  const struct {
    const char* name;
    std::string source;
    bool told;  // the engine can say where the wait ends
  } sources[] = {
      {"copied list", loopingList(kListPatterns, 0), true},
      // "ba" ends on a byte that moves "aa", an entry before it.
      {"entries ending alike", loopingList({"\"aa\"", "\"ba\""}, 0), true},
      {"list in the image", loopingList(kListPatterns, 64), false},
      {"string", "again: WAIT_L \"abab\"\nSEND_L \"hit\"\nGOTO again", true},
      {"string of one byte", "again: WAIT_L \"x\"\nSEND_L \"hit\"\nGOTO again", true},
      {"byte", "again: WAIT_BYTE 100\nSEND_L \"byte\"\nGOTO again", true},
  };
  const std::string bytes = randomBytes(11, 1500) + "zzzzzzzzzzzzzzzz" + randomBytes(12, 100);
  const auto imageOf = [](EngineHarness& h) {
    const auto* image = reinterpret_cast<const char*>(h.engine->image().bytes());
    return std::hash<std::string_view>{}(std::string_view(image, kMacroImageBytes));
  };
  for (const auto& c : sources) {
    SCOPED_TRACE(c.name);
    for (size_t chunk : {size_t(1), size_t(5), size_t(256), bytes.size()}) {
      SCOPED_TRACE(chunk);
      // The log and the image after each piece, fed one byte at a time.
      std::vector<std::pair<std::string, size_t>> expected;
      {
        EngineHarness single;
        ASSERT_TRUE(single.run(c.source));
        for (size_t from = 0; from < bytes.size(); from += chunk) {
          single.feed(bytes.substr(from, chunk));
          expected.emplace_back(single.takeLog(), imageOf(single));
        }
      }
      ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& e) {
        return e.first.find("SEND") != std::string::npos;
      })) << "the bytes end waits";
      EngineHarness taken;
      ASSERT_TRUE(taken.run(c.source));
      int told = 0;
      size_t piece = 0;
      for (size_t from = 0; from < bytes.size(); from += chunk, ++piece) {
        const auto* part = reinterpret_cast<const BYTE*>(bytes.data() + from);
        const int count = int(std::min(chunk, bytes.size() - from));
        for (int i = 0; i < count;) {
          const int quiet = taken.engine->takeQuietBytes(part + i, count - i);
          if (quiet >= 0) ++told;
          i += std::max(quiet, 0);
          if (i < count) i += taken.engine->receivedChars(part + i, 1);
        }
        ASSERT_EQ(taken.takeLog(), expected[piece].first) << "piece " << piece;
        ASSERT_EQ(imageOf(taken), expected[piece].second) << "piece " << piece;
      }
      EXPECT_EQ(told > 0, c.told);
    }
  }
}

}  // namespace
