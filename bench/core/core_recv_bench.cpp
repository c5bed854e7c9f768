// Receive throughput: a writer thread pours bytes into a pty's master;
// the reader on the slave is first the core (RecvBlock, as the terminal's
// receive pump reads, with the receive thread announcing data in
// QORCORE32), then `cat` (to /dev/null) on the same pty.  Prints MB/s of
// each and the ratio, and the processor time the reading side spent per
// megabyte (user and system; for the core the whole process less the
// writer thread), which a busy machine disturbs far less than MB/s.
//   core_recv_bench [megabytes]   (default 64)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core.h"

namespace {

constexpr int kCom = 1;
constexpr size_t kChunk = 4096;

double clockSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

double now() { return clockSeconds(CLOCK_MONOTONIC); }

struct Result {
  double mbPerSecond = 0;
  double cpuMicrosPerMb = 0;  // the reading side's processor time
};

// Writes `total` bytes into the master (blocking writes); the thread's
// processor time goes to `cpu` when given.
void pour(int master, size_t total, double* cpu = nullptr) {
  const double cpuStart = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
  std::vector<char> chunk(kChunk);
  for (size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>(i * 7);
  size_t put = 0;
  while (put < total) {
    ssize_t n = write(master, chunk.data(), std::min(kChunk, total - put));
    if (n > 0) put += static_cast<size_t>(n);
  }
  if (cpu) *cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string name;
};

Pty makePty() {
  Pty p;
  char name[128] = {};
  if (openpty(&p.master, &p.slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  termios t{};
  tcgetattr(p.slave, &t);
  cfmakeraw(&t);
  tcsetattr(p.slave, TCSANOW, &t);
  p.name = name;
  return p;
}

// One core library loaded with the port open on the pty's slave side.
struct OpenCore {
  OpenCore(const char* deliverable, const Pty& pty) {
    setenv(("QOR_COM" + std::to_string(kCom)).c_str(), pty.name.c_str(), 1);
    const std::string path = std::string(QOR_BIN_DIR) + "/" + deliverable + ".so";
    core = LoadLibrary(path.c_str());
    if (!core) {
      std::fprintf(stderr, "cannot load %s\n", path.c_str());
      std::exit(1);
    }
    auto initTimer = reinterpret_cast<decltype(&InitTimer)>(GetProcAddress(core, "InitTimer"));
    auto initSerial = reinterpret_cast<decltype(&InitSerial)>(GetProcAddress(core, "InitSerial"));
    endTimer = reinterpret_cast<decltype(&EndTimer)>(GetProcAddress(core, "EndTimer"));
    closeSerial = reinterpret_cast<decltype(&CloseSerial)>(GetProcAddress(core, "CloseSerial"));
    recvBlock = reinterpret_cast<decltype(&RecvBlock)>(GetProcAddress(core, "RecvBlock"));
    initTimer();
    port = initSerial(kCom, nullptr, 4096, 4096, 0, 0, 0, 115200, 8, 0, 0);
    if (!port) {
      std::fprintf(stderr, "cannot open the port\n");
      std::exit(1);
    }
  }
  void close() {
    closeSerial(port);
    endTimer();
    FreeLibrary(core);
  }
  HMODULE core = nullptr;
  PortRecord* port = nullptr;
  decltype(&EndTimer) endTimer = nullptr;
  decltype(&CloseSerial) closeSerial = nullptr;
  decltype(&RecvBlock) recvBlock = nullptr;
};

Result runCore(const char* deliverable, size_t total) {
  Pty pty = makePty();
  OpenCore opened(deliverable, pty);
  PortRecord* port = opened.port;
  auto recvBlock = opened.recvBlock;
  std::vector<BYTE> buffer(kChunk);
  double writerCpu = 0;
  const double cpuStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double start = now();
  std::thread writer(pour, pty.master, total, &writerCpu);
  size_t got = 0;
  pollfd p{pty.slave, POLLIN, 0};
  while (got < total) {
    const int n = recvBlock(port, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else {
      poll(&p, 1, 10);  // the terminal would wait for its next notice or tick
    }
  }
  const double seconds = now() - start;
  writer.join();
  const double readerCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - writerCpu;
  opened.close();
  close(pty.master);
  close(pty.slave);
  return {total / seconds / 1e6, readerCpu * 1e6 / (total / 1e6)};
}

Result runCat(size_t total) {
  Pty pty = makePty();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(pty.name.c_str(), O_RDONLY | O_NOCTTY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(100000);  // let cat open the tty
  const double start = now();
  pour(pty.master, total);
  // Done once cat has drained the line (its queue is empty).
  for (;;) {
    int queued = 0;
    ioctl(pty.slave, FIONREAD, &queued);
    if (queued == 0) break;
    usleep(100);
  }
  const double seconds = now() - start;
  kill(child, SIGTERM);
  rusage usage{};
  int status = 0;
  wait4(child, &status, 0, &usage);
  const double catCpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  close(pty.master);
  close(pty.slave);
  return {total / seconds / 1e6, catCpu * 1e6 / (total / 1e6)};
}

// Processor time per call of reading small blocks that are already
// waiting: `fill` bytes sit in the line, then are read `block` bytes at a
// time, by RecvBlock on the port (QORCORE32) or by read() on the same tty.
// This is the fixed cost a call adds, free of the line's pacing.
struct CallCost {
  double recvBlockNs = 0;
  double readNs = 0;
};

// Waits until the slave has `bytes` queued for reading.
void settle(int slave, int bytes) {
  for (int i = 0; i < 10000; ++i) {
    int queued = 0;
    ioctl(slave, FIONREAD, &queued);
    if (queued >= bytes) return;
    usleep(50);
  }
}

CallCost runCallCost() {
  constexpr int kFill = 4000;
  constexpr int kBlock = 100;
  constexpr int kRounds = 300;
  Pty pty = makePty();
  OpenCore opened("QORCORE32", pty);
  PortRecord* port = opened.port;
  auto recvBlock = opened.recvBlock;
  std::vector<char> fill(kFill, 'x');
  BYTE buffer[kBlock];
  double recvCpu = 0;
  double readCpu = 0;
  long recvCalls = 0;
  long readCalls = 0;
  for (int round = 0; round < kRounds; ++round) {
    if (write(pty.master, fill.data(), fill.size()) != kFill) break;
    settle(pty.slave, kFill);
    double start = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int got = 0; got < kFill; ++recvCalls) {
      const int n = recvBlock(port, buffer, kBlock);
      if (n <= 0) break;
      got += n;
    }
    recvCpu += clockSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    if (write(pty.master, fill.data(), fill.size()) != kFill) break;
    settle(pty.slave, kFill);
    start = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int got = 0; got < kFill; ++readCalls) {
      const ssize_t n = read(pty.slave, buffer, kBlock);
      if (n <= 0) break;
      got += static_cast<int>(n);
    }
    readCpu += clockSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
  }
  opened.close();
  close(pty.master);
  close(pty.slave);
  return {recvCpu * 1e9 / std::max(recvCalls, 1L), readCpu * 1e9 / std::max(readCalls, 1L)};
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const size_t total = megabytes * 1000 * 1000;
  const Result cat = runCat(total);
  const Result core32 = runCore("QORCORE32", total);
  const Result core95 = runCore("QORCORE95", total);
  std::printf("bytes %zu\n", total);
  std::printf("cat        %8.1f MB/s\n", cat.mbPerSecond);
  std::printf("QORCORE32  %8.1f MB/s  (%.0f%% of cat)\n", core32.mbPerSecond,
              100 * core32.mbPerSecond / cat.mbPerSecond);
  std::printf("QORCORE95  %8.1f MB/s  (%.0f%% of cat)\n", core95.mbPerSecond,
              100 * core95.mbPerSecond / cat.mbPerSecond);
  const CallCost cost = runCallCost();
  std::printf("per call, %d-byte blocks waiting: RecvBlock %.0f ns, read() %.0f ns\n", 100,
              cost.recvBlockNs, cost.readNs);
  std::printf("reader CPU per MB: cat %.0f us, QORCORE32 %.0f us, QORCORE95 %.0f us\n",
              cat.cpuMicrosPerMb, core32.cpuMicrosPerMb, core95.cpuMicrosPerMb);
  return 0;
}
