// Throughput of the escape decoder on a VT100-heavy stream, the way the
// terminal window drives it: CheckESC per byte, GetStringESC for released
// bytes, every command sent to a window.  libvterm's parser, with empty
// callbacks, reads the same bytes as a reference when it is available.
//
//   escape_bench [MiB]   (default 32)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "escape.h"

#ifdef QOR_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

// Zeroed before each decoder round, so the figure printed at the end belongs to the last round
// alone and is not a sum over five.
long commandsSeen = 0;

// Answers WM_COMMAND at once, so a command costs the decoder little beyond its delivery. Other
// messages, such as those sent while the window is created, still need DefWindowProc.
LRESULT CALLBACK countingProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    ++commandsSeen;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A screen-painting host: cursor addressing, colours, erasing, regions,
// ASCII and Shift-JIS text.
std::string vt100Stream(size_t bytes) {
  static const char* const kText[] = {
      "total 48",
      "drwxr-xr-x  2 user staff",
      "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67",
      "Load average: 0.42",
      "\x8a\xbf\x8e\x9a\x82\xc6\xb6\xc5",
      "PID USER  PR  NI"};
  // The seed is fixed so that a build decodes the same bytes on every run and its figures can be
  // compared.
  std::mt19937 random(2024);
  auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string out;
  // The size is tested before a piece is added, so the stream may end slightly past the wanted
  // length; the spare 256 bytes take that overrun without a reallocation.
  out.reserve(bytes + 256);
  char sequence[64];
  while (out.size() < bytes) {
    // Of the twelve equally likely picks, 9 to 11 reach the default, so a quarter of the pieces
    // are plain text lines and a sixth (1 and 2) are cursor addressing.
    switch (pick(12)) {
      case 0:
        out += "\x1b[H\x1b[2J";
        break;
      case 1:
      case 2:
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%uH", 1 + pick(24), 1 + pick(80));
        out += sequence;
        break;
      case 3:
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%um", 30 + pick(8), 40 + pick(8));
        out += sequence;
        break;
      case 4:
        out += "\x1b[7m";
        out += kText[pick(6)];
        out += "\x1b[m";
        break;
      case 5:
        out += "\x1b[K";
        break;
      case 6:
        std::snprintf(sequence, sizeof sequence, "\x1b[%uC\x1b[%uA", pick(10), 1 + pick(3));
        out += sequence;
        break;
      case 7:
        // The literal is split after each lone escape because a hex escape takes in every hex
        // digit that follows: the 7 or 8 would otherwise become part of the character code. The
        // piece saves the cursor, feeds a line on the last row of a 20-row region so that it
        // scrolls, then restores.
        out +=
            "\x1b"
            "7\x1b[1;20r\x1b[20;1H\r\n\x1b[r\x1b"
            "8";
        break;
      case 8:
        out += "\x1b[?25l\x1bM\x1b[3L\x1b[2P\x1b[?25h";
        break;
      default:
        out += kText[pick(6)];
        out += "\r\n";
        break;
    }
  }
  return out;
}

// Wall-clock seconds (<chrono> does not build with a CP932 execution charset).
double now() {
  timespec ts{};
  timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Starts from a fresh state each time, so a sequence cut off at the end of one round cannot leak
// into the next.
double runDecoder(const std::string& input, HWND window, size_t& shown) {
  EscapeState state{};
  InitESC(&state, ESCAPE_TYPE_VT100);
  shown = 0;
  const double start = now();
  for (char c : input) {
    // The cast keeps bytes from 0x80 up positive where char is signed: 0x93 would otherwise arrive
    // as -109.
    if (CheckESC(&state, static_cast<unsigned char>(c), window) != 0) {
      BYTE d;
      while (GetStringESC(&state, &d) != 0) shown += d != 0 ? 1 : 0;
    }
  }
  return now() - start;
}

#ifdef QOR_HAVE_VTERM
// For text the result is the number of bytes consumed, so returning 1 makes the parser call back
// for each byte of a run.
int noText(const char*, size_t, void*) { return 1; }
int noControl(unsigned char, void*) { return 1; }
int noEscape(const char*, size_t, void*) { return 1; }
int noCsi(const char*, const long[], int, const char*, char, void*) { return 1; }

double runVterm(const std::string& input) {
  VTerm* vt = vterm_new(25, 80);
  // The text is Shift-JIS, which is not valid UTF-8.
  vterm_set_utf8(vt, 0);
  static const VTermParserCallbacks callbacks = {noText,  noControl, noEscape, noCsi,
                                                 nullptr, nullptr,   nullptr};
  vterm_parser_set_callbacks(vt, &callbacks, nullptr);
  const double start = now();
  // The whole stream goes in with one call, while the other decoder is called per byte; creating
  // and freeing the terminal stay outside the timing.
  vterm_input_write(vt, input.data(), input.size());
  const double elapsed = now() - start;
  vterm_free(vt);
  return elapsed;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 32.0;
  const std::string input = vt100Stream(static_cast<size_t>(mib * 1024 * 1024));
  // Rates use the length really generated, which can exceed the one asked for.
  const double size = static_cast<double>(input.size()) / (1024.0 * 1024.0);

  WNDCLASS wc = {};
  wc.lpfnWndProc = countingProcedure;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = "EscapeBench";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "EscapeBench", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandle(nullptr), nullptr);

  // The fastest of five rounds counts, since other load on the machine can only add time. The
  // start value is far above any real round, so the first one replaces it.
  double best = 1e9;
  size_t shown = 0;
  for (int round = 0; round < 5; ++round) {
    commandsSeen = 0;
    const double t = runDecoder(input, window, shown);
    if (t < best) best = t;
  }
  std::printf("stream: %.1f MiB VT100-heavy, %ld commands, %zu bytes displayed (%.0f%%)\n", size,
              commandsSeen, shown,
              100.0 * static_cast<double>(shown) / static_cast<double>(input.size()));
  std::printf("QORESC32 CheckESC+GetStringESC+SendMessage: %8.1f MiB/s\n", size / best);

#ifdef QOR_HAVE_VTERM
  double bestVterm = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double t = runVterm(input);
    if (t < bestVterm) bestVterm = t;
  }
  std::printf("libvterm parser, empty callbacks:          %8.1f MiB/s\n", size / bestVterm);
#else
  std::printf("libvterm not installed: no reference figure\n");
#endif
  DestroyWindow(window);
  return 0;
}
