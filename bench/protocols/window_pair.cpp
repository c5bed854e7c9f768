// The most a windowed block protocol can move over a link with no work at
// all: the sender keeps up to WINDOW blocks of BLOCK bytes on the line out,
// the receiver answers ANSWER bytes after every EVERY blocks taken (and
// after the last), each answer freeing EVERY blocks.  Run as the two sides
// of one link:
//   window_pair send|receive BLOCKS BLOCK DATA WINDOW EVERY ANSWER
// on standard input and output; the receiver prints the data rate (MiB/s
// of the DATA file bytes each block carries, from its first byte to its
// last block) on standard error.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool writeAll(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(1, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fputs("usage: window_pair send|receive BLOCKS BLOCK DATA WINDOW EVERY ANSWER\n", stderr);
    return 2;
  }
  const bool sending = std::strcmp(argv[1], "send") == 0;
  const long blocks = std::atol(argv[2]);
  const int block = std::atoi(argv[3]), data = std::atoi(argv[4]);
  const int window = std::atoi(argv[5]), every = std::atoi(argv[6]), answer = std::atoi(argv[7]);
  if (blocks <= 0 || block <= 0 || data <= 0 || window <= 0 || every <= 0 || answer <= 0) return 2;
  std::vector<char> in(65536);
  if (sending) {
    // All blocks the window lets out go in one write.
    std::vector<char> out(static_cast<size_t>(block) * static_cast<size_t>(window), 'x');
    long sent = 0, freed = 0, answerBytes = 0;
    while (freed < blocks) {
      const long room = std::min<long>(window - (sent - freed), blocks - sent);
      if (room > 0) {
        if (!writeAll(out.data(), static_cast<size_t>(room) * static_cast<size_t>(block))) return 1;
        sent += room;
      }
      pollfd p{0, POLLIN, 0};
      if (::poll(&p, 1, -1) <= 0) return 1;
      const ssize_t r = ::read(0, in.data(), in.size());
      if (r <= 0) return 1;
      answerBytes += r;
      freed = std::min<long>(blocks, answerBytes / answer * every);
    }
    return 0;
  }
  const std::string reply(static_cast<size_t>(answer), 'A');
  long bytes = 0, answered = 0;
  double start = 0;
  while (answered < blocks) {
    const ssize_t r = ::read(0, in.data(), in.size());
    if (r <= 0) return 1;
    if (start == 0) start = seconds();
    bytes += r;
    const long taken = bytes / block;
    while (answered + every <= taken || (taken == blocks && answered < blocks)) {
      answered += every;
      if (!writeAll(reply.data(), reply.size())) return 1;
    }
  }
  std::fprintf(stderr, "%.1f\n",
               static_cast<double>(blocks) * data / (1 << 20) / (seconds() - start));
  return 0;
}
