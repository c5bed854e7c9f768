// Throughput of received text onto a painted screen: code converter,
// escape decoder and the screen pane's window, shown (offscreen) and
// painting at every flush, one flush per block as a read from the line
// brings it; beside libvterm's state and screen layers fed the same stream
// in the same run (they draw nothing).  The streams are those of the
// screen benchmark: plain text, Japanese text and an SGR-heavy VT100 host.
// libvterm reads the Japanese stream as UTF-8; both rates count the
// Shift-JIS stream's bytes.
//
//   receive_bench [MiB per stream [plain|japanese|sgr|all [frame ms]]]
//   (default 64 MiB, all three, frames of 16 ms; 0 ms paints every block)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pane_host.h"
#include "screen_streams.h"
#include "shell/settings.h"

namespace {

using namespace screenbench;

// The pane's frame interval (ms); the program's default unless given.
UINT frameInterval = 16;

// Seconds for the stream through a shown pane of 80 x 24 cells; the
// program's loop (here: emptying the queue after each block) brings the
// frame timer's paints.
double runPane(const std::string& input) {
  panetest::setUpPaneSettings();
  panetest::PaneHostOptions options;
  const TEXTMETRIC* metrics = panetest::viewMetrics();
  const int lh = static_cast<int>(metrics->tmHeight) + Settings.View.Space;
  options.clientWidth =
      2 * Settings.View.EdgeSpace + kColumns * static_cast<int>(metrics->tmAveCharWidth);
  options.clientHeight = kRows * lh;
  Settings.View.Width = kColumns;
  options.frameInterval = frameInterval;
  panetest::PaneHost host(options);
  if (!host.ok() || host.pane()->lastRow() + 1 != kRows) {
    std::fputs("receive_bench: no pane of 80 x 24\n", stderr);
    std::exit(1);
  }
  const double start = now();
  for (size_t at = 0; at < input.size(); at += kBlock) {
    host.feed(std::string_view(input).substr(at, kBlock));
    panetest::pumpPending();
  }
  return now() - start;
}

void report(const char* name, const std::string& input, const std::string& vtermInput, bool utf8) {
  const double mib = static_cast<double>(input.size()) / (1024.0 * 1024.0);
  const double ours = runPane(input);
  std::printf("%-10s %7.1f MiB  painted pane %8.1f MiB/s", name, mib, mib / ours);
  if (haveVterm()) {
    const double theirs = runVterm(vtermInput, utf8);
    std::printf("  libvterm %8.1f MiB/s  ratio %.2f\n", mib / theirs, theirs / ours);
  } else {
    std::printf("  libvterm not built in (libvterm-dev missing)\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Shown windows without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const double mib = argc > 1 ? std::atof(argv[1]) : 64.0;
  const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);
  const std::string only = argc > 2 && std::string(argv[2]) != "all" ? argv[2] : "";
  if (argc > 3) frameInterval = static_cast<UINT>(std::atoi(argv[3]));
  forEachStream(bytes, only, report);
  return 0;
}
