// The system's telnet server and a recording relay for the telnet tests.
#include "telnet_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace qor::telnetpeer {

// Runs the system's telnet server as a child process and relays bytes between two sockets on a
// background thread. The relay records each direction before passing it on, under a mutex that the
// two reading methods share. The thread sleeps in poll until a socket has something or the
// destructor writes to the stop pipe. It uses the relay's state through a raw pointer, so it must
// be joined before that state is freed.
const char* telnetdPath() {
  static const char* const kPath = "/usr/sbin/telnetd";
  return ::access(kPath, X_OK) == 0 && ::access("/bin/login", X_OK) == 0 ? kPath : "";
}

pid_t startTelnetd(int connection) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: the connection on standard input and output, as inetd hands it.
  int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(connection, 0);
  ::dup2(connection, 1);
  if (devNull >= 0) ::dup2(devNull, 2);
  ::execl(telnetdPath(), "telnetd", "-h", static_cast<char*>(nullptr));
  ::_exit(127);
}

void stopTelnetd(pid_t pid) {
  // A failed fork gives -1, and kill would take -1 as every process it may signal and 0 as the
  // caller's own group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

struct Relay::State {
  int a, b;
  int stopPipe[2] = {-1, -1};
  mutable std::mutex mutex;
  std::string fromA, fromB;
  std::thread thread;
};

Relay::Relay(int clientSide, int serverSide) : state_(std::make_unique<State>()) {
  state_->a = clientSide;
  state_->b = serverSide;
  // Without the pipe no thread is started; the destructor then finds nothing to join.
  if (::pipe2(state_->stopPipe, O_CLOEXEC) != 0) return;
  int on = 1;
  ::setsockopt(serverSide, SOL_SOCKET, SO_OOBINLINE, &on, sizeof(on));
  State* s = state_.get();
  s->thread = std::thread([s] {
    pollfd p[3] = {{s->a, POLLIN, 0}, {s->b, POLLIN, 0}, {s->stopPipe[0], POLLIN, 0}};
    for (;;) {
      if (::poll(p, 3, -1) < 0) return;
      if (p[2].revents) return;
      for (int i = 0; i < 2; ++i) {
        if (!p[i].revents) continue;
        char buffer[4096];
        ssize_t n = ::recv(p[i].fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
          ::shutdown(i == 0 ? s->b : s->a, SHUT_WR);
          // poll skips negative descriptors, so this direction is finished while the other keeps
          // flowing. The shutdown above has passed the end of stream on.
          p[i].fd = -1;
          continue;
        }
        {
          std::lock_guard lock(s->mutex);
          (i == 0 ? s->fromA : s->fromB).append(buffer, static_cast<size_t>(n));
        }
        writeAll(i == 0 ? s->b : s->a, std::string(buffer, static_cast<size_t>(n)));
      }
    }
  });
}

Relay::~Relay() {
  // The byte wakes a poll that has no timeout; without it the join could wait forever.
  if (state_->thread.joinable()) {
    char one = 1;
    if (::write(state_->stopPipe[1], &one, 1) != 1) {
      // The thread ends when its descriptors close.
    }
    state_->thread.join();
  }
  closeFd(state_->stopPipe[0]);
  closeFd(state_->stopPipe[1]);
}

std::string Relay::fromClient() const {
  std::lock_guard lock(state_->mutex);
  return state_->fromA;
}

std::string Relay::fromServer() const {
  std::lock_guard lock(state_->mutex);
  return state_->fromB;
}

}  // namespace qor::telnetpeer
