// The order in which the receive path hands each byte to its consumers: a
// consumer that acts on a byte it watches (here the modem's line end
// starts the capture log, as the dialler does at CONNECT, and a macro's
// ':' stops it) has acted before any consumer sees the next byte.  Each
// consumer's stream is recorded with a mark where an act happened; the
// input is fed whole, split in two anywhere and byte by byte, with and
// without the macro interpreter's tap, the escape cut off and on, with
// sparse and full watch tables, and with an interpreter that takes the
// bytes before the one it acts on at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/receive_path.h"

namespace {

constexpr BYTE kLineEnd = '\r';
constexpr BYTE kPrompt = ':';

class ActingSink final : public ReceiveSink {
 public:
  ReceivePath* path = nullptr;
  bool everyShown = false;  // watch every shown byte, not just the line end
  bool everyMacro = false;
  bool quiet = false;  // takes the bytes before its act at once
  std::string screen, macro, log;
  bool connected = false, prompted = false;

  ActingSink() {
    lineEnd_[kLineEnd] = 1;
    prompt_[kPrompt] = 1;
  }

  void showBytes(const BYTE* bytes, int count) override {
    for (int i = 0; i < count; ++i) {
      screen += static_cast<char>(bytes[i]);
      if (bytes[i] == kLineEnd && !connected) {
        // The line end is the dialler's CONNECT: the log starts.
        connected = true;
        mark('|');
        path->logTap = 1;
      }
    }
  }
  void screenBytes(const BYTE* bytes, int count) override {
    screen.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  void macroBytes(const BYTE* bytes, int count) override {
    for (int i = 0; i < count; ++i) {
      macro += static_cast<char>(bytes[i]);
      if (bytes[i] == kPrompt && !prompted) {
        // The macro's wait for the prompt ends: it stops the log.
        prompted = true;
        mark('#');
        path->logTap = 0;
      }
    }
  }
  void logBytes(const BYTE* bytes, int count) override {
    log.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  }
  const BYTE* shownWatch() override {
    if (connected) return receiveWatchNone;
    return everyShown ? receiveWatchEvery : lineEnd_;
  }
  int macroTakeQuiet(const BYTE* bytes, int count) override {
    if (!quiet) return -1;
    int taken = 0;
    while (taken < count && (prompted || bytes[taken] != kPrompt)) ++taken;
    macro.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(taken));
    return taken;
  }
  const BYTE* macroWatch() override {
    if (prompted) return receiveWatchNone;
    return everyMacro ? receiveWatchEvery : prompt_;
  }
  void screenCommand(UINT, LPARAM) override {}
  void setAttributes(BYTE, BYTE) override {}
  void swapAttributes() override {}
  void setCursorKeys(bool) override {}
  void answerScreenSize() override {}
  void startTransfer(ReceiveTransfer) override {}
  bool transferRunning() override { return false; }

 private:
  void mark(char m) {
    screen += m;
    if (path->macroTap) macro += m;
  }
  BYTE lineEnd_[256] = {};
  BYTE prompt_[256] = {};
};

struct Streams {
  std::string screen, macro, log;
};

struct Options {
  bool tap, escapeCut, everyShown, everyMacro, quiet = false;
};

Streams run(const Options& o, const std::vector<std::string>& pieces) {
  ActingSink sink;
  sink.everyShown = o.everyShown;
  sink.everyMacro = o.everyMacro;
  sink.quiet = o.quiet;
  ReceivePath path(sink);
  sink.path = &path;
  ReceiveWindow window(path);
  EXPECT_TRUE(window.ok());
  EXPECT_TRUE(path.allocConverter());
  path.setCode(kCodeShiftJis, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  path.setTerminalType(ESCAPE_TYPE_VT100);
  path.macroTap = o.tap ? 1 : 0;
  path.escapeCut = o.escapeCut ? 1 : 0;
  for (const std::string& piece : pieces) path.feed(piece);
  return {sink.screen, sink.macro, sink.log};
}

TEST(ReceiveOrder, AConsumersActHoldsFromTheNextByte) {
  // The modem's answer and the host's prompt in one read; the escape
  // sequence after CONNECT is logged unless the escape is cut.
  const std::string input = "CONNECT 9600\r\n\x1b[1mlogin: guest";
  for (const Options o :
       {Options{true, false, false, false}, Options{true, true, false, false},
        Options{false, false, false, false}, Options{false, true, false, false},
        Options{true, false, true, true}, Options{false, false, true, false},
        Options{true, true, true, false}, Options{true, false, false, true},
        Options{true, false, false, false, true}, Options{true, true, false, false, true},
        Options{true, false, true, false, true}, Options{true, true, false, true, true}}) {
    SCOPED_TRACE(std::string(o.tap ? "tap" : "no tap") + (o.escapeCut ? ", escape cut" : "") +
                 (o.everyShown ? ", every shown byte watched" : "") +
                 (o.everyMacro ? ", every macro byte watched" : "") +
                 (o.quiet ? ", quiet bytes taken at once" : ""));
    // The line end reaches the screen, then the act; the macro interpreter
    // takes the converted byte after its display, so after the act.  The
    // prompt's ':' stops the log only once the macro has it.
    const Streams expected{
        "CONNECT 9600\r|\nlogin:" + std::string(o.tap ? "#" : "") + " guest",
        o.tap ? "CONNECT 9600|\r\n\x1b[1mlogin:# guest" : "",
        std::string(o.escapeCut ? "\n" : "\n\x1b[1m") + (o.tap ? "login:" : "login: guest")};
    std::vector<std::vector<std::string>> feeds = {{input}};
    for (size_t at = 1; at < input.size(); ++at) {
      feeds.push_back({input.substr(0, at), input.substr(at)});
    }
    feeds.emplace_back();
    for (char ch : input) feeds.back().emplace_back(1, ch);
    for (const auto& pieces : feeds) {
      SCOPED_TRACE(std::to_string(pieces.size()) + " pieces, first " +
                   std::to_string(pieces[0].size()));
      const Streams got = run(o, pieces);
      EXPECT_EQ(got.screen, expected.screen);
      EXPECT_EQ(got.macro, expected.macro);
      EXPECT_EQ(got.log, expected.log);
    }
  }
}

}  // namespace
