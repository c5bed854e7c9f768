// The receive path as transcripts: received bytes in, one line per sink
// event out (text runs joined), and the bytes the macro interpreter was
// offered.  Every input is also fed split in two at every byte and byte by
// byte.
#include "terminal/receive_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

class RecordingSink final : public ReceiveSink {
 public:
  std::vector<std::string> lines;
  std::string macro;
  std::string log;
  bool running = false;           // a started transfer still owns the port
  std::function<void()> onMacro;  // what a macro does with the bytes it was given

  void showBytes(const BYTE* bytes, int count) override { add("text ", bytes, count); }
  void screenBytes(const BYTE* bytes, int count) override { add("shown ", bytes, count); }
  void screenCommand(UINT id, LPARAM lParam) override {
    lines.push_back(format("screen %03X %lX", id, static_cast<unsigned long>(lParam)));
  }
  void setAttributes(BYTE background, BYTE foreground) override {
    lines.push_back(format("attributes %02X %02X", background, foreground));
  }
  void swapAttributes() override { lines.push_back("swap"); }
  void setCursorKeys(bool application) override {
    lines.push_back(application ? "keys application" : "keys normal");
  }
  void answerScreenSize() override { lines.push_back("screen size"); }
  void startTransfer(ReceiveTransfer transfer) override {
    static const char* const names[] = {"bplus download", "zmodem download", "zmodem upload"};
    lines.push_back(std::string("start ") + names[static_cast<int>(transfer)]);
  }
  bool transferRunning() override { return running; }
  void macroBytes(const BYTE* bytes, int count) override {
    for (int i = 0; i < count; ++i) macro += printable(bytes[i]);
    if (onMacro) onMacro();
  }
  void logBytes(const BYTE* bytes, int count) override {
    for (int i = 0; i < count; ++i) log += printable(bytes[i]);
  }

 private:
  // Joins runs of one kind.
  void add(const std::string& kind, const BYTE* bytes, int count) {
    if (lines.empty() || lines.back().rfind(kind, 0) != 0) lines.push_back(kind);
    for (int i = 0; i < count; ++i) lines.back() += printable(bytes[i]);
  }
  template <typename... A>
  static std::string format(const char* f, A... a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f, a...);
    return buffer;
  }
  static std::string printable(BYTE b) {
    if (b >= 0x20 && b < 0x7F && b != '\\') return std::string(1, static_cast<char>(b));
    return format("\\x%02X", b);
  }
};

struct Setup {
  int escapeCut = 0;
  int bplusAuto = 0;
  int zmodemAuto = 0;
  bool running = false;
  DWORD rxLf = kNewlineKeep;
  // A translation entry changed from the default: {byte, entry}, or {0, 0}.
  BYTE from = 0, to = 0;
};

struct Case {
  const char* name;
  Setup setup;
  std::string input;
  std::vector<std::string> lines;
  std::string macro;
};

struct Transcript {
  std::vector<std::string> lines;
  std::string macro;
};

// A fresh path (Shift-JIS, VT100) fed the pieces; with the macro
// interpreter's tap (which has the path look at every byte) or without.
Transcript run(const Setup& s, const std::vector<std::string>& pieces, bool tap = true) {
  RecordingSink sink;
  sink.running = s.running;
  ReceivePath path(sink);
  ReceiveWindow window(path);
  EXPECT_TRUE(window.ok());
  EXPECT_TRUE(path.allocConverter());
  path.setCode(kCodeShiftJis, 0, kNewlineKeep, s.rxLf, kNewlineKeep, kNewlineKeep);
  path.setTerminalType(ESCAPE_TYPE_VT100);
  if (s.from != 0) {
    BYTE table[256];
    for (int n = 0; n < 256; ++n) table[n] = n >= 0xFD ? 0 : static_cast<BYTE>(n);
    table[s.from] = s.to;
    path.setTranslation(table);
  }
  path.escapeCut = s.escapeCut;
  path.bplusAuto = s.bplusAuto;
  path.zmodemAuto = s.zmodemAuto;
  path.macroTap = tap ? 1 : 0;
  for (const std::string& piece : pieces) path.feed(piece);
  return {sink.lines, sink.macro};
}

const std::string kZmodemRequest =
    "\r**\x18"
    "B0";

const Case kCases[] = {
    {"plain text and line ends", {}, "ab\r\n", {"text ab\\x0D\\x0A"}, "ab\\x0D\\x0A"},
    {"0xFD-0xFF are dropped, also for the macro interpreter",
     {},
     "a\xFD\xFE\xFF"
     "b",
     {"text ab"},
     "ab"},
    {"a screen command between text",
     {},
     "x\x1b[3;5Hy",
     {"text x", "screen 602 20004", "text y"},
     "x\\x1B[3;5Hy"},
    {"a sequence the decoder swallows still reaches the macro interpreter",
     {},
     "\x1b[2J",
     {"screen 601 0"},
     "\\x1B[2J"},
    {"attributes from the decoder's state", {}, "\x1b[m", {"attributes 00 01"}, "\\x1B[m"},
    {"cursor-key mode",
     {},
     "\x1b[?1h\x1b[?1l",
     {"keys application", "keys normal"},
     "\\x1B[?1h\\x1B[?1l"},
    {"status request 6 is answered, 5 is not",
     {},
     "\x1b[6n\x1b[5n",
     {"screen size"},
     "\\x1B[6n\\x1B[5n"},
    {"long text before a command keeps its order",
     {},
     std::string(1500, 'a') + "\x1b[2Jb",
     {"text " + std::string(1500, 'a'), "screen 601 0", "text b"},
     std::string(1500, 'a') + "\\x1B[2Jb"},
    {"escape cut off: translated before the decoder",
     {.from = 'Q', .to = 0x1B},
     "Q[2J",
     {"screen 601 0"},
     "\\x1B[2J"},
    {"escape cut on: translated after the decoder",
     {.escapeCut = 1, .from = 'Q', .to = 0x1B},
     "Q[2J",
     {"text \\x1B[2J"},
     "\\x1B[2J"},
    {"zmodem request: the start byte is not shown, what follows is",
     {.zmodemAuto = 1},
     kZmodemRequest + "0x",
     {"text \\x0D**\\x18B0", "start zmodem download", "text x"},
     "\\x0D**\\x18B00x"},
    {"zmodem receiver ready",
     {.zmodemAuto = 1},
     "\n**\x18"
     "B01",
     {"text \\x0A**\\x18B0", "start zmodem upload"},
     "\\x0A**\\x18B01"},
    {"zmodem auto-start off shows everything",
     {},
     kZmodemRequest + "0",
     {"text \\x0D**\\x18B00"},
     "\\x0D**\\x18B00"},
    {"B Plus: ENQ after LF",
     {.bplusAuto = 1},
     "a\n\x05"
     "b",
     {"text a\\x0A", "start bplus download", "text b"},
     "a\\x0A\\x05b"},
    // LF arrives as CR LF and CR is translated to ENQ: the second LF's
    // ENQ starts a download; its LF follows once the transfer has ended ...
    {"after a transfer the rest of the byte's output goes on",
     {.bplusAuto = 1, .rxLf = kNewlineAsCrLf, .from = '\r', .to = 0x05},
     "\n\n",
     {"text \\x05\\x0A", "start bplus download", "text \\x0A"},
     "\\x05\\x0A\\x05\\x0A"},
    // ... but not while the transfer still owns the port.
    {"while a transfer runs the rest of the byte's output is dropped",
     {.bplusAuto = 1, .running = true, .rxLf = kNewlineAsCrLf, .from = '\r', .to = 0x05},
     "\n\n",
     {"text \\x05\\x0A", "start bplus download"},
     "\\x05\\x0A\\x05"},
};

TEST(ReceivePath, Transcripts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Transcript whole = run(c.setup, {c.input});
    EXPECT_EQ(whole.lines, c.lines);
    EXPECT_EQ(whole.macro, c.macro);
    for (size_t at = 1; at < c.input.size(); ++at) {
      SCOPED_TRACE("split at " + std::to_string(at));
      const Transcript split = run(c.setup, {c.input.substr(0, at), c.input.substr(at)});
      EXPECT_EQ(split.lines, c.lines);
      EXPECT_EQ(split.macro, c.macro);
    }
    std::vector<std::string> bytes;
    for (char ch : c.input) bytes.emplace_back(1, ch);
    const Transcript single = run(c.setup, bytes);
    EXPECT_EQ(single.lines, c.lines) << "byte by byte";
    EXPECT_EQ(single.macro, c.macro) << "byte by byte";
  }
}

// Without the macro interpreter's tap the path takes whole runs through
// the converter and the decoder: the same lines, however the input is cut.
TEST(ReceivePath, TranscriptsWithoutTheTap) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Transcript whole = run(c.setup, {c.input}, false);
    EXPECT_EQ(whole.lines, c.lines);
    EXPECT_EQ(whole.macro, "");
    for (size_t at = 1; at < c.input.size(); at += 1 + at / 8) {
      SCOPED_TRACE("split at " + std::to_string(at));
      const Transcript split = run(c.setup, {c.input.substr(0, at), c.input.substr(at)}, false);
      EXPECT_EQ(split.lines, c.lines);
    }
  }
}

// Whether the B Plus start waits for ENQ after the text the path took with
// the auto-start off: the same with the tap (byte by byte) and without.
TEST(ReceivePath, LineFeedBeforeTheAutoStartIsOn) {
  const struct {
    std::string before;
    bool starts;
  } cases[] = {
      {"text\n", true},    {"text\n\x05\x05", true}, {"\nx", false},     {"\x1b[2J\n", true},
      {"\n\x1b[2J", true}, {"\n\xFD\xFE", true},     {"\x1b[2\n", true}, {"\n\x1b[2", false},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    for (int tap = 0; tap < 2; ++tap) {
      SCOPED_TRACE("case " + std::to_string(n) + (tap ? " with the tap" : " without"));
      RecordingSink sink;
      ReceivePath path(sink);
      ReceiveWindow window(path);
      ASSERT_TRUE(path.allocConverter());
      path.setCode(kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
      path.setTerminalType(ESCAPE_TYPE_VT100);
      path.macroTap = tap;
      path.feed(cases[n].before);
      path.bplusAuto = 1;
      path.feed("\x05");
      EXPECT_EQ(!sink.lines.empty() && sink.lines.back() == "start bplus download",
                cases[n].starts);
    }
  }
}

// The capture log's bytes: with the escape cut off the translated bytes
// before the decoder, sequences included; with it on the bytes released
// for display.  Bytes with a zero entry and a transfer's start byte never
// reach it.  Whole, split in two anywhere and byte by byte, with the macro
// interpreter's tap (byte by byte) and without (runs).
TEST(ReceivePath, CaptureLogBytes) {
  const struct {
    const char* name;
    ::Setup setup;
    std::string input;
    std::string log;
  } cases[] = {
      {"sequences kept, dropped bytes left out",
       {},
       "a\xFF\x1b[1mb\x93\xFA\r\n",
       "a\\x1B[1mb\\x93\\xFA\\x0D\\x0A"},
      {"escape cut: only what is shown",
       {.escapeCut = 1},
       "a\xFF\x1b[1mb\x93\xFA\r\n",
       "ab\\x93\\xFA\\x0D\\x0A"},
      {"translated before the decoder", {.from = 'Q', .to = 0x1B}, "Q[2Jx", "\\x1B[2Jx"},
      {"escape cut: translated after the decoder",
       {.escapeCut = 1, .from = 'Q', .to = 0x1B},
       "Q[2Jx",
       "\\x1B[2Jx"},
      {"a zmodem start byte is logged before the decoder",
       {.zmodemAuto = 1},
       kZmodemRequest + "0x",
       "\\x0D**\\x18B00x"},
      {"escape cut: a zmodem start byte is not shown, nor logged",
       {.escapeCut = 1, .zmodemAuto = 1},
       kZmodemRequest + "0x",
       "\\x0D**\\x18B0x"},
  };
  for (const auto& c : cases) {
    for (bool tap : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (tap ? " with the tap" : " without"));
      std::vector<std::vector<std::string>> feeds = {{c.input}};
      for (size_t at = 1; at < c.input.size(); ++at) {
        feeds.push_back({c.input.substr(0, at), c.input.substr(at)});
      }
      feeds.emplace_back();
      for (char ch : c.input) feeds.back().emplace_back(1, ch);
      for (const auto& pieces : feeds) {
        SCOPED_TRACE(std::to_string(pieces.size()) + " pieces, first " +
                     std::to_string(pieces[0].size()));
        RecordingSink sink;
        sink.running = c.setup.running;
        ReceivePath path(sink);
        ReceiveWindow window(path);
        ASSERT_TRUE(path.allocConverter());
        path.setCode(kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
        path.setTerminalType(ESCAPE_TYPE_VT100);
        if (c.setup.from != 0) {
          BYTE table[256];
          for (int n = 0; n < 256; ++n) table[n] = n >= 0xFD ? 0 : static_cast<BYTE>(n);
          table[c.setup.from] = c.setup.to;
          path.setTranslation(table);
        }
        path.escapeCut = c.setup.escapeCut;
        path.zmodemAuto = c.setup.zmodemAuto;
        path.macroTap = tap ? 1 : 0;
        path.logTap = 1;
        for (const std::string& piece : pieces) path.feed(piece);
        EXPECT_EQ(sink.log, c.log);
      }
    }
  }
}

// What lrzsz writes on a shell's pty (captured with the shell's prompt
// and echo): sz's ZRQINIT right after "rz" and CR, and rz's ZRINIT, the
// first behind its greeting without a line end, then repeated behind the
// previous header's CR, LF with bit 7 set and XON.  Each starts its
// transfer once, however the line hands the bytes over: whole, cut in two
// anywhere, byte by byte, and in the reads of a pty (prompt, echo and
// header in their own reads or together).
TEST(ReceivePath, LrzszHeadersOnAShellStartTheirTransfers) {
  const std::string szEcho = "$ sz down.txt jp/* && echo sent\"\"-ok\r\n";
  const std::string szHeader =
      "rz\r**\x18"
      "B00000000000000\r\x8a\x11";
  const std::string rzEcho = "$ rz\r\n";
  const std::string rzHeader =
      "**\x18"
      "B0100000023be50\r\x8a\x11";
  const std::string rzFirst = "rz waiting to receive." + rzHeader;
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::string shown;  // before the start, as the sink records it
    const char* start;
  } cases[] = {
      {"sz, echo and header apart",
       {"$ ", "s", "z", szEcho.substr(4), szHeader},
       "text $ sz down.txt jp/* && echo sent\"\"-ok\\x0D\\x0Arz\\x0D**\\x18B0",
       "start zmodem download"},
      {"sz, echo and header in one read",
       {szEcho + szHeader},
       "text $ sz down.txt jp/* && echo sent\"\"-ok\\x0D\\x0Arz\\x0D**\\x18B0",
       "start zmodem download"},
      {"rz, its repeated header",
       {rzEcho, rzFirst, rzHeader},
       "text $ rz\\x0D\\x0Arz waiting to receive.**\\x18B0100000023be50\\x0D\\x8A\\x11**"
       "\\x18B0",
       "start zmodem upload"},
      {"rz, echo and both headers in one read",
       {rzEcho + rzFirst + rzHeader},
       "text $ rz\\x0D\\x0Arz waiting to receive.**\\x18B0100000023be50\\x0D\\x8A\\x11**"
       "\\x18B0",
       "start zmodem upload"},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const std::string& read : c.reads) all += read;
    std::vector<std::vector<std::string>> feeds = {c.reads, {all}};
    for (size_t at = 1; at < all.size(); ++at) feeds.push_back({all.substr(0, at), all.substr(at)});
    feeds.emplace_back();
    for (char ch : all) feeds.back().emplace_back(1, ch);
    for (bool tap : {true, false}) {
      for (const auto& pieces : feeds) {
        SCOPED_TRACE(std::string(c.name) + (tap ? " with the tap, " : " without, ") +
                     std::to_string(pieces.size()) + " pieces, first " +
                     std::to_string(pieces[0].size()));
        RecordingSink sink;
        sink.running = true;
        ReceivePath path(sink);
        ReceiveWindow window(path);
        ASSERT_TRUE(path.allocConverter());
        path.setCode(kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
        path.setTerminalType(ESCAPE_TYPE_VT100);
        path.zmodemAuto = 1;
        path.macroTap = tap ? 1 : 0;
        for (const std::string& piece : pieces) path.feed(piece);
        ASSERT_GE(sink.lines.size(), 2u);
        EXPECT_EQ(sink.lines[0], c.shown);
        EXPECT_EQ(sink.lines[1], c.start);
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), std::string(c.start)), 1);
      }
    }
  }
}

// Shown text (a macro's or the keys') passes the decoder alone: no
// translation, no detectors, no macro interpreter, no log; it goes to the
// screen alone, never as received text.
TEST(ReceivePath, ShownTextPassesTheDecoderOnly) {
  RecordingSink sink;
  ReceivePath path(sink);
  ReceiveWindow window(path);
  ASSERT_TRUE(window.ok());
  path.setTerminalType(ESCAPE_TYPE_VT100);
  path.bplusAuto = 1;
  path.macroTap = 1;
  path.logTap = 1;
  const BYTE text[] = "a\xFF\n\x05\x1b[2Jb";
  path.show(text);
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{"shown a\\xFF\\x0A\\x05", "screen 601 0", "shown b"}));
  EXPECT_EQ(sink.macro, "");
  EXPECT_EQ(sink.log, "");
}

// A macro that shows text while received bytes still wait for the screen
// (its batch handed out first, behind a sequence): those go as received,
// before the shown text, and the received text after it as received again.
TEST(ReceivePath, TextShownAmidReceivedTextKeepsBothApart) {
  RecordingSink sink;
  ReceivePath path(sink);
  ReceiveWindow window(path);
  ASSERT_TRUE(window.ok());
  ASSERT_TRUE(path.allocConverter());
  path.setCode(kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  path.setTerminalType(ESCAPE_TYPE_VT100);
  path.macroTap = 1;
  bool shown = false;
  sink.onMacro = [&] {
    if (shown) return;
    shown = true;
    path.show(reinterpret_cast<const BYTE*>("S"));
  };
  // The sequence's bytes reach the macro interpreter only: its batch is
  // full while 509 letters wait for the screen.
  const std::string letters(RECEIVE_BATCH_BYTES - 3, 'a');
  path.feed("\x1b[m" + letters + "bc");
  ASSERT_TRUE(shown);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"attributes 00 01", "text " + letters, "shown S",
                                                  "text bc"}));
}

}  // namespace
