// Creation and applying speed of patch data in memory, for pairs of the
// kinds that matter: equal data, scattered changes, shifted blocks, and
// unrelated data (the search's worst case).
//   zrp_bench [MiB]   (default 16)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "zrp_decoder.h"
#include "zrp_encoder.h"

namespace {

using Bytes = std::vector<BYTE>;

// Drops the data and keeps its length, so that timing the decoder does not include storing its
// output.
class CountingSink : public ZrpSink {
 public:
  bool write(const BYTE*, size_t size) override {
    bytes += size;
    return true;
  }
  uint64_t bytes = 0;
};

// Keeps the patch because the decoder reads it afterwards; growing the vector is part of the
// creation time.
class KeepingSink : public ZrpSink {
 public:
  bool write(const BYTE* data, size_t size) override {
    kept.insert(kept.end(), data, data + size);
    return true;
  }
  Bytes kept;
};

Bytes randomBytes(size_t size, uint64_t seed) {
  Bytes b(size);
  // A xorshift state of zero would stay zero for ever; the added 1 gives even seed 0 a usable
  // start.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& v : b) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = BYTE(x >> 24);
  }
  return b;
}

// Text-like lines: a time stamp, a level, a message from a small set.
Bytes logText(size_t size, uint64_t seed) {
  static const char* words[] = {"connect", "timeout", "retry", "transfer", "done", "port",
                                "carrier", "lost",    "ok",    "error",    "line", "byte"};
  Bytes out;
  uint64_t x = seed + 1;
  unsigned line = 0;
  while (out.size() < size) {
    // The low bits of such a generator repeat quickly, so the fields below are drawn from the high
    // ones. The top four bits are zero about once in 16 lines, which gives "warn".
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    char buf[160];
    const int n =
        std::snprintf(buf, sizeof buf, "2026-01-%02u 12:%02u:%02u [%s] %s %s %u\n",
                      1 + line / 86400 % 28, line / 60 % 60, line % 60, (x >> 60) ? "info" : "warn",
                      words[(x >> 33) % 12], words[(x >> 40) % 12], unsigned(x >> 48));
    out.insert(out.end(), buf, buf + n);
    ++line;
  }
  // Cuts the last line wherever the exact size falls.
  out.resize(size);
  return out;
}

// <chrono> cannot be built with the program's CP932 text, so: timespec.
double now() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void measure(const char* name, const Bytes& src, const Bytes& dst) {
  KeepingSink patchSink;
  double t0 = now();
  {
    ZrpOutput out(patchSink);
    ZrpEncode(src.data(), src.size(), dst.data(), dst.size(), ZrpParams{}, out, nullptr);
    // Must come before the patch is read below, and is timed as part of creating it.
    out.flush();
  }
  const double create = now() - t0;
  CountingSink outSink;
  t0 = now();
  {
    ZrpOutput out(outSink);
    ZrpDecode(patchSink.kept.data(), patchSink.kept.size(), src.data(), src.size(), dst.size(), out,
              nullptr);
    out.flush();
  }
  const double apply = now() - t0;
  // The mean of both sizes, as they can differ: 16 MiB against 16.8 MiB counts as 16.4.
  const double mib = double(src.size() + dst.size()) / 2 / (1 << 20);
  std::printf("%-22s %8.1f MiB  patch %10zu bytes  create %7.3f s (%7.1f MiB/s)  apply %6.3f s\n",
              name, mib, patchSink.kept.size(), create, mib / create, apply);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = size_t(argc > 1 ? std::atoi(argv[1]) : 16) << 20;
  const Bytes base = randomBytes(size, 1);
  measure("identical", base, base);

  Bytes scattered = base;
  // XOR with a nonzero value changes every byte it touches, one in 997.
  for (size_t i = 0; i < scattered.size(); i += 997) scattered[i] ^= 0x5A;
  measure("scattered bytes", base, scattered);

  Bytes shifted = base;
  for (size_t at = 4096; at + 4096 < shifted.size(); at += 65536) {
    // Each insertion moves the rest on by another 100 bytes, so data after the third lies 300
    // bytes from its old place.
    shifted.insert(shifted.begin() + long(at), 100, 0x20);
  }
  measure("100-byte insertions", base, shifted);

  const Bytes log = logText(size, 2);
  // Without its first twentieth, all remaining text sits at a lower offset; the tail added next
  // comes from another seed.
  Bytes grown(log.begin() + long(size / 20), log.end());
  const Bytes more = logText(size / 10, 3);
  grown.insert(grown.end(), more.begin(), more.end());
  measure("log, head cut, grown", log, grown);

  measure("unrelated", base, randomBytes(size, 9));
  return 0;
}
