// System-socket peers for the sockets tests (no test cases of its own).
#include "winsock_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace qor::testpeer {

namespace {
// Gives the socket tests a far end made of plain POSIX calls. Waiting goes through poll with a
// time limit, and readWithin measures its limit with this monotonic clock, which changes to the
// wall clock do not disturb. Descriptors handed out belong to the caller, who ends them with
// closeFd; that accepts the -1 of a failed call.
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

// Any family other than 6 is treated as IPv4. The port stays 0 in the zeroed address, so bind
// picks a free one and getsockname reads it back. On failure *port is left untouched.
int listenLoopback(int family, uint16_t* port) {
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
  if (::poll(&p, 1, timeoutMs) != 1) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// May return more than want bytes, since one recv takes up to 4096.
std::string readWithin(int fd, size_t want, int timeoutMs) {
  std::string got;
  long long deadline = nowMs() + timeoutMs;
  while (got.size() < want) {
    // The remaining time is worked out anew each round, so bytes that trickle in cannot stretch
    // the total wait.
    int left = static_cast<int>(deadline - nowMs());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) break;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    // A closed connection or an error ends the reading; what came before is still returned.
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
    // connection into an error result instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeUrgent(int fd, const std::string& bytes) {
  // Sent in one call, because a second one would put an urgent mark on another byte; a partial
  // send therefore counts as failure.
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_OOB) ==
         static_cast<ssize_t>(bytes.size());
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace qor::testpeer
