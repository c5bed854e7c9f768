// The socket table and the watcher thread that posts the asynchronous
// notices of WSAAsyncSelect and of connections by name.
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "winsock_table.h"

namespace qor::platform::net {

namespace {

// Keeps the table from socket values to Sock objects and turns descriptor readiness into window
// messages on a background thread. Each watcher pass copies the sockets that wait for notices,
// polls them without the lock, then locks again and posts for those still in the table. A posted
// notice is disarmed until rearm or asyncSelect enables it, and kickWatcher interrupts the poll so
// that changes are picked up. Connections by name run on a worker thread each, which posts its own
// FD_CONNECT. All of this shares one recursive lock.
struct Table {
  // Recursive because code holding the lock calls functions that take it again, as the connecting
  // worker does with findSock.
  std::recursive_mutex mutex;
  std::map<int, std::shared_ptr<Sock>> socks;
  int cursor = 0;  // values are handed out round-robin: a closed value is reused late
  int wakeFd = -1;
  bool watcherStarted = false;
};

Table& table() {
  static auto* instance = new Table;  // lives as long as the process (watcher thread)
  return *instance;
}

void watcherLoop();

// The caller holds the table lock, so only one watcher can be started. If the wake descriptor
// cannot be created the flag stays false and a later asyncSelect tries again.
void startWatcherLocked(Table& t) {
  if (t.watcherStarted) return;
  t.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (t.wakeFd < 0) return;
  t.watcherStarted = true;
  std::thread(watcherLoop).detach();
}

struct Watch {
  int s;
  // Holding a reference keeps the Sock alive through the poll, so a new Sock cannot get the same
  // address and pass the identity check afterwards.
  std::shared_ptr<Sock> sock;
  int fd;
};

// One notice decision for a socket whose descriptor polled ready.
void handleReady(int s, Sock& sock, short got) {
  if (sock.events == 0 || sock.hwnd == nullptr) return;
  if (sock.connecting) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    // The outcome is reported once. Read notices become possible in the next pass, and only if the
    // connect succeeded.
    sock.connecting = false;
    sock.established = error == 0;
    if (sock.events & kConnect)
      postNotice(sock.hwnd, sock.msg, s, kConnect, error == 0 ? 0 : errorFromErrno(error));
    if (error == 0 && (sock.events & kWrite)) postNotice(sock.hwnd, sock.msg, s, kWrite, 0);
    // The first FD_WRITE has just been posted or does not apply; the next one waits until send
    // finds the buffer full.
    sock.writeArmed = false;
    return;
  }
  if ((got & POLLPRI) && sock.oobArmed && (sock.events & kOob)) {
    postNotice(sock.hwnd, sock.msg, s, kOob, 0);
    sock.oobArmed = false;
  }
  if ((got & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) && sock.readArmed) {
    sock.readArmed = false;
    if (sock.listening) {
      if (sock.events & kAccept) postNotice(sock.hwnd, sock.msg, s, kAccept, 0);
    } else {
      char byte;
      // Peeking tells data, end of stream and error apart without taking anything from the caller.
      // FD_CLOSE therefore comes only after waiting data has been read: with 10 bytes queued
      // before the end, FD_READ is posted first.
      ssize_t n = ::recv(sock.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) {
        if (sock.events & kRead) postNotice(sock.hwnd, sock.msg, s, kRead, 0);
      } else if (n < 0 && errno == EAGAIN) {
        sock.readArmed = true;  // nothing after all
      } else if (!sock.closeSent) {
        sock.closeSent = true;
        int error = n == 0 ? 0 : errorFromErrno(errno);
        if (sock.events & kClose) postNotice(sock.hwnd, sock.msg, s, kClose, error);
      }
    }
  }
  if ((got & POLLOUT) && sock.writeArmed) {
    sock.writeArmed = false;
    if (sock.events & kWrite) postNotice(sock.hwnd, sock.msg, s, kWrite, 0);
  }
}

void watcherLoop() {
  Table& t = table();
  for (;;) {
    std::vector<Watch> watches;
    std::vector<pollfd> fds;
    {
      std::lock_guard lock(t.mutex);
      // The wake descriptor is entry 0, so the socket in watches[i] is polled as fds[i + 1].
      fds.push_back(pollfd{t.wakeFd, POLLIN, 0});
      for (auto& [s, sock] : t.socks) {
        if (sock->fd < 0 || sock->events == 0 || sock->hwnd == nullptr) continue;
        short mask = 0;
        if (sock->connecting) {
          mask = POLLOUT;
        } else if (sock->established || sock->listening) {
          if (sock->readArmed && (sock->events & (kRead | kClose | kAccept)))
            mask |= POLLIN | POLLRDHUP;
          if (sock->writeArmed && (sock->events & kWrite)) mask |= POLLOUT;
          if (sock->oobArmed && (sock->events & kOob)) mask |= POLLPRI;
        }
        // poll reports errors and hang-ups even when not asked to, so an entry with nothing armed
        // could make it return over and over.
        if (mask == 0) continue;
        watches.push_back(Watch{s, sock, sock->fd});
        fds.push_back(pollfd{sock->fd, mask, 0});
      }
    }
    // The lock is not held here, since the wait has no time limit and would block the other socket
    // calls.
    int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("socket watcher");
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t value;
      // The first read resets the counter and the next fails because the descriptor is
      // non-blocking, which ends the loop. A kick arriving later makes the next poll return at
      // once, so no change is missed.
      while (::read(t.wakeFd, &value, sizeof(value)) > 0) {
      }
    }
    std::lock_guard lock(t.mutex);
    for (size_t i = 0; i < watches.size(); ++i) {
      short got = fds[i + 1].revents;
      if (got == 0 || (got & POLLNVAL)) continue;
      auto it = t.socks.find(watches[i].s);
      // Closed (or closed and reused) since the pass began: not ours any more.
      if (it == t.socks.end() || it->second != watches[i].sock || it->second->fd != watches[i].fd)
        continue;
      handleReady(watches[i].s, *it->second, got);
    }
  }
}

}  // namespace

Attempt::Attempt() : cancelFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Attempt::~Attempt() {
  if (cancelFd_ >= 0) ::close(cancelFd_);
}

void Attempt::cancel() {
  // The flag is set before the write, so a worker woken by the descriptor already sees it. Nothing
  // reads the descriptor, so it stays ready for later polls too.
  cancelled_ = true;
  uint64_t one = 1;
  if (cancelFd_ >= 0 && ::write(cancelFd_, &one, sizeof(one)) < 0) {
    // Already signalled: the counter is full, which wakes the worker all the same.
  }
}

std::recursive_mutex& tableMutex() { return table().mutex; }

int insertSock(std::shared_ptr<Sock> sock) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (int tries = 1; tries < kMaxSockets; ++tries) {
    // From 0 the cursor moves to 1, and from 1023 it wraps to 1 again; 0 is not handed out. The
    // 1023 tries visit each value once, so leaving the loop means the table is full.
    t.cursor = t.cursor % (kMaxSockets - 1) + 1;  // 1 .. kMaxSockets-1
    if (t.socks.find(t.cursor) == t.socks.end()) {
      t.socks[t.cursor] = std::move(sock);
      return t.cursor;
    }
  }
  return -1;
}

std::shared_ptr<Sock> findSock(int s) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.socks.find(s);
  return it == t.socks.end() ? nullptr : it->second;
}

std::shared_ptr<Sock> removeSock(int s) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.socks.find(s);
  if (it == t.socks.end()) return nullptr;
  std::shared_ptr<Sock> sock = it->second;
  t.socks.erase(it);
  return sock;
}

void kickWatcher() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // Before the watcher starts there is no wake descriptor to write to.
  if (!t.watcherStarted) return;
  uint64_t one = 1;
  if (::write(t.wakeFd, &one, sizeof(one)) < 0) {
    // The counter is full: the watcher wakes anyway.
  }
}

void rearm(const std::shared_ptr<Sock>& sock, int what) {
  {
    std::lock_guard lock(table().mutex);
    if (what & kArmRead) sock->readArmed = true;
    if (what & kArmWrite) sock->writeArmed = true;
    if (what & kArmOob) sock->oobArmed = true;
    if (what & kArmConnect) {
      sock->connecting = false;
      // Used when a blocking connect has succeeded, where the watcher has no outcome to report.
      sock->established = true;
    }
    // No notices are wanted, so waking the watcher would achieve nothing.
    if (sock->events == 0) return;
  }
  kickWatcher();
}

// The low word of lParam holds the event and the high word the error: FD_CONNECT (0x10) with 10061
// (0x274D) gives 0x274D0010. wParam carries the socket value.
void postNotice(HWND hwnd, UINT msg, int s, long event, int error) {
  PostMessage(hwnd, msg, static_cast<WPARAM>(s),
              static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(event, error))));
}

int asyncSelect(int s, HWND hwnd, UINT msg, long events) {
  std::shared_ptr<Sock> sock = findSock(s);
  if (!sock) {
    setLastError(kErrNotSocket);
    return -1;
  }
  if (events != 0 && hwnd == nullptr) {
    setLastError(kErrInvalid);
    return -1;
  }
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // The watcher has to exist before kickWatcher below, which does nothing without it.
    if (events != 0) startWatcherLocked(t);
    sock->hwnd = events != 0 ? hwnd : nullptr;
    sock->msg = msg;
    sock->events = events;
    // Each selection starts afresh, so a condition that already holds, such as unread data, is
    // posted again.
    sock->readArmed = sock->writeArmed = sock->oobArmed = true;
    sock->closeSent = false;
  }
  // 10035 is accepted because a socket still connecting by name has no descriptor yet; its worker
  // creates the descriptor non-blocking. With events 0 the socket keeps its current mode.
  if (events != 0 && setNonBlocking(s, true) != 0 && lastError() != kErrWouldBlock) return -1;
  kickWatcher();
  return 0;
}

namespace {

// Connects to each address of the name in turn; the descriptor or -1 with
// *error set.
int connectEach(const std::string& host, uint16_t port, const Attempt& attempt, int* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    *error = rc == EAI_AGAIN ? kErrTryAgain : rc == EAI_FAIL ? kErrNoRecovery : kErrHostNotFound;
    return -1;
  }
  *error = kErrHostNotFound;
  int fd = -1;
  // Tries the addresses in the resolver's order and checks for cancellation before each. If all
  // fail, the error of the last one tried remains.
  for (addrinfo* ai = list; ai != nullptr && !attempt.cancelled(); ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      *error = errorFromErrno(errno);
      continue;
    }
    int code = 0;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      code = errno;
      if (code == EINPROGRESS) {
        // Waits for the connect or for cancel, whichever comes first; without the second entry a
        // close would have to wait for the system's connect timeout.
        pollfd waits[2] = {{fd, POLLOUT, 0}, {attempt.cancelDescriptor(), POLLIN, 0}};
        while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
        }
        socklen_t length = sizeof(code);
        if (attempt.cancelled())
          code = ECANCELED;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
          code = errno;
      }
    }
    if (code == 0) break;
    *error = errorFromErrno(code);
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(list);
  // Clears what earlier addresses left: if the first was refused with 10061 and the second
  // connected, the result is success.
  if (fd >= 0) *error = 0;
  return fd;
}

}  // namespace

int asyncConnectByName(HWND hwnd, UINT msg, const std::string& host, uint16_t port) {
  if (hwnd == nullptr || host.empty()) {
    setLastError(kErrInvalid);
    return -1;
  }
  auto sock = std::make_shared<Sock>();
  auto attempt = std::make_shared<Attempt>();
  // Without this descriptor cancel could not wake the worker, so the call is refused.
  if (attempt->cancelDescriptor() < 0) {
    setLastError(errorFromErrno(errno));
    return -1;
  }
  sock->resolving = true;
  sock->attempt = attempt;
  // Entered before the thread starts, since the worker needs the value for its notice and looks
  // itself up by it.
  int s = insertSock(sock);
  if (s < 0) {
    setLastError(10024);
    return -1;
  }
  // The thread is detached and outlives this call, so it keeps copies of the strings and shared
  // references to the Sock and Attempt.
  std::thread([s, sock, attempt, hwnd, msg, host, port] {
    int error = 0;
    int fd = connectEach(host, port, *attempt, &error);
    std::lock_guard lock(tableMutex());
    auto current = findSock(s);
    // The socket was closed while connecting, and its value may already belong to another. The
    // descriptor was not published, so the worker closes it, and the window hears nothing.
    if (attempt->cancelled() || current != sock) {
      if (fd >= 0) ::close(fd);
      return;
    }
    // On failure this stores -1, and with resolving cleared later calls report 10057. The value
    // stays in the table until the caller closes it.
    sock->fd = fd;
    sock->established = fd >= 0;
    sock->resolving = false;
    sock->attempt.reset();
    postNotice(hwnd, msg, s, kConnect, error);
  }).detach();
  return s;
}

}  // namespace qor::platform::net
