// qormodem run by a test: started with its arguments, the slave's path
// read from its first output line, its command log read back; ended (by
// its own process id) when the object goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qor::testing {

class ModemProcess {
 public:
  // `log` is the file the modem writes its commands to.
  ModemProcess(const std::string& program, const std::string& log,
               const std::vector<std::string>& arguments)
      : log_(log) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> all{program, "--log", log};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') slave_ += c;
    close(out[0]);
  }
  ~ModemProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ModemProcess(const ModemProcess&) = delete;
  ModemProcess& operator=(const ModemProcess&) = delete;

  bool ok() const { return pid_ > 0 && !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  // The logged lines; lines starting with '#' (events) only when `events`.
  std::vector<std::string> commands(bool events = false) const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (events || line.empty() || line[0] != '#') lines.push_back(line);
    }
    return lines;
  }
  // Waits until `done` holds for the logged lines (with the events when
  // `events`), woken by each change to the log's folder; false when
  // `limitMs` passed first.
  bool waitForCommands(const std::function<bool(const std::vector<std::string>&)>& done,
                       int limitMs, bool events = false) const {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const size_t slash = log_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : log_.substr(0, slash + 1);
    if (watch >= 0) {
      inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    }
    const long long end = nowMs() + limitMs;
    bool held = false;
    for (;;) {
      held = done(commands(events));
      const long long left = end - nowMs();
      if (held || left <= 0 || watch < 0) break;
      pollfd changed{watch, POLLIN, 0};
      if (poll(&changed, 1, static_cast<int>(left)) > 0) {
        char buffer[4096];
        while (read(watch, buffer, sizeof buffer) > 0) {
        }
      }
    }
    if (watch >= 0) close(watch);
    return held;
  }
  // True once the modem has ended (its exit status in *status).
  bool ended(int* status = nullptr) {
    if (pid_ <= 0) return true;
    int s = 0;
    if (waitpid(pid_, &s, WNOHANG) != pid_) return false;
    pid_ = -1;
    if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return true;
  }

 private:
  static long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  std::string log_;
  std::string slave_;
  pid_t pid_ = -1;
};

}  // namespace qor::testing
