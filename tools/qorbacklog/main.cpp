// qorbacklog: the backlog's ring, file and search without a window.
//
//   qorbacklog [--width N] [--tab N] [--units N] [--keep N] [--load FILE]...
//              [--save FILE] [--lines] [--search TEXT --from LINE --forward|--back]
//
// The files are loaded into a ring of N 16 KB units (default 20) of lines
// N bytes wide (default 80; 2 to 16383 as the screen) with TAB fillers to
// multiples of --tab (default 8, at least 1), without pauses; then standard
// input is fed as received bytes.  --lines prints each ring line, oldest
// first, bytes as held, each followed by LF; --save writes the newest
// --keep lines (default 400) as the terminal window does at close; --search
// prints the index of the first line after (--forward) or before (--back)
// top line LINE that holds TEXT (UTF-8), or -1.
// Exit status: 0 done, 1 a file that cannot be read or written, 2 bad
// arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/backlog_file.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_search.h"
#include "win.h"

namespace {

constexpr const char kUsage[] =
    "usage: qorbacklog [--width N] [--tab N] [--units N] [--keep N] [--load FILE]... [--save FILE]"
    " [--lines] [--search TEXT --from LINE --forward|--back]\n";

struct Options {
  BacklogRingSettings ring;
  int keep = 400;
  std::vector<std::string> loads;
  std::string save;
  bool lines = false;
  bool search = false;
  std::string text;
  std::optional<int> from;
  std::optional<bool> forward;
};

// A decimal count of at most 9 digits, optionally negative.
std::optional<int> parseNumber(std::string_view text, bool negative) {
  bool minus = false;
  if (negative && !text.empty() && text[0] == '-') {
    minus = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return minus ? -value : value;
}

std::optional<Options> parseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const auto number = [&](bool negative) {
      return hasValue ? parseNumber(argv[++i], negative) : std::nullopt;
    };
    if (arg == "--lines") {
      options.lines = true;
    } else if (arg == "--forward" || arg == "--back") {
      if (options.forward) return std::nullopt;
      options.forward = arg == "--forward";
    } else if (arg == "--load" || arg == "--save" || arg == "--search") {
      if (!hasValue) return std::nullopt;
      const std::string value = argv[++i];
      if (arg == "--load") {
        options.loads.push_back(value);
      } else if (arg == "--save") {
        options.save = value;
      } else {
        options.search = true;
        options.text = value;
      }
    } else if (arg == "--width" || arg == "--tab" || arg == "--units" || arg == "--keep" ||
               arg == "--from") {
      const std::optional<int> value = number(arg == "--from");
      if (!value) return std::nullopt;
      if (arg == "--width") options.ring.lineWidth = *value;
      if (arg == "--tab") options.ring.tab = *value;
      if (arg == "--units") options.ring.units = *value;
      if (arg == "--keep") options.keep = *value;
      if (arg == "--from") options.from = *value;
    } else {
      return std::nullopt;
    }
  }
  // A search needs its top line and direction, and those need a search.
  if (options.search != (options.from.has_value() && options.forward.has_value()))
    return std::nullopt;
  if (!options.search && (options.from || options.forward)) return std::nullopt;
  return options;
}

void feedLine(BacklogRing& ring, std::string_view piece) {
  ring.put(piece);
  ring.putChar('\r');
  ring.putChar('\n');
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseArguments(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  BacklogRing ring;
  if (!ring.allocate(options->ring)) {
    std::fputs("qorbacklog: no memory for a line\n", stderr);
    return 1;
  }
  for (const std::string& path : options->loads) {
    if (!readBacklogFile(path, ring.lineWidth(),
                         [&](std::string_view piece) { feedLine(ring, piece); })) {
      std::fprintf(stderr, "qorbacklog: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "qorbacklog: standard input: %s\n", std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    ring.put(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  if (options->lines) {
    for (int i = 0; i < ring.lineCount(); ++i) {
      const std::string_view line = ring.line(i);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    }
  }
  if (!options->save.empty() &&
      saveBacklogFile(options->save, ring, options->keep) == BacklogSaveResult::kFailed) {
    std::fprintf(stderr, "qorbacklog: %s: %s\n", options->save.c_str(), std::strerror(errno));
    return 1;
  }
  if (options->search) {
    const std::string text = Utf8ToCp932(options->text);
    std::printf("%d\n", searchBacklogRing(ring, text, *options->from, *options->forward));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
