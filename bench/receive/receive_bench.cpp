// Throughput of received text through the terminal window of a session:
// the real communication core (QORCORE32) reading a line whose far end a
// writer thread fills (a pty for a serial session, a loopback telnet
// connection for a network session), the window's receive pump, its
// receive path and its screen pane painting (offscreen) as the program
// does; beside the same receive path into a windowless screen, and
// libvterm's state and screen layers (they draw nothing), fed the same
// streams.  The streams are those of the screen benchmark: plain text,
// Japanese text and an SGR-heavy VT100 host.  libvterm reads the Japanese
// stream as UTF-8; all rates (MiB/s) count the Shift-JIS stream's bytes.
//
// The pty session is measured against variants of itself: five login
// scripts waiting for prompts the streams never hold, a capture log (in
// the benchmark's folder, the escape sequences kept), both, the status
// and command-icon bar shown (a second pty session whose window carries
// it), and the backlog pane shown (and fed, as it always is).  The
// received file-name catcher runs in every run.  Each round runs every
// variant right after a plain run, the order turning round by round;
// the figures are medians over the rounds, a share being the median of
// the rounds' variant-to-plain ratios (1.00: as fast as plain).
//
// How many reads and paints a run takes depends on how the writer and
// the window meet, so the wall-clock rate wanders from run to run.  Two
// figures do not depend on it: "cpu-paint", the rate per second of the
// GUI thread's work outside the screen pane's paints (their time is taken
// around WM_PAINT), and "fed", the thread's CPU rate when the stream is
// handed to the same window's receive path directly in the blocks the
// pump reads (256 bytes), with the screen pane drawn once at the end.
// Columns: wall, cpu (per second of the GUI thread's work), cpu-paint,
// paints and milliseconds a paint, fed; the shares of wall, cpu,
// cpu-paint (c-p) and fed, and "best": the least fed CPU of the plain
// runs over the least of the variant's (the other work of a loaded
// machine only adds to a run's CPU).
//
//   receive_bench [MiB per stream [plain|japanese|sgr|all [rounds [variant...]]]]
//   (default 16 MiB, all three, 5 rounds, every variant; the variants by
//   name: scripts, log, scripts+log, bar, pane)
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
#include <string>
#include <thread>
#include <vector>

#include "program/first_windows.h"
#include "program/startup.h"
#include "screen_streams.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "terminal/activity.h"
#include "terminal/capture_log.h"
#include "terminal/commands.h"
#include "terminal/icon_bar.h"
#include "terminal/pane_window.h"
#include "terminal/panes.h"
#include "terminal/receive_path.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_window.h"
#include "testsupport/loopback.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "win/winsock.h"

namespace {

using namespace screenbench;

// The receive pump's reads between two looks at the clock.
constexpr size_t kPumpBlock = 256;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "receive_bench: %s\n", what);
  std::exit(1);
}

// CPU seconds of the calling thread.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether the first row shows the (ASCII) mark alone, blanks after it
// aside: a look at the cells after every message, without converting them.
bool showsMark(const ScreenPane& pane, const std::string& mark) {
  const ScreenLine line = pane.line(0);
  const int used = line.used();
  const int length = static_cast<int>(mark.size());
  if (used < length || std::memcmp(line.text(), mark.data(), mark.size()) != 0) return false;
  for (int c = length; c < used; ++c) {
    if (line.text()[c] != ' ') return false;
  }
  return true;
}

// The screen panes' paints: how many, and the GUI thread's seconds in
// them (every pane window's procedure is wrapped).
struct PaintCount {
  int paints = 0;
  double seconds = 0;
};
PaintCount paintCount;
WNDPROC screenPaneProc = nullptr;

LRESULT CALLBACK countingPaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return CallWindowProc(screenPaneProc, hwnd, message, wParam, lParam);
  const double start = threadSeconds();
  const LRESULT result = CallWindowProc(screenPaneProc, hwnd, message, wParam, lParam);
  paintCount.seconds += threadSeconds() - start;
  ++paintCount.paints;
  return result;
}

// One run's figures.
struct Sample {
  double wall = 0;   // seconds from the first byte to the end shown
  double busy = 0;   // seconds the GUI thread worked in that time
  double paint = 0;  // of which in the screen pane's paints
  int paints = 0;
};

// One session's terminal window and the far end of its line.
struct Session {
  TerminalWindow* window = nullptr;
  int farEnd = -1;      // written by the writer thread
  bool telnet = false;  // IAC bytes go doubled
};

std::string doubledIac(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == 0xFF) out += c;
  }
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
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

// The end of a run: the screen cleared and a mark of its own at the top.
std::string endMark() {
  static int round = 0;
  return "QOR-END-" + std::to_string(++round);
}

std::string tailFor(const std::string& mark) { return "\r\n\x1b[0m\x1b[H\x1b[2J" + mark; }

// Handles messages until the window shows the mark.
void pumpUntilShown(const Session& session, const std::string& mark) {
  MSG msg;
  while (!showsMark(*session.window->screenModel(), mark) && GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// What a variant of the pty run sets up before and takes down after.
enum class Variant { Plain, Scripts, Log, ScriptsAndLog, Bar, Pane };

constexpr Variant kVariants[] = {Variant::Scripts, Variant::Log, Variant::ScriptsAndLog,
                                 Variant::Bar, Variant::Pane};

// Each variant's word on the command line and its row's name, in the
// order of Variant.
struct VariantNames {
  const char* argument;
  const char* row;
};
constexpr VariantNames kVariantNames[] = {{"plain", "pty"}, {"scripts", "+5 scripts"},
                                          {"log", "+log"},  {"scripts+log", "+scripts+log"},
                                          {"bar", "+bar"},  {"pane", "+backlog pane"}};

const char* variantArgument(Variant v) { return kVariantNames[static_cast<int>(v)].argument; }
const char* variantName(Variant v) { return kVariantNames[static_cast<int>(v)].row; }

// The program's services as its start-up brings them up, in a private
// home folder: two serial sessions on ptys (the second one's window with
// the status and command-icon bar) and a network session connected to a
// loopback telnet peer.
class Program {
 public:
  Program() : folder_("qorrecvbench") {
    if (!folder_.ok() || !pty_.ok() || !barPty_.ok()) fail("no folder or pty");
    pty_.makeSlaveRaw();
    barPty_.makeSlaveRaw();
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    const std::string run = folder_ / "run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QOR_COM1", pty_.name().c_str(), 1);
    setenv("QOR_COM2", barPty_.name().c_str(), 1);
    if (loadResourceLibrary() != 1 || allocGlobalBlocks() != 1) fail("no resources");
    readDriverName();
    if (bindCoreDriver() != 1 || startCoreTimer() != 1) fail("no core");
    loadSettings();
    for (int i = 0; i < kSessionCount; ++i) Settings.Port[i].Escape = ESCAPE_TYPE_VT100;
    Settings.View.Width = kColumns;
    terminalServices.captureLog = makeSessionCaptureLog;
    pty.window = openWindow(1);
    pty.farEnd = pty_.master();
    paneMakers.commandIconBar = makeSmartIconBar;
    bar.window = openWindow(2);
    paneMakers.commandIconBar = nullptr;
    if (bar.window->smartIconBar == nullptr) fail("no command-icon bar");
    bar.farEnd = barPty_.master();
    telnet.window = openWindow(serialPortCount + 1);
    telnet.farEnd = connectTelnet(telnet.window);
    telnet.telnet = true;
  }

  Session pty;
  Session bar;
  Session telnet;

  // The session that runs a variant, set up for it.
  const Session& enter(Variant v) {
    switch (v) {
      case Variant::Plain:
        break;
      case Variant::Scripts:
        addScripts();
        break;
      case Variant::Log:
        startLog();
        break;
      case Variant::ScriptsAndLog:
        startLog();
        addScripts();
        break;
      case Variant::Bar:
        return bar;
      case Variant::Pane:
        SendMessage(pty.window->window(), WM_COMMAND, CMD_BACKLOG_SHOW, 0);
        if ((SendMessage(pty.window->window(), WM_COMMAND, CMD_QUERY_ACTIVITY, ACTIVITY_BACKLOG) &
             ACTIVITY_BACKLOG) == 0) {
          fail("the backlog pane did not show");
        }
        break;
    }
    return pty;
  }

  void leave(Variant v) {
    switch (v) {
      case Variant::Plain:
      case Variant::Bar:
        break;
      case Variant::Scripts:
        pty.window->clearScripts();
        break;
      case Variant::Log:
        stopLog();
        break;
      case Variant::ScriptsAndLog:
        pty.window->clearScripts();
        stopLog();
        break;
      case Variant::Pane:
        SendMessage(pty.window->window(), WM_COMMAND, CMD_BACKLOG_HIDE, 0);
        break;
    }
  }

  // From the first byte written until the window shows the end.
  static Sample run(const Session& session, const std::string& input) {
    const std::string mark = endMark();
    const std::string tail = tailFor(mark);
    const std::string stream = session.telnet ? doubledIac(input) : input;
    const PaintCount before = paintCount;
    const double startBusy = threadSeconds();
    const double start = now();
    std::thread writer([&] {
      writeAll(session.farEnd, stream);
      writeAll(session.farEnd, tail);
    });
    pumpUntilShown(session, mark);
    Sample s;
    s.wall = now() - start;
    s.busy = threadSeconds() - startBusy;
    s.paint = paintCount.seconds - before.seconds;
    s.paints = paintCount.paints - before.paints;
    writer.join();
    return s;
  }

  // The stream handed to the window's receive path directly, in the
  // blocks the receive pump reads, as receiveAndDispatch does (the bar
  // ticked once a second); the screen drawn at the end.
  static Sample feed(const Session& session, const std::string& input) {
    TerminalWindow* w = session.window;
    ReceivePath& path = w->receivePath();
    path.escapeCut = Settings.Startup.EscapeCut;
    path.logTap = w->activity.logging && w->captureLog != nullptr ? 1 : 0;
    const std::string mark = endMark();
    const std::string stream = input + tailFor(mark);
    const auto* bytes = reinterpret_cast<const BYTE*>(stream.data());
    const PaintCount before = paintCount;
    const double startBusy = threadSeconds();
    const double start = now();
    DWORD deadline = GetTickCount() + 1000;
    for (size_t at = 0; at < stream.size(); at += kPumpBlock) {
      path.receive(bytes + at, std::min(kPumpBlock, stream.size() - at));
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
        deadline += 1000;
        if (w->smartIconBar != nullptr) w->smartIconBar->tick();
      }
    }
    path.flush();
    if (w->screenPane != nullptr) w->screenPane->flushScreen();
    pumpUntilShown(session, mark);
    Sample s;
    s.wall = now() - start;
    s.busy = threadSeconds() - startBusy;
    s.paint = paintCount.seconds - before.seconds;
    s.paints = paintCount.paints - before.paints;
    return s;
  }

 private:
  void addScripts() {
    for (int k = 0; k < kScriptSlots; ++k) {
      const std::string script = "[QOR-PROMPT-" + std::to_string(k) + ">]'";
      pty.window->addScript(script.c_str(), 0);
    }
    pty.window->runScripts();
  }

  void startLog() {
    SendMessage(pty.window->window(), WM_COMMAND, CMD_LOG_START,
                reinterpret_cast<LPARAM>("bench.log"));
    if (!pty.window->activity.logging) fail("the capture log did not start");
  }

  void stopLog() {
    SendMessage(pty.window->window(), WM_COMMAND, CMD_LOG_STOP, 0);
    unlink((folder_ / "bench.log").c_str());
  }

  static TerminalWindow* openWindow(int sessionIndex) {
    HWND hwnd = TerminalWindow::open(sessionIndex, SW_SHOWNORMAL);
    TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window == nullptr) fail("no terminal window");
    fitRows(window);
    if (window->screenPane == nullptr) fail("no screen pane");
    // A window that opens with the carrier present starts the capture log
    // the settings name (a pty shows the carrier): the plain runs log
    // nothing.
    SendMessage(window->window(), WM_COMMAND, CMD_LOG_STOP, 0);
    if (window->activity.logging) fail("the capture log did not stop");
    // Every pane window has the same procedure.
    const HWND pane = window->screenPane->window();
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtr(pane, GWLP_WNDPROC));
    if (current != countingPaneProc) {
      screenPaneProc = current;
      SetWindowLongPtr(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingPaneProc));
    }
    return window;
  }

  // The window's height for kRows rows of the view font.
  static void fitRows(TerminalWindow* window) {
    HWND hwnd = window->window();
    const int lineHeight = static_cast<int>(viewFontMetrics.tmHeight) + Settings.View.Space;
    for (int attempt = 0; attempt < 3 && window->screenModel()->rowCount() != kRows; ++attempt) {
      RECT outer, client;
      GetWindowRect(hwnd, &outer);
      GetClientRect(hwnd, &client);
      const int height = (outer.bottom - outer.top) - client.bottom + window->topReserve +
                         window->bottomReserve + kRows * lineHeight;
      SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (window->screenModel()->rowCount() != kRows ||
        window->screenModel()->columnCount() != kColumns) {
      fail("no window of 80 x 24 cells");
    }
  }

  // The window's port calls a loopback listener, as the dialler would;
  // the accepted end, non-blocking.
  static int connectTelnet(TerminalWindow* window) {
    uint16_t port = 0;
    const int listener = qor::testing::listenLoopback(4, &port);
    if (listener < 0) fail("no loopback listener");
    const std::string service = std::to_string(port);
    if (!core.CallHost(window->window(), window->port, "127.0.0.1", service.c_str())) {
      fail("no telnet call");
    }
    // The outcome comes to the window as a notice, which the program's
    // dialler answers; here the benchmark does.
    MSG msg;
    for (;;) {
      if (GetMessage(&msg, nullptr, 0, 0) <= 0) fail("no connect notice");
      if (msg.message == CORE_CONNECT_RESULT && msg.hwnd == window->window()) break;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    const int peer = qor::testing::acceptWithin(listener, 5000);
    qor::testing::closeFd(listener);
    if (peer < 0 || msg.lParam == CORE_CONNECT_FAILED || WSAGETSELECTERROR(msg.lParam) != 0) {
      fail("the telnet call failed");
    }
    core.DoneCallHost(window->window(), window->port, TRUE);
    fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
    return peer;
  }

  qor::testing::TempFolder folder_;
  qor::testing::PtyPair pty_;
  qor::testing::PtyPair barPty_;
};

Program* program = nullptr;
int rounds = 5;
std::vector<Variant> chosen;

// Seconds for the stream through the receive path into a windowless
// screen, in blocks as reads from a line bring it.
double runWindowless(const std::string& input) {
  ScreenSession session;
  ScreenSessionOptions options;
  options.columns = kColumns;
  options.rows = kRows;
  if (!session.open(options)) fail("no windowless session");
  const double start = now();
  for (size_t at = 0; at < input.size(); at += kBlock) {
    session.feed(std::string_view(input).substr(at, kBlock));
  }
  return now() - start;
}

// A variant's samples and those of the plain runs paired with them.
struct Series {
  std::vector<Sample> runs, plainRuns, fed, plainFed;
};

// The least CPU seconds of the runs: what is left when the other work
// of a loaded machine happened not to get in the way.
double leastSeconds(const std::vector<Sample>& runs) {
  double least = 0;
  for (const Sample& s : runs) {
    if (least == 0 || s.busy < least) least = s.busy;
  }
  return least;
}

double rate(double mib, double seconds) { return seconds > 0 ? mib / seconds : 0; }

void printRow(const char* name, double mib, const std::vector<Sample>& runs,
              const std::vector<Sample>& fed, const std::vector<double>& shares) {
  std::vector<double> wall, busy, unpainted, paints, perPaint, fedCpu;
  for (const Sample& s : runs) {
    wall.push_back(rate(mib, s.wall));
    busy.push_back(rate(mib, s.busy));
    unpainted.push_back(rate(mib, s.busy - s.paint));
    paints.push_back(s.paints);
    perPaint.push_back(s.paints > 0 ? 1000 * s.paint / s.paints : 0);
  }
  for (const Sample& s : fed) fedCpu.push_back(rate(mib, s.busy));
  std::printf("  %-14s %7.1f %7.1f %9.1f %7.0f %6.2f %7.1f", name, median(wall), median(busy),
              median(unpainted), median(paints), median(perPaint), median(fedCpu));
  if (shares.empty()) {
    std::printf("\n");
  } else {
    std::printf("    %4.2f %4.2f %4.2f  %4.2f %4.2f\n", shares[0], shares[1], shares[2], shares[3],
                shares[4]);
  }
}

void report(const char* name, const std::string& input, const std::string& vtermInput, bool utf8) {
  const double mib = static_cast<double>(input.size()) / (1024.0 * 1024.0);
  const int count = static_cast<int>(chosen.size());
  std::vector<Series> series(chosen.size());
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < count; ++i) {
      // The order of the variants turns from round to round.
      const int k = (i + r) % count;
      const Variant v = chosen[k];
      Series& s = series[k];
      // Plain first in even rounds, the variant first in odd ones.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn + r) % 2 == 0) {
          s.plainRuns.push_back(Program::run(program->pty, input));
          s.plainFed.push_back(Program::feed(program->pty, input));
        } else {
          s.runs.push_back(Program::run(program->enter(v), input));
          program->leave(v);
          s.fed.push_back(Program::feed(program->enter(v), input));
          program->leave(v);
        }
      }
    }
  }
  const Sample telnet = Program::run(program->telnet, input);
  const double windowless = runWindowless(input);
  std::printf("%s, %.1f MiB, %d rounds; medians (MiB/s; shares: variant/plain of the same round)\n",
              name, mib, rounds);
  std::printf("  %-14s %7s %7s %9s %7s %6s %7s    %s\n", "", "wall", "cpu", "cpu-paint", "paints",
              "ms/pt", "fed", "shares: wall  cpu  c-p   fed  best");
  std::vector<Sample> plainRuns, plainFed;
  for (const Series& s : series) {
    plainRuns.insert(plainRuns.end(), s.plainRuns.begin(), s.plainRuns.end());
    plainFed.insert(plainFed.end(), s.plainFed.begin(), s.plainFed.end());
  }
  printRow(variantName(Variant::Plain), mib, plainRuns, plainFed, {});
  for (int k = 0; k < count; ++k) {
    const Series& s = series[k];
    std::vector<double> wall, busy, unpainted, fed;
    for (size_t i = 0; i < s.runs.size(); ++i) {
      wall.push_back(s.plainRuns[i].wall / s.runs[i].wall);
      busy.push_back(s.plainRuns[i].busy / s.runs[i].busy);
      unpainted.push_back((s.plainRuns[i].busy - s.plainRuns[i].paint) /
                          (s.runs[i].busy - s.runs[i].paint));
      fed.push_back(s.plainFed[i].busy / s.fed[i].busy);
    }
    printRow(variantName(chosen[k]), mib, s.runs, s.fed,
             {median(wall), median(busy), median(unpainted), median(fed),
              leastSeconds(s.plainFed) / leastSeconds(s.fed)});
  }
  std::printf("  telnet %.1f (cpu %.1f)  windowless %.1f", rate(mib, telnet.wall),
              rate(mib, telnet.busy), rate(mib, windowless));
  if (haveVterm()) {
    std::printf("  libvterm %.1f\n", rate(mib, runVterm(vtermInput, utf8)));
  } else {
    std::printf("  libvterm not built in (libvterm-dev missing)\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Shown windows without a display; the program's libraries from the
  // build's install folder.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_BIN_DIR", QOR_BIN_DIR, 0);
  const double mib = argc > 1 ? std::atof(argv[1]) : 16.0;
  const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);
  const std::string only = argc > 2 && std::string(argv[2]) != "all" ? argv[2] : "";
  if (argc > 3) rounds = std::max(1, std::atoi(argv[3]));
  for (Variant v : kVariants) {
    bool wanted = argc <= 4;
    for (int i = 4; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], variantArgument(v)) == 0;
    if (wanted) chosen.push_back(v);
  }
  if (chosen.empty()) fail("no such variant");
  program = new Program;
  forEachStream(bytes, only, report);
  // The program ends with its services up, as a killed program would.
  std::fflush(stdout);
  _exit(0);
}
