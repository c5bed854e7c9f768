// System-socket peers for the telnet tests (no test cases of its own).
#include "telnet_peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace qor::telnetpeer {

namespace {

// Supplies loopback sockets with bounded waits, a telnet server child process and a recording
// relay. Timed reads fix a deadline on the monotonic clock at the start and give poll only what is
// left, so a peer that trickles bytes cannot stretch the wait. Descriptors are plain ints with -1
// for failure, and whoever receives one closes it; the relay closes only its own stop pipe, not
// the two sockets it was given.
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int listenLoopback(int family, uint16_t* port) {
  // Any family other than 6 means IPv4. Close-on-exec keeps the descriptor out of a telnet server
  // started later.
  int fd = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length;
  if (family == 6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    length = sizeof(*in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(*in4);
  }
  // The port was left at zero, so bind picks a free one and getsockname reads it back into the
  // same storage. Parallel runs therefore do not collide on a fixed number.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(family == 6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                            : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

int acceptWithin(int listener, int timeoutMs) {
  pollfd p{listener, POLLIN, 0};
  // poll gives 0 on timeout and -1 on error; both become -1 here.
  if (::poll(&p, 1, timeoutMs) != 1) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int connectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string readUntil(int fd, const std::string& marker, int timeoutMs) {
  std::string got;
  long long deadline = nowMs() + timeoutMs;
  // The whole text is searched again after each read, so a marker split over two reads is still
  // found. An empty marker never ends the loop, leaving the deadline, the end of the stream or an
  // error to do so. The result can lack the marker, or hold bytes that came after it, so callers
  // must check it.
  while (marker.empty() || got.find(marker) == std::string::npos) {
    int left = static_cast<int>(deadline - nowMs());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) break;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeUrgent(int fd, const std::string& bytes) {
  // TCP marks just the last byte of the block as urgent. A partial send counts as failure and is
  // not continued.
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_OOB) ==
         static_cast<ssize_t>(bytes.size());
}

bool closedWithin(int fd, int timeoutMs) {
  long long deadline = nowMs() + timeoutMs;
  for (;;) {
    int left = static_cast<int>(deadline - nowMs());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) return false;
    char buffer[512];
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    // Data still in flight is read and thrown away until the stream ends. A reset also counts as
    // closed, since recv then returns -1.
    if (n <= 0) return true;
  }
}

void closeFd(int fd) {
  // Accepts -1, so callers can pass on the result of a failed open or accept unchecked.
  if (fd >= 0) ::close(fd);
}

void resetFd(int fd) {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset rather
  // than an orderly end.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  ::close(fd);
}

const char* telnetdPath() {
  static const char* const kPath = "/usr/sbin/telnetd";
  return ::access(kPath, X_OK) == 0 && ::access("/bin/login", X_OK) == 0 ? kPath : "";
}

pid_t startTelnetd(int connection) {
  pid_t pid = ::fork();
  // The parent gets the child's id, or -1 when fork failed; only the child goes on below.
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
  // Guards kill against 0 and -1, which address groups of processes. The wait after it reaps the
  // child so that no zombie stays behind.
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
  if (::pipe2(state_->stopPipe, O_CLOEXEC) != 0) return;
  int on = 1;
  ::setsockopt(serverSide, SOL_SOCKET, SO_OOBINLINE, &on, sizeof(on));
  // The thread holds a plain pointer; the state outlives it because the destructor joins before
  // the unique_ptr lets go.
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
          // A negative descriptor is ignored by poll. When both sides have ended, only the stop
          // pipe is still watched.
          p[i].fd = -1;
          continue;
        }
        {
          // Recording comes before forwarding, so whatever the far side has received is already in
          // the record. The lock is released before the write, which may block on a slow reader.
          std::lock_guard lock(s->mutex);
          (i == 0 ? s->fromA : s->fromB).append(buffer, static_cast<size_t>(n));
        }
        writeAll(i == 0 ? s->b : s->a, std::string(buffer, static_cast<size_t>(n)));
      }
    }
  });
}

Relay::~Relay() {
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
