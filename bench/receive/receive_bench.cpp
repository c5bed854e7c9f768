// Throughput of received text through the terminal window of a session:
// the real communication core (QORCORE32) reading a line whose far end a
// writer thread fills (a pty for a serial session, a loopback telnet
// connection for a network session), the window's receive pump, its
// receive path and its screen pane painting (offscreen) as the program
// does; beside the same receive path into a windowless screen, and
// libvterm's state and screen layers (they draw nothing), fed the same
// streams in the same run.  For the windows the rate per second of work
// of the program's thread follows in brackets: the far end, the core's
// receive thread and the kernel work beside it, and on a loaded machine
// the window also waits for them.  The streams are those of the screen
// benchmark: plain text, Japanese text and an SGR-heavy VT100 host.
// libvterm reads the Japanese stream as UTF-8; all rates (MiB/s) count
// the Shift-JIS stream's bytes.  The pty session runs each stream again
// with five login scripts waiting for prompts the streams never hold,
// with a capture log (in the benchmark's folder, the escape sequences
// kept), and with both; each rate's share of the plain run's follows.
//
//   receive_bench [MiB per stream [plain|japanese|sgr|all [bar]]]
//   (default 64 MiB, all three; "bar": the windows carry their status
//   and command-icon bar, as the program's do)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "terminal/icon_bar.h"
#include "screen_streams.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "program/first_windows.h"
#include "program/startup.h"
#include "terminal/capture_log.h"
#include "terminal/commands.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_window.h"
#include "testsupport/loopback.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"
#include "win/winsock.h"

namespace {

using namespace screenbench;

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

// The program's services as its start-up brings them up, in a private
// home folder: a serial session on a pty and a network session connected
// to a loopback telnet peer.
class Program {
 public:
  Program() : folder_("qorrecvbench") {
    if (!folder_.ok() || !pty_.ok()) fail("no folder or pty");
    pty_.makeSlaveRaw();
    setenv("QORDIR", folder_.path().c_str(), 1);
    setenv("QOR_REGISTRY_FILE", (folder_ / "registry").c_str(), 1);
    const std::string run = folder_ / "run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QOR_COM1", pty_.name().c_str(), 1);
    if (loadResourceLibrary() != 1 || allocGlobalBlocks() != 1) fail("no resources");
    readDriverName();
    if (bindCoreDriver() != 1 || startCoreTimer() != 1) fail("no core");
    loadSettings();
    for (int i = 0; i < kSessionCount; ++i) Settings.Port[i].Escape = ESCAPE_TYPE_VT100;
    Settings.View.Width = kColumns;
    terminalServices.captureLog = makeSessionCaptureLog;
    pty.window = openWindow(1);
    pty.farEnd = pty_.master();
    telnet.window = openWindow(serialPortCount + 1);
    telnet.farEnd = connectTelnet(telnet.window);
    telnet.telnet = true;
  }

  Session pty;
  Session telnet;

  // The session's capture log under name (empty: stopped); the log file.
  std::string logTo(const Session& session, const char* name) {
    SendMessage(session.window->window(), WM_COMMAND,
                name[0] != '\0' ? CMD_LOG_START : CMD_LOG_STOP, reinterpret_cast<LPARAM>(name));
    return folder_ / name;
  }

  // Seconds from the first byte written until the window shows the end;
  // the seconds the window's thread (the program's GUI thread) worked in
  // that time in *busy.
  static double run(const Session& session, const std::string& input, double* busy) {
    static int round = 0;
    const std::string mark = "QOR-END-" + std::to_string(++round);
    const std::string tail = "\r\n\x1b[0m\x1b[H\x1b[2J" + mark;
    const std::string stream = session.telnet ? doubledIac(input) : input;
    const double startBusy = threadSeconds();
    const double start = now();
    std::thread writer([&] {
      writeAll(session.farEnd, stream);
      writeAll(session.farEnd, tail);
    });
    MSG msg;
    while (!showsMark(*session.window->screenModel(), mark) &&
           GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    const double seconds = now() - start;
    *busy = threadSeconds() - startBusy;
    writer.join();
    return seconds;
  }

 private:
  static TerminalWindow* openWindow(int sessionIndex) {
    HWND hwnd = TerminalWindow::open(sessionIndex, SW_SHOWNORMAL);
    TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window == nullptr) fail("no terminal window");
    fitRows(window);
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
};

Program* program = nullptr;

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

void report(const char* name, const std::string& input, const std::string& vtermInput, bool utf8) {
  const double mib = static_cast<double>(input.size()) / (1024.0 * 1024.0);
  double ptyBusy = 0;
  double telnetBusy = 0;
  const double pty = Program::run(program->pty, input, &ptyBusy);
  const double telnet = Program::run(program->telnet, input, &telnetBusy);
  // The same pty run with five login scripts waiting for prompts that
  // never come (the received file-name catcher runs in every run).
  TerminalWindow* window = program->pty.window;
  for (int k = 0; k < kScriptSlots; ++k) {
    const std::string script = "[QOR-PROMPT-" + std::to_string(k) + ">]'";
    window->addScript(script.c_str(), 0);
  }
  window->runScripts();
  double scriptsBusy = 0;
  const double scripts = Program::run(program->pty, input, &scriptsBusy);
  window->clearScripts();
  const double windowless = runWindowless(input);
  double loggedBusy = 0;
  const std::string log = program->logTo(program->pty, "bench.log");
  const double logged = Program::run(program->pty, input, &loggedBusy);
  for (int k = 0; k < kScriptSlots; ++k) {
    const std::string script = "[QOR-PROMPT-" + std::to_string(k) + ">]'";
    window->addScript(script.c_str(), 0);
  }
  window->runScripts();
  double allBusy = 0;
  const double all = Program::run(program->pty, input, &allBusy);
  window->clearScripts();
  program->logTo(program->pty, "");
  unlink(log.c_str());
  std::printf("%-9s %5.1f MiB  window: pty %6.1f (%6.1f) telnet %6.1f (%6.1f)  windowless %6.1f",
              name, mib, mib / pty, mib / ptyBusy, mib / telnet, mib / telnetBusy,
              mib / windowless);
  std::printf("  pty+5 scripts %6.1f (%6.1f) = %4.2f  pty+log %6.1f (%6.1f) = %4.2f", mib / scripts,
              mib / scriptsBusy, pty / scripts, mib / logged, mib / loggedBusy, pty / logged);
  std::printf("  pty+scripts+log %6.1f (%6.1f) = %4.2f of pty", mib / all, mib / allBusy,
              pty / all);
  if (haveVterm()) {
    std::printf("  libvterm %6.1f\n", mib / runVterm(vtermInput, utf8));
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
  const double mib = argc > 1 ? std::atof(argv[1]) : 64.0;
  const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);
  const std::string only = argc > 2 && std::string(argv[2]) != "all" ? argv[2] : "";
  if (argc > 3 && std::string(argv[3]) == "bar") paneMakers.commandIconBar = makeSmartIconBar;
  program = new Program;
  forEachStream(bytes, only, report);
  // The program ends with its services up, as a killed program would.
  std::fflush(stdout);
  _exit(0);
}
