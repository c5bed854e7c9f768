// The transfer window's Zmodem receive: a file that sz sends on the far
// side of a socat pty, started by sz's own request through the terminal
// window of session 1 (the real core, the receive path's detector, the
// transfer window and QORZ32), beside qorxfer receiving the same file
// from sz on a pty; then the CPU the program's thread spends while a
// started transfer waits 10 s on a silent line.
//
//   xferwindow_bench [MiB]   (default 64)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/settings.h"
#include "terminal/terminal_window.h"
#include "terminal/transfer_window.h"
#include "testsupport/temp_folder.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "xferwindow_bench: %s\n", what);
  std::exit(1);
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double processSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

off_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool sameContents(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return x && y &&
         std::string(std::istreambuf_iterator<char>(x), {}) ==
             std::string(std::istreambuf_iterator<char>(y), {});
}

// socat with a pty (its name returned) and a shell script on the far
// side, which waits at the fifo "gate" until openGate.
struct Peer {
  pid_t pid = -1;
  int log = -1;
  std::string folder;
  std::string device;

  void start(const std::string& where, const std::string& command) {
    folder = where;
    mkfifo((folder + "/gate").c_str(), 0600);
    std::ofstream(folder + "/peer.sh") << "cd '" << folder << "' || exit 1\nread go < gate\n"
                                       << command << " 2>/dev/null\n";
    int err[2];
    if (pipe(err) != 0) fail("no pipe");
    pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      const std::string exec = "EXEC:sh " + folder + "/peer.sh";
      execlp("socat", "socat", "-d", "-d", "-t", "1", "PTY,raw,echo=0", exec.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    log = err[0];
    std::string text;
    char c;
    while (text.find("PTY is ") == std::string::npos && read(log, &c, 1) == 1) text += c;
    while (!text.empty() && text.back() != '\n' && read(log, &c, 1) == 1) text += c;
    const size_t at = text.find("PTY is ");
    if (at == std::string::npos) fail("socat made no pty");
    device = text.substr(at + 7);
    while (!device.empty() && (device.back() == '\n' || device.back() == '\r')) device.pop_back();
  }
  void openGate() {
    const int fd = open((folder + "/gate").c_str(), O_WRONLY);
    if (fd >= 0) {
      (void)!write(fd, "go\n", 3);
      close(fd);
    }
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (log >= 0) close(log);
    pid = -1;
    log = -1;
  }
};

void pumpUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done() && GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The silent-line measurement runs inside the transfer's own pumps: a
// thread timer looks at the clock.
double silentStart = 0, silentThread = 0, silentProcess = 0;
double silentThreadSeconds = -1, silentProcessSeconds = -1;
TerminalWindow* silentWindow = nullptr;

void CALLBACK silentTick(HWND, UINT, UINT_PTR id, DWORD) {
  if (silentWindow == nullptr || silentWindow->transferWindow == nullptr) return;
  if (silentStart == 0) {
    silentStart = now();
    silentThread = threadSeconds();
    silentProcess = processSeconds();
    return;
  }
  if (now() - silentStart < 10.0) return;
  silentThreadSeconds = threadSeconds() - silentThread;
  silentProcessSeconds = processSeconds() - silentProcess;
  KillTimer(nullptr, id);
  auto* t = dynamic_cast<PluginTransferWindow*>(silentWindow->transferWindow);
  if (t != nullptr) PostMessage(t->window(), WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QOR_BIN_DIR", QOR_BIN_DIR, 0);
  if (system("command -v socat >/dev/null && command -v sz >/dev/null") != 0) {
    std::printf("*** socat or sz (lrzsz) is not installed: benchmark skipped ***\n");
    return 0;
  }
  const double mib = argc > 1 ? std::atof(argv[1]) : 64.0;
  const size_t bytes = static_cast<size_t>(mib * 1024 * 1024);
  qor::testing::TempFolder folder("qorxferbench");
  if (!folder.ok()) fail("no folder");
  const std::string peerDir = folder / "peer", down = folder / "down", qx = folder / "qorxfer";
  for (const std::string& d : {peerDir, down, qx}) mkdir(d.c_str(), 0700);
  {
    std::mt19937 random(1);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    std::ofstream(peerDir + "/bench.bin", std::ios::binary) << data;
  }

  // qorxfer on a pty, as bench/zmodem runs it.
  const std::string qorxferCommand = "cd '" + qx + "' && socat SYSTEM:'sz -q " + peerDir +
                                     "/bench.bin',pty,raw,echo=0 SYSTEM:'" QORXFER_PATH
                                     " zmodem receive .',pty,raw,echo=0 >/dev/null 2>&1";
  double start = now();
  (void)!system(qorxferCommand.c_str());
  const double qorxferSeconds = now() - start;
  const bool qorxferOk = sameContents(qx + "/bench.bin", peerDir + "/bench.bin");

  // The window.
  setenv("QORDIR", folder.path().c_str(), 1);
  setenv("QOR_REGISTRY_FILE", (folder / "registry").c_str(), 1);
  const std::string run = folder / "run";
  mkdir(run.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  Peer peer;
  peer.start(peerDir, "sz -q bench.bin");
  setenv("QOR_COM1", peer.device.c_str(), 1);
  if (loadResourceLibrary() != 1 || allocGlobalBlocks() != 1) fail("no resources");
  readDriverName();
  if (bindCoreDriver() != 1 || startCoreTimer() != 1) fail("no core");
  loadSettings();
  paneMakers.transferWindow = makeTransferWindowPane;
  Settings.Port[0].ZmodemAuto = 1;
  lstrcpyn(Settings.Directory.Download, (down + "/").c_str(), sizeof Settings.Directory.Download);
  HWND hwnd = TerminalWindow::open(1, SW_SHOWNORMAL);
  TerminalWindow* window = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
  if (window == nullptr) fail("no terminal window");
  const double busyStart = threadSeconds();
  start = now();
  peer.openGate();
  pumpUntil([&] {
    return window->activity.transfer == 0 &&
           fileSize(down + "/bench.bin") == static_cast<off_t>(bytes);
  });
  const double windowSeconds = now() - start;
  const double windowBusy = threadSeconds() - busyStart;
  const bool windowOk = sameContents(down + "/bench.bin", peerDir + "/bench.bin");
  peer.stop();
  std::printf("Zmodem receive of %.0f MiB on a pty:\n", mib);
  std::printf(
      "  transfer window  %7.1f MiB/s  (%.2f s, program thread %.2f s CPU, %.1f ms/MiB)%s\n",
      mib / windowSeconds, windowSeconds, windowBusy, 1000.0 * windowBusy / mib,
      windowOk ? "" : "  FAILED");
  std::printf("  qorxfer          %7.1f MiB/s  (%.2f s)%s\n", mib / qorxferSeconds, qorxferSeconds,
              qorxferOk ? "" : "  FAILED");
  std::printf("  window / qorxfer %7.0f %%\n", 100.0 * qorxferSeconds / windowSeconds);
  std::fflush(stdout);

  // A started transfer on a silent line: the request comes, nothing more.
  DestroyWindow(hwnd);
  Peer silent;
  const std::string silentDir = folder / "silent";
  mkdir(silentDir.c_str(), 0700);
  silent.start(silentDir, "printf 'rz\\r**\\030B00000000000000\\r\\212\\021'; sleep 60");
  setenv("QOR_COM1", silent.device.c_str(), 1);
  hwnd = TerminalWindow::open(1, SW_SHOWNORMAL);
  silentWindow = hwnd != nullptr ? terminalWindowOf(hwnd) : nullptr;
  if (silentWindow == nullptr) fail("no terminal window for the silent line");
  SetTimer(nullptr, 0, 100, silentTick);
  silent.openGate();
  pumpUntil([&] { return silentThreadSeconds >= 0 && silentWindow->activity.transfer == 0; });
  std::printf(
      "Silent line, 10 s of a waiting transfer: program thread %.3f s CPU, process %.3f s\n",
      silentThreadSeconds, silentProcessSeconds);
  silent.stop();
  std::fflush(stdout);
  _exit(0);
}
