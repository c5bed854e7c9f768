// Receive throughput: a writer thread pours bytes into a pty's master;
// the reader on the slave is first the core (RecvBlock, as the terminal's
// receive pump reads, with the receive thread announcing data in
// QORCORE32), then `cat` (to /dev/null) on the same pty.  Prints MB/s of
// each and the ratio.
//   core_recv_bench [megabytes]   (default 64)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core.h"

namespace {

constexpr int kCom = 1;
constexpr size_t kChunk = 4096;

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Writes `total` bytes into the master (blocking writes).
void pour(int master, size_t total) {
  std::vector<char> chunk(kChunk);
  for (size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<char>(i * 7);
  size_t put = 0;
  while (put < total) {
    ssize_t n = write(master, chunk.data(), std::min(kChunk, total - put));
    if (n > 0) put += static_cast<size_t>(n);
  }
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

double runCore(const char* deliverable, size_t total) {
  Pty pty = makePty();
  setenv(("QOR_COM" + std::to_string(kCom)).c_str(), pty.name.c_str(), 1);
  const std::string path = std::string(QOR_BIN_DIR) + "/" + deliverable + ".so";
  HMODULE core = LoadLibrary(path.c_str());
  if (!core) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    std::exit(1);
  }
  auto initTimer = reinterpret_cast<decltype(&InitTimer)>(GetProcAddress(core, "InitTimer"));
  auto endTimer = reinterpret_cast<decltype(&EndTimer)>(GetProcAddress(core, "EndTimer"));
  auto initSerial = reinterpret_cast<decltype(&InitSerial)>(GetProcAddress(core, "InitSerial"));
  auto closeSerial = reinterpret_cast<decltype(&CloseSerial)>(GetProcAddress(core, "CloseSerial"));
  auto recvBlock = reinterpret_cast<decltype(&RecvBlock)>(GetProcAddress(core, "RecvBlock"));
  initTimer();
  PortRecord* port = initSerial(kCom, nullptr, 4096, 4096, 0, 0, 0, 115200, 8, 0, 0);
  if (!port) {
    std::fprintf(stderr, "cannot open the port\n");
    std::exit(1);
  }
  std::vector<BYTE> buffer(kChunk);
  const double start = now();
  std::thread writer(pour, pty.master, total);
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
  closeSerial(port);
  endTimer();
  FreeLibrary(core);
  close(pty.master);
  close(pty.slave);
  return total / seconds / 1e6;
}

double runCat(size_t total) {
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
  waitpid(child, nullptr, 0);
  close(pty.master);
  close(pty.slave);
  return total / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const size_t total = megabytes * 1000 * 1000;
  const double cat = runCat(total);
  const double core32 = runCore("QORCORE32", total);
  const double core95 = runCore("QORCORE95", total);
  std::printf("bytes %zu\n", total);
  std::printf("cat        %8.1f MB/s\n", cat);
  std::printf("QORCORE32  %8.1f MB/s  (%.0f%% of cat)\n", core32, 100 * core32 / cat);
  std::printf("QORCORE95  %8.1f MB/s  (%.0f%% of cat)\n", core95, 100 * core95 / cat);
  return 0;
}
