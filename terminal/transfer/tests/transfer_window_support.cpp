/*
 * Puts a child process running socat on the far side of a pty and lets a test hold that peer's
 * shell script at named fifos until it is ready. The fixture makes the folders, points the
 * settings at them, and openWithPeer starts the peer before it opens the session on the new pty. A
 * test then opens the gates, and finish reaps socat and reads the status the script left in
 * peer.status. Watcher runs a callback from a thread timer, so it also gets its turn inside nested
 * message loops.
 */
#include "transfer_window_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "directory/session_records.h"
#include "shell/settings.h"
#include "terminal/services.h"
#include "win/testing.h"

namespace termtest {

SocatPeer::~SocatPeer() {
  // Skipped after finish, which sets pid_ to -1; it still cleans up when start failed after the
  // fork.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // A script still waiting at a gate is let go (its line is gone).
    for (const char* gate : {"/gate", "/gate2", "/gate3"}) {
      // Without O_NONBLOCK this open would hang on a fifo nobody reads; with it the open fails at
      // once and the gate is passed over.
      const int fd = open((folder_ + gate).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        (void)!write(fd, "go\n", 3);
        close(fd);
      }
    }
  }
  if (log_ >= 0) close(log_);
}

bool SocatPeer::start(const std::string& folder, const std::string& command, std::string* why,
                      bool onTerminal) {
  folder_ = folder;
  link_ = folder + "/port";
  for (const char* gate : {"/gate", "/gate2", "/gate3"}) {
    if (mkfifo((folder + gate).c_str(), 0600) != 0) {
      *why = "no fifo";
      return false;
    }
  }
  {
    std::ofstream script(folder + "/peer.sh");
    // The braces send the standard error of the whole command list to peer.log, and the status
    // written is that of its last command: "a; b" records b's.
    script << "cd '" << folder << "' || exit 1\n"
           << "read go < gate\n"
           << "{ " << command << " ; } 2>peer.log\n"
           << "echo $? > peer.status\n";
  }
  int err[2];
  if (pipe(err) != 0) {
    *why = "no pipe";
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    const std::string pty = "PTY,link=" + link_ + ",raw,echo=0";
    // On a terminal of its own the command runs as it would in a login
    // shell (lrzsz then sets the terminal's modes, and restores them).
    const std::string exec =
        "EXEC:sh " + folder + "/peer.sh" + (onTerminal ? ",pty,setsid,ctty,sane" : "");
    execlp("socat", "socat", "-d", "-d", "-t", "1", pty.c_str(), exec.c_str(),
           static_cast<char*>(nullptr));
    // Reached only if execlp fails; _exit keeps the forked copy from running the test program's
    // exit handlers.
    _exit(127);
  }
  // While the parent held this write end, the reads below could never see end of file, and a socat
  // that died early would hang the test.
  close(err[1]);
  log_ = err[0];  // kept open (and unread) until socat ends
  // socat names its pty on its standard error once the pty is made.
  std::string text;
  char c;
  while (text.find("PTY is") == std::string::npos && read(log_, &c, 1) == 1) text += c;
  while (!text.empty() && text.back() != '\n' && read(log_, &c, 1) == 1) text += c;
  const size_t at = text.find("PTY is ");
  if (at == std::string::npos) {
    *why = "socat did not make its pty: " + text;
    return false;
  }
  // Skips the 7 characters of "PTY is ", so "PTY is /dev/pts/5\n" leaves "/dev/pts/5\n", whose
  // line end is then trimmed.
  device_ = text.substr(at + 7);
  while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r')) device_.pop_back();
  return true;
}

void SocatPeer::openGate(const char* name) {
  if (std::strcmp(name, "gate") == 0) {
    // The script reads the first gate once, so a second blocking open would find no reader and
    // hang; finish relies on this when it calls openGate again.
    if (gateOpened_) return;
    gateOpened_ = true;
  }
  // Blocks until the script reaches its read of this gate, so the call also waits for the peer to
  // get there.
  const int fd = open((folder_ + "/" + name).c_str(), O_WRONLY);
  if (fd >= 0) {
    (void)!write(fd, "go\n", 3);
    close(fd);
  }
}

int SocatPeer::finish() {
  if (pid_ <= 0) return -1;
  // A script never started would keep waitpid waiting forever. Only the first gate is opened here;
  // later ones must be opened by the test.
  openGate();
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (log_ >= 0) close(log_);
  log_ = -1;
  std::ifstream in(folder_ + "/peer.status");
  // Stays -1 when peer.status is absent or empty, as when socat ended before the command did.
  int status = -1;
  in >> status;
  return status;
}

namespace {
// The timer callback carries no user pointer, so it finds its object here; only one Watcher may
// exist at a time.
Watcher* activeWatcher = nullptr;
}

Watcher::Watcher(std::function<bool()> tick) : tick_(std::move(tick)) {
  activeWatcher = this;
  timer_ = SetTimer(nullptr, 0, 5, onTimer);
}

Watcher::~Watcher() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  activeWatcher = nullptr;
}

void CALLBACK Watcher::onTimer(HWND, UINT, UINT_PTR, DWORD) {
  Watcher* w = activeWatcher;
  // A zero timer_ means the tick has already returned true, so a late timer message does not run
  // it again.
  if (w == nullptr || w->timer_ == 0) return;
  if (w->tick_()) {
    KillTimer(nullptr, w->timer_);
    w->timer_ = 0;
  }
}

void TransferWindowTest::SetUp() {
  TerminalTest::SetUp();
  // A fatal assertion in the base SetUp returns only from that function, so the failure must be
  // checked before folder_ is used.
  if (HasFatalFailure()) return;
  paneMakers.transferWindow = makeTransferWindowPane;
  // The call and transfer logs, as start-up installs them.
  terminalServices.records = programSessionRecords();
  downloadFolder_ = *folder_ / "down";
  uploadFolder_ = *folder_ / "up";
  peerFolder_ = *folder_ / "peer";
  for (const std::string& f : {downloadFolder_, uploadFolder_, peerFolder_}) mkdir(f.c_str(), 0700);
  lstrcpyn(Settings.Directory.Download, (downloadFolder_ + "/").c_str(),
           sizeof Settings.Directory.Download);
  lstrcpyn(Settings.Directory.Upload, (uploadFolder_ + "/").c_str(),
           sizeof Settings.Directory.Upload);
  Settings.Sound.Binary = 0;
}

void TransferWindowTest::TearDown() {
  paneMakers.transferWindow = nullptr;
  TerminalTest::TearDown();
  terminalServices.records = nullptr;
}

TerminalWindow* TransferWindowTest::openWithPeer(const std::string& command, bool onTerminal) {
  std::string why;
  if (!peer_.start(peerFolder_, command, &why, onTerminal)) {
    ADD_FAILURE() << why;
    return nullptr;
  }
  // Must come before open, so that the session finds the pty's name when it opens its port.
  setenv("QOR_COM1", peer_.device().c_str(), 1);
  return open(1);
}

PluginTransferWindow* TransferWindowTest::running(TerminalWindow* w) {
  return w != nullptr ? dynamic_cast<PluginTransferWindow*>(w->transferWindow) : nullptr;
}

std::string TransferWindowTest::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TransferWindowTest::writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string TransferWindowTest::randomBytes(size_t n, unsigned seed) {
  // The same seed gives the same bytes on each run, so a failing transfer can be repeated with
  // identical data.
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

bool TransferWindowTest::haveLibrary(const std::string& name) {
  // With QOR_BIN_DIR unset the answer is false, so tests that ask here skip. For QORZ32 either
  // QORZ32.so or libQORZ32.so in that folder will do.
  const char* bin = getenv("QOR_BIN_DIR");
  if (bin == nullptr) return false;
  struct stat st;
  return stat((std::string(bin) + "/" + name + ".so").c_str(), &st) == 0 ||
         stat((std::string(bin) + "/lib" + name + ".so").c_str(), &st) == 0;
}

void TransferWindowTest::savePicture(HWND hwnd, const std::string& name) {
  const char* dir = getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr || dir[0] == '\0') return;
  SaveWindowImage(hwnd, std::string(dir) + "/" + name + ".png");
}

}  // namespace termtest
