/*
 * Gives tests TCP sockets on the loopback interface and reads on them that end in time.
 * listenLoopback and acceptWithin make the accepting side, connectLoopback the connecting one; the
 * caller owns the descriptors and ends them with closeFd or resetFd. The timed loops fix a
 * deadline on the monotonic clock once and pass poll what is left of it, so data trickling in does
 * not prolong the wait.
 */
#include "testsupport/loopback.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace qor::testing {

namespace {

// Reads what is ready into `got`; false when nothing came in `left` ms or
// the peer closed.
bool readSome(int fd, std::string& got, int left) {
  pollfd p{fd, POLLIN, 0};
  // poll also returns 1 for a hang-up or an error; the recv that follows then gives 0 or -1, which
  // ends the caller's loop.
  if (::poll(&p, 1, left) != 1) return false;
  char buffer[4096];
  ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
  if (n <= 0) return false;
  got.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int listenLoopback(int family, uint16_t* port) {
  int fd = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Zeroed, so the port is 0 and bind lets the system pick a free one; getsockname then reads the
  // chosen port back.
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
  const long long deadline = monotonicMs() + timeoutMs;
  // Searches all the text so far, so a marker split over two reads is found. The result may run on
  // past the marker.
  while (marker.empty() || got.find(marker) == std::string::npos) {
    const int left = static_cast<int>(deadline - monotonicMs());
    if (left <= 0 || !readSome(fd, got, left)) break;
  }
  return got;
}

std::string readWithin(int fd, size_t want, int timeoutMs) {
  std::string got;
  const long long deadline = monotonicMs() + timeoutMs;
  // The size is checked between reads, and one read takes up to 4096 bytes, so the result can be
  // longer than want.
  while (got.size() < want) {
    const int left = static_cast<int>(deadline - monotonicMs());
    if (left <= 0 || !readSome(fd, got, left)) break;
  }
  return got;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take just a part, so the loop goes on from there. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeUrgent(int fd, const std::string& bytes) {
  // One call for all the bytes, since a second urgent send would set a mark of its own; a partial
  // send counts as failure.
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_OOB) ==
         static_cast<ssize_t>(bytes.size());
}

bool closedWithin(int fd, int timeoutMs) {
  const long long deadline = monotonicMs() + timeoutMs;
  for (;;) {
    const int left = static_cast<int>(deadline - monotonicMs());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) != 1) return false;
    char buffer[512];
    // Data still arriving is read and dropped to get to the end of the stream. An error such as a
    // reset counts as closed too.
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return true;
  }
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

void resetFd(int fd) {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  ::close(fd);
}

}  // namespace qor::testing
