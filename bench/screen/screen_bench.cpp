// Throughput of received text into the screen: code converter, escape
// decoder and screen pane (a windowless session, as in a terminal window
// without painting), beside libvterm's state and screen layers fed the
// same stream in the same run.  Three streams: plain text, Japanese text
// and an SGR-heavy VT100 host.  libvterm reads the Japanese stream as UTF-8
// (it has no Shift-JIS); both rates count the Shift-JIS stream's bytes.
//
//   screen_bench [MiB per stream [plain|japanese|sgr]]   (default 64, all three)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen_streams.h"
#include "terminal/screen_session.h"

namespace {

using namespace screenbench;

double runScreen(const std::string& input) {
  ScreenSession session;
  ScreenSessionOptions options;
  options.columns = kColumns;
  options.rows = kRows;
  if (!session.open(options)) {
    std::fputs("screen_bench: no session\n", stderr);
    std::exit(1);
  }
  const double start = now();
  for (size_t at = 0; at < input.size(); at += kBlock) {
    session.feed(std::string_view(input).substr(at, kBlock));
  }
  return now() - start;
}

void report(const char* name, const std::string& input, const std::string& vtermInput, bool utf8) {
  const double mib = static_cast<double>(input.size()) / (1024.0 * 1024.0);
  const double ours = runScreen(input);
  std::printf("%-10s %7.1f MiB  qorscreen %8.1f MiB/s", name, mib, mib / ours);
  if (haveVterm()) {
    const double theirs = runVterm(vtermInput, utf8);
    std::printf("  libvterm %8.1f MiB/s  ratio %.2f\n", mib / theirs, theirs / ours);
  } else {
    std::printf("  libvterm not built in (libvterm-dev missing)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 64.0;
  const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);
  const std::string only = argc > 2 ? argv[2] : "";
  forEachStream(bytes, only, report);
  return 0;
}
