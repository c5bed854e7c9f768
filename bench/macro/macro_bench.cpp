// The macro engine's cost on the terminal window's receive path, and the
// speed of its instructions.
//
// A serial session's terminal window with its macro engine (as the
// program opens one: the real core reading a pty whose far end a writer
// thread fills, the receive pump, the receive path with its macro tap,
// the painting screen pane) takes FILE three ways in each round: with no
// macro, with a macro waiting on a list of 16 patterns that FILE never
// holds, and (for comparison) through a second session's window that has
// no engine, so nothing taps its receive path.  Each rate is MiB per
// second of wall time, with MiB per CPU second of the program's thread in
// brackets; the waiting macro's share of the path with no macro is that of
// the medians of the CPU seconds (and of the wall seconds).  A byte that
// completes a pattern afterwards must make the macro answer.
//
// Then a macro counting with arithmetic and a jump runs untraced, and
// with the debugger tracing it, its window hidden and shown: instructions
// per second of CPU of the program's thread (wall in brackets).
//
//   macro_bench FILE [ROUNDS [INSTRUCTIONS]]   (default 3 rounds, 3,000,000;
//                                              0: no instruction runs)
//   macro_bench --patterns                     the 16 texts, one a line
//
// Lines of the output are "key value..." (bench/macro/run.sh reads them).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "macro/assembler.h"
#include "macro/debugger.h"
#include "macro/engine.h"
#include "program/startup.h"
#include "resource_ids.h"
#include "shell/core_driver.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/screen_pane.h"
#include "terminal/terminal_window.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"

namespace {

// Texts a host might prompt with; FILE (run.sh's) never holds them, but
// most begin with bytes and words it is full of.
constexpr const char* kPatterns[16] = {
    "line ok>",      "login: ",      "text mode#",  "host down!",       "of course$", "the end %",
    "output ready>", "plain ASCII:", "ascii mode>", "end of data",      "Password:",  "NO CARRIER",
    "CONNECT 9600",  "BUSY!",        "tail -f log", "00000 bytes left",
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "macro_bench: %s\n", what);
  std::exit(1);
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void writeAll(int fd, const char* bytes, size_t size) {
  size_t at = 0;
  while (at < size) {
    const ssize_t n = write(fd, bytes + at, size - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      fail("write to the line failed");
    } else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

// Handles every message waiting, without blocking.
void pumpWaiting() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Whether the first row shows the (ASCII) mark, blanks after it aside.
bool showsMark(const ScreenPane& pane, const std::string& mark) {
  const ScreenLine line = pane.line(0);
  const int used = line.used();
  if (used < static_cast<int>(mark.size()) ||
      std::memcmp(line.text(), mark.data(), mark.size()) != 0) {
    return false;
  }
  for (int c = static_cast<int>(mark.size()); c < used; ++c) {
    if (line.text()[c] != ' ') return false;
  }
  return true;
}

MacroEngineWindow* madeEngine = nullptr;

MacroEngine* makeEngine(TerminalWindow* window) {
  madeEngine = MacroEngineWindow::createEngine(window->window(), window->session);
  return madeEngine;
}

struct Line {
  TerminalWindow* window = nullptr;
  qor::testing::PtyPair pty;
};

struct Seconds {
  double wall = 0;
  double busy = 0;  // CPU of the program's thread
};

class Bench {
 public:
  Bench() : folder_("qormacrobench") {
    if (!folder_.ok() || !tapped_.pty.ok() || !plain_.pty.ok()) fail("no folder or pty");
    tapped_.pty.makeSlaveRaw();
    plain_.pty.makeSlaveRaw();
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    const std::string run = folder_ / "run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QOR_COM1", tapped_.pty.name().c_str(), 1);
    setenv("QOR_COM2", plain_.pty.name().c_str(), 1);
    if (loadResourceLibrary() != 1 || allocGlobalBlocks() != 1) fail("no resources");
    readDriverName();
    if (bindCoreDriver() != 1 || startCoreTimer() != 1) fail("no core");
    loadSettings();
    for (int i = 0; i < kSessionCount; ++i) Settings.Port[i].Escape = ESCAPE_TYPE_VT100;
    Settings.View.Width = 80;
    // Session 1 with its engine and the debugger, as the program has them;
    // session 2 without.
    paneMakers.macroEngine = makeEngine;
    installMacroDebugger();
    tapped_.window = openWindow(1);
    engine_ = madeEngine;
    if (engine_ == nullptr) fail("no macro engine");
    paneMakers.macroEngine = nullptr;
    plain_.window = openWindow(2);
  }

  // FILE through the window with no macro, the waiting macro, and no
  // engine, rounds times; then the check that the macro still matches.
  void receive(const std::string& input, int rounds) {
    const std::string waitFile = assemble("wait", waitSource());
    std::vector<double> none, waiting, untapped, noneWall, waitingWall, untappedWall;
    for (int r = 0; r < rounds; ++r) {
      Seconds s = run(tapped_, input);
      none.push_back(s.busy);
      noneWall.push_back(s.wall);
      if (tapped_.window->runMacro(waitFile.c_str()) == 0 || !waitingOnList()) {
        fail("the waiting macro did not start");
      }
      s = run(tapped_, input);
      if (!waitingOnList()) fail("the waiting macro stopped waiting");
      waiting.push_back(s.busy);
      waitingWall.push_back(s.wall);
      engine_->stop();
      s = run(plain_, input);
      untapped.push_back(s.busy);
      untappedWall.push_back(s.wall);
    }
    const double mib = static_cast<double>(input.size()) / (1024.0 * 1024.0);
    std::printf("mib %.1f\nrounds %d\n", mib, rounds);
    auto line = [&](const char* key, const std::vector<double>& busy,
                    const std::vector<double>& wall) {
      std::printf("%s %.1f %.1f\n", key, mib / median(wall), mib / median(busy));
    };
    line("none", none, noneWall);
    line("waiting", waiting, waitingWall);
    line("untapped", untapped, untappedWall);
    std::printf("share %.3f %.3f\n", median(none) / median(waiting),
                median(noneWall) / median(waitingWall));
    std::printf("share_of_untapped %.3f %.3f\n", median(untapped) / median(waiting),
                median(untappedWall) / median(waitingWall));
    std::fflush(stdout);
    checkMatch(waitFile);
  }

  // The counting macro untraced, traced with its debugger hidden, and
  // traced with it shown.
  void instructions(long count, int rounds) {
    // 1 + outer * (1 + 3 * inner + 3) + 1 instructions.
    constexpr long kInner = 30000;
    const long outer = std::max(1L, count / (3 * kInner));
    const long executed = 2 + outer * (4 + 3 * kInner);
    const std::string loop = assemble("count", countSource(kInner, outer));
    // The traced runs are shorter: each instruction adds a line.
    constexpr long kTracedInner = 5000;
    const long tracedExecuted = 2 + (4 + 3 * kTracedInner);
    const std::string tracedLoop = assemble("tcount", countSource(kTracedInner, 1));
    std::vector<double> plain, hidden, shown, plainWall, hiddenWall, shownWall;
    for (int r = 0; r < rounds; ++r) {
      Seconds s = runToEnd(loop);
      plain.push_back(s.busy);
      plainWall.push_back(s.wall);
      MacroDebugWindow* debugger = openDebugger();
      ShowWindow(debugger->window(), SW_HIDE);
      s = runToEnd(tracedLoop);
      hidden.push_back(s.busy);
      hiddenWall.push_back(s.wall);
      debugger = openDebugger();
      ShowWindow(debugger->window(), SW_SHOWNORMAL);
      s = runToEnd(tracedLoop);
      shown.push_back(s.busy);
      shownWall.push_back(s.wall);
      closeDebugger();
    }
    auto line = [](const char* key, long n, const std::vector<double>& busy,
                   const std::vector<double>& wall) {
      std::printf("%s %ld %.0f %.0f\n", key, n, static_cast<double>(n) / median(busy),
                  static_cast<double>(n) / median(wall));
    };
    line("instructions_untraced", executed, plain, plainWall);
    line("instructions_traced_hidden", tracedExecuted, hidden, hiddenWall);
    line("instructions_traced_shown", tracedExecuted, shown, shownWall);
    std::fflush(stdout);
  }

 private:
  static TerminalWindow* openWindow(int session) {
    HWND hwnd = TerminalWindow::open(session, SW_SHOWNORMAL);
    TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window == nullptr) fail("no terminal window");
    return window;
  }

  static std::string waitSource() {
    std::string source =
        "again: WAIT_LIST t, 0\n"
        "END\n"
        "hit: SEND_L \"HIT\\r\"\n"
        "END\n"
        "t: .table d0, 0";
    for (int i = 1; i < 16; ++i) source += ", d" + std::to_string(i) + ", 0";
    source += "\n";
    for (int i = 0; i < 16; ++i) {
      source += "d" + std::to_string(i) + ": .pattern " + quoteMacroText(kPatterns[i]) + ", hit\n";
    }
    return source;
  }

  static std::string countSource(long inner, long outer) {
    return "SET_NUM $B, 0\n"
           "o: SET_NUM $A, 0\n"
           "l: ADD_SW $A, 1\n"
           "LT $A, " +
           std::to_string(inner) +
           "\n"
           "BRANCH l, n\n"
           "n: ADD_SW $B, 1\n"
           "LT $B, " +
           std::to_string(outer) +
           "\n"
           "BRANCH o, e\n"
           "e: END\n";
  }

  std::string assemble(const std::string& name, const std::string& source) {
    const MacroAssembly assembly = assembleMacro(source);
    if (!assembly.errors.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), assembly.errors.front().c_str());
      fail("a macro did not assemble");
    }
    const std::string path = folder_ / (name + ".mbc");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(assembly.bytes.data()),
              static_cast<std::streamsize>(assembly.bytes.size()));
    if (!out.good()) fail("cannot write a macro file");
    return path;
  }

  bool waitingOnList() const {
    return engine_->isRunning() && (engine_->waitFlags() & WAIT_PATTERNS) != 0;
  }

  // Seconds from the first byte written until the window shows the end.
  static Seconds run(Line& line, const std::string& input) {
    static int round = 0;
    const std::string mark = "QOR-END-" + std::to_string(++round);
    const std::string tail = "\r\n\x1b[0m\x1b[H\x1b[2J" + mark;
    const int farEnd = line.pty.master();
    Seconds s;
    const double startBusy = threadSeconds();
    const double start = wallSeconds();
    std::thread writer([&] {
      writeAll(farEnd, input.data(), input.size());
      writeAll(farEnd, tail.data(), tail.size());
    });
    MSG msg;
    while (!showsMark(*line.window->screenModel(), mark) && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    s.wall = wallSeconds() - start;
    s.busy = threadSeconds() - startBusy;
    writer.join();
    return s;
  }

  // A pattern written after the rounds makes the macro send its answer.
  void checkMatch(const std::string& waitFile) {
    if (tapped_.window->runMacro(waitFile.c_str()) == 0 || !waitingOnList()) {
      fail("the waiting macro did not start");
    }
    const std::string text = std::string("xx ") + kPatterns[15] + " yy";
    writeAll(tapped_.pty.master(), text.data(), text.size());
    std::string answer;
    const double limit = wallSeconds() + 20;
    while (answer.find("HIT") == std::string::npos && wallSeconds() < limit) {
      pumpWaiting();
      pollfd p{tapped_.pty.master(), POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buffer[256];
        const ssize_t n = read(tapped_.pty.master(), buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, static_cast<size_t>(n));
      }
    }
    std::printf("match_check %s\n", answer.find("HIT") != std::string::npos ? "ok" : "FAILED");
    std::fflush(stdout);
    engine_->stop();
  }

  MacroDebugWindow* openDebugger() {
    if (engine_->tracer() == nullptr) {
      SendMessage(engine_->window(), WM_COMMAND, CMD_MACRO_DEBUG_OPEN, 0);
    }
    auto* debugger = static_cast<MacroDebugWindow*>(engine_->tracer());
    if (debugger == nullptr) fail("no debugger");
    SendMessage(debugger->window(), WM_COMMAND, MDBG_GO, 0);
    // An empty list for each run.
    SendMessage(debugger->listBox, LB_RESETCONTENT, 0, 0);
    return debugger;
  }

  void closeDebugger() {
    SendMessage(engine_->window(), WM_COMMAND, CMD_MACRO_DEBUG_CLOSE, 0);
    pumpWaiting();
  }

  // Seconds of a macro from its load to its end, the messages it gives way
  // to handled meanwhile.
  Seconds runToEnd(const std::string& file) {
    pumpWaiting();
    Seconds s;
    const double startBusy = threadSeconds();
    const double start = wallSeconds();
    if (tapped_.window->runMacro(file.c_str()) == 0) fail("the counting macro did not load");
    MSG msg;
    while (engine_->isRunning() && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    s.wall = wallSeconds() - start;
    s.busy = threadSeconds() - startBusy;
    return s;
  }

  qor::testing::TempFolder folder_;
  Line tapped_;
  Line plain_;
  MacroEngineWindow* engine_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--patterns") {
    for (const char* pattern : kPatterns) std::printf("%s\n", pattern);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: macro_bench FILE [ROUNDS [INSTRUCTIONS]]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_BIN_DIR", QOR_BIN_DIR, 0);
  std::ifstream in(argv[1], std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (input.empty()) fail("no input file");
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const long count = argc > 3 ? std::max(0L, std::atol(argv[3])) : 3000000L;
  auto* bench = new Bench;
  bench->receive(input, rounds);
  if (count > 0) bench->instructions(count, rounds);
  // The program ends with its services up, as a killed program would.
  std::fflush(stdout);
  _exit(0);
}
