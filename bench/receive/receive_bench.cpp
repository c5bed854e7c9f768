// Throughput of received text through the terminal window of a session:
// the real communication core (QORCORE32) reading a pty whose far end a
// writer thread fills, the window's receive pump, its receive path and its
// screen pane painting (offscreen) as the program does; beside the same
// receive path into a windowless screen, and libvterm's state and screen
// layers (they draw nothing), fed the same streams in the same run.  The
// streams are those of the screen benchmark: plain text, Japanese text and
// an SGR-heavy VT100 host.  libvterm reads the Japanese stream as UTF-8;
// all rates count the Shift-JIS stream's bytes.
//
//   receive_bench [MiB per stream [plain|japanese|sgr|all]]
//   (default 64 MiB, all three)
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "screen_streams.h"
#include "shell/core_driver.h"
#include "shell/font_metrics.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "terminal/screen_session.h"
#include "terminal/terminal_window.h"
#include "testsupport/pty_pair.h"
#include "testsupport/temp_folder.h"

namespace {

using namespace screenbench;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "receive_bench: %s\n", what);
  std::exit(1);
}

// The program's services as its start-up brings them up, in a private
// home folder, with the pty standing for COM1.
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
    Settings.Port[0].Escape = ESCAPE_TYPE_VT100;
    Settings.View.Width = kColumns;
    HWND hwnd = TerminalWindow::open(1, SW_SHOWNORMAL);
    window_ = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window_ == nullptr) fail("no terminal window");
    fitRows();
  }

  // Seconds from the first byte written until the window shows the end.
  double run(const std::string& input) {
    static int round = 0;
    const std::string mark = "QOR-END-" + std::to_string(++round);
    const std::string tail = "\r\n\x1b[0m\x1b[H\x1b[2J" + mark;
    const double start = now();
    std::thread writer([&] {
      writeAll(input);
      writeAll(tail);
    });
    MSG msg;
    while (screenRowText(*window_->screenModel(), 0) != mark && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    const double seconds = now() - start;
    writer.join();
    return seconds;
  }

 private:
  // The window's height for kRows rows of the view font.
  void fitRows() {
    HWND hwnd = window_->window();
    const int lineHeight = static_cast<int>(viewFontMetrics.tmHeight) + Settings.View.Space;
    for (int attempt = 0; attempt < 3 && window_->screenModel()->rowCount() != kRows; ++attempt) {
      RECT outer, client;
      GetWindowRect(hwnd, &outer);
      GetClientRect(hwnd, &client);
      const int height = (outer.bottom - outer.top) - client.bottom + kRows * lineHeight;
      SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (window_->screenModel()->rowCount() != kRows ||
        window_->screenModel()->columnCount() != kColumns) {
      fail("no window of 80 x 24 cells");
    }
  }

  void writeAll(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = write(pty_.master(), bytes.data() + at, bytes.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        fail("pty write failed");
      } else {
        pollfd p{pty_.master(), POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }

  qor::testing::TempFolder folder_;
  qor::testing::PtyPair pty_;
  TerminalWindow* window_ = nullptr;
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
  const double window = program->run(input);
  const double windowless = runWindowless(input);
  std::printf("%-9s %6.1f MiB  window %7.1f MiB/s  windowless %7.1f MiB/s", name, mib,
              mib / window, mib / windowless);
  if (haveVterm()) {
    const double theirs = runVterm(vtermInput, utf8);
    std::printf("  libvterm %7.1f MiB/s  window/libvterm %.2f\n", mib / theirs, theirs / window);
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
  program = new Program;
  forEachStream(bytes, only, report);
  // The program ends with its services up, as a killed program would.
  std::fflush(stdout);
  _exit(0);
}
