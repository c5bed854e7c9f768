// qormodem run by a test: started with its arguments, the slave's path
// read from its first output line, its command log read back; ended (by
// its own process id) when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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
  std::string log_;
  std::string slave_;
  pid_t pid_ = -1;
};

}  // namespace qor::testing
