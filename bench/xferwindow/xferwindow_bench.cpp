// The transfer window's Zmodem receive beside qorxfer's, on the same kind
// of link: sz sends the same file on the master side of a pty of its own,
// and the receiver reads the slave side (the window through the real core
// on session 1's port, started by sz's own request through the receive
// path's detector; qorxfer with the slave as its standard input and
// output).  No process sits between the two ends.  Each receiver is
// already waiting on its line when sz starts, and the clock runs from sz's
// start (its first byte follows within a millisecond) to the receiver's
// end: the window's run returned with the whole file, or qorxfer's exit.
// CPU is the receiving process's own (the bench's, where the window and
// the core's threads run, or qorxfer's), and sz's.  The rounds alternate
// which receiver goes first; the medians are printed.
//
// Then a started receive on a silent line: the request comes, then nothing
// for 10 s, and the CPU the receiving process spends meanwhile.
//
//   xferwindow_bench [MiB [ROUNDS [SILENT_ROUNDS]]]   (default 64 3 1)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/settings.h"
#include "terminal/terminal_window.h"
#include "terminal/transfer_window.h"
#include "testsupport/temp_folder.h"

namespace {

constexpr double kSilentSeconds = 10.0;
// What sz sends first: its command line's echo and the receive request.
constexpr char kRequest[] = "rz\r**\030B00000000000000\r\212\021";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "xferwindow_bench: %s\n", what);
  std::exit(1);
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpuSeconds(const rusage& u) { return seconds(u.ru_utime) + seconds(u.ru_stime); }

double ownCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpuSeconds(u);
}

// A running process's CPU so far (whole process, clock ticks).
double processCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  std::string rest = text.substr(close + 2);
  char state = 0;
  long skip = 0;
  int fields = std::sscanf(rest.c_str(), "%c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %llu %llu",
                           &state, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip,
                           &skip, &utime, &stime);
  if (fields != 13) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

off_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool sameContents(const std::string& a, const std::string& b) {
  std::FILE* x = std::fopen(a.c_str(), "rb");
  std::FILE* y = std::fopen(b.c_str(), "rb");
  bool same = x != nullptr && y != nullptr;
  static std::vector<char> p(1 << 20), q(1 << 20);
  while (same) {
    const size_t n = std::fread(p.data(), 1, p.size(), x);
    same = std::fread(q.data(), 1, q.size(), y) == n && std::memcmp(p.data(), q.data(), n) == 0;
    if (n < p.size()) break;
  }
  if (x != nullptr) std::fclose(x);
  if (y != nullptr) std::fclose(y);
  return same;
}

// One pty: the master stays here (sz or the silent peer writes on it), the
// slave is the receiver's line, raw.
struct Pty {
  int master = -1;
  std::string slave;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("no pty");
    slave = ptsname(master);
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0) fail("no pty slave");
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
  }
  ~Pty() { close(master); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
};

// A program with the descriptor `line` (or the path `linePath`) as its
// standard input and output, in `folder`, its errors dropped.
pid_t startProgram(const std::string& folder, int line, const std::string& linePath,
                   const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(126);
  const int fd = line >= 0 ? line : open(linePath.c_str(), O_RDWR | O_NOCTTY);
  const int null = open("/dev/null", O_WRONLY);
  if (fd < 0 || null < 0) _exit(126);
  dup2(fd, 0);
  dup2(fd, 1);
  dup2(null, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits for the process; its CPU.
double reap(pid_t pid, int* status = nullptr) {
  rusage u{};
  int s = 0;
  while (wait4(pid, &s, 0, &u) < 0 && errno == EINTR) {
  }
  if (status != nullptr) *status = s;
  return cpuSeconds(u);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pumpUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done() && GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

struct Sample {
  double wall = 0;
  double cpu = 0;    // the receiving process
  double szCpu = 0;  // the sender
  bool ok = false;
};

struct Bench {
  std::string peerDir, down, qx, sent;
  size_t bytes = 0;

  Sample windowRound() {
    Pty pty;
    setenv("QOR_COM1", pty.slave.c_str(), 1);
    std::remove((down + "/bench.bin").c_str());
    HWND hwnd = TerminalWindow::open(1, SW_SHOWNORMAL);
    TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window == nullptr) fail("no terminal window");
    Sample s;
    const double cpu = ownCpu();
    const double start = now();
    const pid_t sz = startProgram(peerDir, pty.master, "", {"sz", "-q", "bench.bin"});
    // The whole run goes by inside one message of this loop.
    const std::string got = down + "/bench.bin";
    pumpUntil([&] {
      return window->activity.transfer == 0 && fileSize(got) == static_cast<off_t>(bytes);
    });
    s.wall = now() - start;
    s.cpu = ownCpu() - cpu;
    s.ok = sameContents(got, sent);
    s.szCpu = reap(sz);
    DestroyWindow(hwnd);
    return s;
  }

  Sample qorxferRound() {
    Pty pty;
    std::remove((qx + "/bench.bin").c_str());
    const pid_t receiver =
        startProgram(qx, -1, pty.slave, {QORXFER_PATH, "zmodem", "receive", "."});
    // Waiting on its line: its first answer is there.
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) fail("qorxfer said nothing");
    Sample s;
    const double started = processCpu(receiver);  // its start, before the clock's
    const double start = now();
    const pid_t sz = startProgram(peerDir, pty.master, "", {"sz", "-q", "bench.bin"});
    int status = 0;
    s.cpu = reap(receiver, &status) - started;
    s.wall = now() - start;
    s.szCpu = reap(sz);
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && sameContents(qx + "/bench.bin", sent);
    return s;
  }

  // The window's process CPU over kSilentSeconds once the request has
  // started a receive and nothing more comes.
  double windowSilent() {
    Pty pty;
    setenv("QOR_COM1", pty.slave.c_str(), 1);
    HWND hwnd = TerminalWindow::open(1, SW_SHOWNORMAL);
    TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
    if (window == nullptr) fail("no terminal window for the silent line");
    if (write(pty.master, kRequest, sizeof kRequest - 1) != sizeof kRequest - 1) fail("no write");
    static double cpuAtStart;
    static double result;
    static TerminalWindow* silentWindow;
    cpuAtStart = -1;
    result = -1;
    silentWindow = window;
    // One look shortly after the request, then one when the time is up.
    struct Tick {
      static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD) {
        if (silentWindow->transferWindow == nullptr) return;
        if (cpuAtStart < 0) {
          cpuAtStart = ownCpu();
          SetTimer(nullptr, id, static_cast<UINT>(kSilentSeconds * 1000), fire);
          return;
        }
        result = ownCpu() - cpuAtStart;
        KillTimer(nullptr, id);
        auto* t = dynamic_cast<PluginTransferWindow*>(silentWindow->transferWindow);
        if (t != nullptr) PostMessage(t->window(), WM_CLOSE, 0, 0);
      }
    };
    SetTimer(nullptr, 0, 500, Tick::fire);
    pumpUntil([&] { return result >= 0 && window->activity.transfer == 0; });
    DestroyWindow(hwnd);
    return result;
  }

  // qorxfer's CPU over kSilentSeconds from its first answer on a line that
  // never answers back.
  double qorxferSilent() {
    Pty pty;
    const pid_t receiver =
        startProgram(qx, -1, pty.slave, {QORXFER_PATH, "zmodem", "receive", "."});
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) fail("qorxfer said nothing");
    const double before = processCpu(receiver);
    const struct timespec wait { static_cast<time_t>(kSilentSeconds), 0 };
    nanosleep(&wait, nullptr);
    const double after = processCpu(receiver);
    kill(receiver, SIGKILL);
    reap(receiver);
    return after - before;
  }
};

void printRow(const char* name, const std::vector<Sample>& rounds, double mib) {
  std::vector<double> wall, cpu, sz;
  int failed = 0;
  for (const Sample& s : rounds) {
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
    sz.push_back(s.szCpu);
    failed += s.ok ? 0 : 1;
  }
  std::printf("  %-16s %6.1f MiB/s  %6.2f s wall  %5.2f s CPU (%5.1f ms/MiB)  sz %5.2f s CPU", name,
              mib / median(wall), median(wall), median(cpu), 1000.0 * median(cpu) / mib,
              median(sz));
  if (failed != 0) std::printf("  %d FAILED", failed);
  std::printf("   [");
  for (size_t i = 0; i < wall.size(); ++i) std::printf(i ? " %.2f" : "%.2f", wall[i]);
  std::printf("]\n");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_BIN_DIR", QOR_BIN_DIR, 0);
  if (system("command -v sz >/dev/null") != 0) {
    std::printf("*** sz (lrzsz) is not installed: benchmark skipped ***\n");
    return 0;
  }
  const double mib = argc > 1 ? std::atof(argv[1]) : 64.0;
  const int rounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  const int silentRounds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1;
  qor::testing::TempFolder folder("qorxferbench");
  if (!folder.ok()) fail("no folder");
  Bench bench;
  bench.peerDir = folder / "peer";
  bench.down = folder / "down";
  bench.qx = folder / "qorxfer";
  bench.sent = bench.peerDir + "/bench.bin";
  bench.bytes = static_cast<size_t>(mib * 1024 * 1024);
  for (const std::string& d : {bench.peerDir, bench.down, bench.qx}) mkdir(d.c_str(), 0700);
  {
    std::mt19937_64 random(1);
    std::vector<uint64_t> data((bench.bytes + 7) / 8);
    for (uint64_t& word : data) word = random();
    std::ofstream(bench.sent, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(bench.bytes));
  }

  setenv("QORDIR", folder.path().c_str(), 1);
  setenv("QOR_REGISTRY_FILE", (folder / "registry").c_str(), 1);
  const std::string run = folder / "run";
  mkdir(run.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  if (loadResourceLibrary() != 1 || allocGlobalBlocks() != 1) fail("no resources");
  readDriverName();
  if (bindCoreDriver() != 1 || startCoreTimer() != 1) fail("no core");
  loadSettings();
  paneMakers.transferWindow = makeTransferWindowPane;
  Settings.Port[0].ZmodemAuto = 1;
  lstrcpyn(Settings.Directory.Download, (bench.down + "/").c_str(),
           sizeof Settings.Directory.Download);

  // QOR_XFERBENCH_ONLY=window or =qorxfer runs that receiver alone (to
  // profile it).
  const char* only = getenv("QOR_XFERBENCH_ONLY");
  const std::string one = only != nullptr ? only : "";
  std::vector<Sample> window, qorxfer;
  for (int r = 0; r < rounds; ++r) {
    if (one == "window") {
      window.push_back(bench.windowRound());
    } else if (one == "qorxfer") {
      qorxfer.push_back(bench.qorxferRound());
    } else if (r % 2 == 0) {
      window.push_back(bench.windowRound());
      qorxfer.push_back(bench.qorxferRound());
    } else {
      qorxfer.push_back(bench.qorxferRound());
      window.push_back(bench.windowRound());
    }
  }
  std::vector<double> windowWall, qorxferWall;
  for (const Sample& s : window) windowWall.push_back(s.wall);
  for (const Sample& s : qorxfer) qorxferWall.push_back(s.wall);
  if (rounds > 0) {
    std::printf("Zmodem receive of %.0f MiB from sz, one pty each, medians of %d rounds:\n", mib,
                rounds);
  }
  if (!window.empty()) printRow("transfer window", window, mib);
  if (!qorxfer.empty()) printRow("qorxfer", qorxfer, mib);
  if (rounds > 0 && one.empty()) {
    std::printf("  window / qorxfer %5.0f %%  (speed)\n",
                100.0 * median(qorxferWall) / median(windowWall));
  }
  std::fflush(stdout);

  if (silentRounds > 0) {
    std::vector<double> windowCpu, qorxferCpu;
    for (int r = 0; r < silentRounds; ++r) {
      if (one != "qorxfer") windowCpu.push_back(bench.windowSilent());
      if (one != "window") qorxferCpu.push_back(bench.qorxferSilent());
    }
    std::printf("Silent line, %.0f s of a started receive, process CPU (median of %d):\n",
                kSilentSeconds, silentRounds);
    if (!windowCpu.empty()) std::printf("  transfer window  %6.3f s\n", median(windowCpu));
    if (!qorxferCpu.empty()) std::printf("  qorxfer          %6.3f s\n", median(qorxferCpu));
  }
  std::fflush(stdout);
  _exit(0);
}
