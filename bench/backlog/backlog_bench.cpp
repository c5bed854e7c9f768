// The backlog's ring filled from a backlog file without pauses (as a
// hurried loader does), the resident memory it took beside its block's
// size, and a search that finds nothing over every line.
//
//   backlog_bench FILE UNITS TEXT
//
// Prints: lines, seconds of the load, block bytes, resident growth bytes,
// seconds of the search (one "key value" per line).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/backlog_file.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: backlog_bench FILE UNITS TEXT\n", stderr);
    return 2;
  }
  const long before = residentBytes();
  BacklogRing ring;
  if (!ring.allocate({80, std::atoi(argv[2]), 8}) || !ring.hasBlock()) {
    std::fputs("backlog_bench: no memory for the ring\n", stderr);
    return 1;
  }
  const auto loadStart = std::chrono::steady_clock::now();
  const bool read = readBacklogFile(argv[1], ring.lineWidth(), [&](std::string_view piece) {
    ring.put(piece);
    ring.putChar('\r');
    ring.putChar('\n');
  });
  const double loadSeconds = secondsSince(loadStart);
  if (!read) {
    std::perror(argv[1]);
    return 1;
  }
  const long after = residentBytes();
  const auto searchStart = std::chrono::steady_clock::now();
  const int found = searchBacklogRing(ring, argv[3], -1, true);
  const double searchSeconds = secondsSince(searchStart);
  std::printf(
      "lines %d\nload_seconds %.3f\nblock_bytes %zu\nresident_growth_bytes %ld\n"
      "search_seconds %.3f\nsearch_found %d\n",
      ring.lineCount(), loadSeconds, ring.blockBytes(), after - before, searchSeconds, found);
  return 0;
}
