// The backlog's ring filled from a backlog file by a hurried loader (no
// pauses), the resident memory it took beside its block's size, and a
// search that finds nothing over every line.
//
//   backlog_bench FILE UNITS TEXT
//
// Prints: lines, seconds of the load, CPU seconds of the loader thread,
// block bytes, resident growth bytes, seconds of the search (one "key
// value" per line).
//
// With --pane, the scrolls of a shown backlog pane (offscreen) whose ring
// the file filled at the pane's creation, over a stand-in terminal window
// whose screen pane shows the file's first lines:
//
//   backlog_bench --pane FILE UNITS
//
// Prints the ring's lines, the rows of both panes and the CPU microseconds
// of this thread per line, page, thumb, top and bottom scroll (each painted
// at once, as the pane does), per full paint of the backlog pane where it
// stands, per update of the scroll bar and per full paint of the screen
// pane; each the median of rounds of many repetitions.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pane_host.h"
#include "shell/settings.h"
#include "terminal/backlog_loader.h"
#include "terminal/backlog_pane.h"
#include "terminal/backlog_ring.h"
#include "terminal/backlog_search.h"

namespace {

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the calling thread.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int ringBench(const char* file, int units, const char* text) {
  const long before = residentBytes();
  BacklogRing ring;
  if (!ring.allocate({80, units, 8}) || !ring.hasBlock()) {
    std::fputs("backlog_bench: no memory for the ring\n", stderr);
    return 1;
  }
  // The file loaded as a hurried loader loads it, on its thread: the
  // thread's CPU time read when the load has ended.
  if (::access(file, R_OK) != 0) {
    std::perror(file);
    return 1;
  }
  double loadCpuSeconds = 0;
  const auto loadStart = std::chrono::steady_clock::now();
  {
    BacklogLoader loader(ring);
    loader.hurry();
    loader.setFinished([&] { loadCpuSeconds = threadSeconds(); });
    loader.start(file);
    loader.finish();
  }
  const double loadSeconds = secondsSince(loadStart);
  const long after = residentBytes();
  const auto searchStart = std::chrono::steady_clock::now();
  const int found = searchBacklogRing(ring, text, -1, true);
  const double searchSeconds = secondsSince(searchStart);
  std::printf(
      "lines %d\nload_seconds %.3f\nload_cpu_seconds %.3f\nblock_bytes %zu\n"
      "resident_growth_bytes %ld\nsearch_seconds %.3f\nsearch_found %d\n",
      ring.lineCount(), loadSeconds, loadCpuSeconds, ring.blockBytes(), after - before,
      searchSeconds, found);
  return 0;
}

constexpr int kRounds = 9;

// One kind of step timed: `step(k)` is the k-th step of a round and
// answers whether it is one to count (a step that only puts the pane in
// place answers false; its time is left out).
struct Timed {
  const char* name;
  int repetitions;
  std::function<bool(int)> step;
};

// Every kind in every round, the kinds taking turns, so a machine whose
// load changes meanwhile weighs on all of them alike.
// Answers each kind's CPU microseconds per counted step, round by round.
std::vector<std::vector<double>> timeRounds(const std::vector<Timed>& kinds) {
  std::vector<std::vector<double>> rounds(kinds.size());
  for (int r = 0; r < kRounds; ++r) {
    for (size_t n = 0; n < kinds.size(); ++n) {
      const Timed& kind = kinds[n];
      double counted = 0;
      int steps = 0;
      for (int k = 0; k < kind.repetitions; ++k) {
        const double start = threadSeconds();
        const bool counts = kind.step(k);
        const double spent = threadSeconds() - start;
        if (counts) {
          counted += spent;
          ++steps;
        }
      }
      rounds[n].push_back(steps > 0 ? counted * 1e6 / steps : 0);
    }
  }
  return rounds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The first `count` lines of the file as received text (CR LF ends).
std::string firstLines(const char* file, int count) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  std::string line;
  for (int n = 0; n < count && std::getline(in, line); ++n) text += line + "\n";
  return text;
}

int paneBench(const char* file, int units) {
  // Shown windows without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string path = file;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  panetest::setUpPaneSettings();
  lstrcpyn(Settings.Directory.BackLog, folder.c_str(), sizeof Settings.Directory.BackLog);
  lstrcpyn(Settings.FileName.BackLog, name.c_str(), sizeof Settings.FileName.BackLog);
  Settings.Buffers.BackLog = units;
  Settings.View.Width = 80;
  // The pane's end writes nothing back.
  Settings.Backlog.Save = 0;
  // No remembered height: the pane covers the terminal rectangle but its
  // last line, as the screen pane covers all of it.
  Settings.WindowPosition.RectBacklog[0] = {kUnsetRect, kUnsetRect, kUnsetRect, kUnsetRect, 0};
  panetest::PaneHostOptions options;
  options.clientHeight =
      25 * (static_cast<int>(panetest::viewMetrics()->tmHeight) + Settings.View.Space);
  panetest::PaneHost host(options);
  if (!host.ok()) {
    std::fputs("backlog_bench: no pane host window\n", stderr);
    return 1;
  }
  // The screen shows the file's first lines, every row used.
  host.feed(firstLines(file, 40));
  HWND screen = host.pane()->hwnd();

  BacklogPaneWindow* pane = BacklogPaneWindow::createBacklogPane(
      host.window(), 1, panetest::viewMetrics(), [] { return BacklogScroll::Cursor{}; });
  if (pane == nullptr) {
    std::fputs("backlog_bench: no backlog pane\n", stderr);
    return 1;
  }
  pane->finishLoading();
  const int lines = pane->ring().lineCount();
  pane->showPane(true);
  panetest::pumpPending();
  const int middle = lines / 2;
  pane->scrollToLine(middle);
  std::vector<Timed> kinds = {
      // Up and down by a line about the middle.
      {"line", 400,
       [&](int k) { return (k % 2 == 0 ? pane->scrollLineUp() : pane->scrollLineDown()) != 0; }},
      // Up and down by a page about the middle.
      {"page", 200,
       [&](int k) {
         if (k % 2 == 0) {
           pane->scrollPageUp();
         } else {
           pane->scrollPageDown();
         }
         return true;
       }},
      // The thumb dragged to places all over the ring.
      {"thumb", 200,
       [&](int k) {
         pane->scrollToLine(static_cast<int>((static_cast<long long>(k) * 7919 + 13) % lines));
         return true;
       }},
      // From the middle to the top, and from the middle to the bottom.
      {"top", 200,
       [&](int k) {
         if (k % 2 == 0) {
           pane->scrollToLine(middle);
           return false;
         }
         return pane->scrollToTop() != 0;
       }},
      {"bottom", 200,
       [&](int k) {
         if (k % 2 == 0) {
           pane->scrollToLine(middle);
           return false;
         }
         return pane->scrollToBottom() != 0;
       }},
      // The pane painted whole where it stands, without a scroll (a page
      // scroll is this and the scroll bar's update).
      {"pane_paint", 200,
       [&](int) {
         InvalidateRect(pane->hwnd(), nullptr, TRUE);
         UpdateWindow(pane->hwnd());
         return true;
       }},
      // The scroll bar's update that follows every scroll (its thumb moved
      // by a page).
      {"bar", 200,
       [&](int k) {
         SCROLLINFO info{};
         info.cbSize = sizeof info;
         info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
         info.nMax = lines;
         info.nPage = 24;
         info.nPos = middle + (k % 2) * 24;
         SetScrollInfo(host.window(), SB_VERT, &info, TRUE);
         return true;
       }},
      // The screen pane painted whole, the backlog pane hidden over it
      // meanwhile.
      {"screen_paint", 202,
       [&](int k) {
         if (k == 0) {
           pane->hidePane();
           UpdateWindow(screen);
           return false;
         }
         if (k == 201) {
           pane->showPane(false);
           return false;
         }
         InvalidateRect(screen, nullptr, TRUE);
         UpdateWindow(screen);
         return true;
       }},
  };
  const std::vector<std::vector<double>> rounds = timeRounds(kinds);
  RECT client{0, 0, 0, 0};
  GetClientRect(pane->hwnd(), &client);
  std::printf("pane_lines %d\npane_rows %d\nscreen_rows %d\n", lines,
              static_cast<int>(client.bottom) / pane->lineHeight(), host.pane()->lastRow() + 1);
  for (size_t n = 0; n < kinds.size(); ++n) {
    std::printf("%s_us %.1f\n", kinds[n].name, median(rounds[n]));
  }
  std::fflush(stdout);
  // The windows end with the program, as a killed program's would.
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--pane") {
    return paneBench(argv[2], std::atoi(argv[3]));
  }
  if (argc != 4) {
    std::fputs("usage: backlog_bench FILE UNITS TEXT\n       backlog_bench --pane FILE UNITS\n",
               stderr);
    return 2;
  }
  return ringBench(argv[1], std::atoi(argv[2]), argv[3]);
}
