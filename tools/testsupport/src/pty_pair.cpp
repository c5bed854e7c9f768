/*
 * Opens both ends of a pseudo-terminal and holds them until destruction. Line settings are made on
 * the slave and read back through the master. The master does not block, so send and receive retry
 * in a loop until their time limit.
 */
#include "testsupport/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "testsupport/loopback.h"

namespace qor::testing {

PtyPair::PtyPair() {
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  name_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
  closeMaster();
  if (slave_ >= 0) close(slave_);
}

void PtyPair::makeSlaveRaw() {
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
}

size_t PtyPair::send(const std::string& bytes, int limitMs) {
  size_t put = 0;
  const long long start = monotonicMs();
  while (put < bytes.size() && monotonicMs() - start < limitMs) {
    ssize_t n = write(master_, bytes.data() + put, bytes.size() - put);
    if (n > 0) {
      put += static_cast<size_t>(n);
    } else {
      // A full pty makes the write fail at once; the short sleep gives the reader time to drain
      // it.
      usleep(1000);
    }
  }
  return put;
}

std::string PtyPair::receive(size_t count, int limitMs) {
  std::string got;
  const long long start = monotonicMs();
  while (got.size() < count && monotonicMs() - start < limitMs) {
    pollfd p{master_, POLLIN, 0};
    // Waits in slices of 20 ms, so the limit may be overrun by about one slice.
    poll(&p, 1, 20);
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

termios PtyPair::settings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

void PtyPair::closeMaster() {
  if (master_ >= 0) close(master_);
  // Marks it closed, so the destructor does not close the number again.
  master_ = -1;
}

}  // namespace qor::testing
