// The system side of the Windows Sockets stand-in: the socket table and the
// calls on descriptors.  The watcher and the name-service calls are in
// winsock_watch.cpp and winsock_names.cpp.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "winsock_table.h"

namespace qor::platform::net {

namespace {

// Carries out socket calls on system descriptors and reports failures as Windows error codes. A
// call turns the socket value into a descriptor through descriptorOf, makes the system call, and
// on failure stores a translated code in this per-thread variable and returns -1. State that the
// system does not keep, such as listening, connecting or shut directions, is recorded in the
// shared Sock under the table lock, where the watcher reads it. Calls that use up or wait for a
// condition also rearm the matching notice, so that the watcher can post it again.
thread_local int threadError = 0;

// Returns -1 so that a caller can set the error and leave in a single statement.
int fail(int error) {
  threadError = error;
  return -1;
}

// Any family other than 6 is treated as IPv4. The address bytes are already in network order and
// are copied as they are; only the port is converted.
sockaddr_storage toSystem(const Address& address, socklen_t* length) {
  // Zeroing also clears the IPv6 flow label and scope, which Address has no room for.
  sockaddr_storage storage{};
  if (address.family == 6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.bytes, 16);
    *length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(address.port);
    std::memcpy(&in4->sin_addr, address.bytes, 4);
    *length = sizeof(sockaddr_in);
  }
  return storage;
}

// A family other than IPv4 or IPv6 leaves the result with family 0, zero bytes and port 0.
void fromSystem(const sockaddr_storage& storage, Address* address) {
  *address = Address{};
  if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    address->family = 6;
    address->port = ntohs(in6->sin6_port);
    std::memcpy(address->bytes, &in6->sin6_addr, 16);
  } else if (storage.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&storage);
    address->family = 4;
    address->port = ntohs(in4->sin_port);
    std::memcpy(address->bytes, &in4->sin_addr, 4);
  }
}

// The socket's descriptor, or -1 with the error set (not a socket, or a
// connection by name still being set up).
int descriptorOf(int s, std::shared_ptr<Sock>* out = nullptr) {
  std::shared_ptr<Sock> sock = findSock(s);
  if (!sock) return fail(kErrNotSocket);
  // findSock has released the lock again by now, and the fields of Sock may only be read while
  // holding it.
  std::lock_guard lock(tableMutex());
  // Without a descriptor the error tells two states apart: 10035 while a connection by name is
  // still being set up, 10057 once that has failed or the socket was closed in the meantime.
  if (sock->fd < 0) return fail(sock->resolving ? kErrWouldBlock : kErrNotConnected);
  if (out != nullptr) *out = sock;
  return sock->fd;
}

}  // namespace

int lastError() { return threadError; }
void setLastError(int error) { threadError = error; }

// Several system codes can share one Windows code, so the mapping cannot be reversed. A code
// without a case becomes 10022, the invalid argument error.
int errorFromErrno(int code) {
  switch (code) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EAGAIN:
    // A connect that has only been started is reported as 10035, the same code as a read or write
    // that would block.
    case EINPROGRESS:
      return 10035;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    default:
      return 10022;
  }
}

// Reads errno, so it has to run before another system call can change it.
int failErrno() { return fail(errorFromErrno(errno)); }

int open(int type, int protocol) {
  // Type 1 is a stream and 2 a datagram socket; other values are refused before a descriptor is
  // created.
  int systemType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
  if (systemType < 0) return fail(kErrNoSocketType);
  // Close-on-exec keeps the descriptor from leaking into programs this process starts.
  int fd = ::socket(AF_INET, systemType | SOCK_CLOEXEC, protocol);
  if (fd < 0) return failErrno();
  auto sock = std::make_shared<Sock>();
  sock->fd = fd;
  int s = insertSock(sock);
  // The table did not take the socket, so the descriptor still belongs to this function and has to
  // be closed here.
  if (s < 0) {
    ::close(fd);
    return fail(10024);
  }
  return s;
}

int close(int s) {
  // Removal comes first: from here on other threads no longer find the value, and of two closes of
  // the same socket only one gets the Sock.
  std::shared_ptr<Sock> sock = removeSock(s);
  if (!sock) return fail(kErrNotSocket);
  int fd = -1;
  {
    std::lock_guard lock(tableMutex());
    // Wakes a worker still connecting by name. It then sees the cancellation, closes whatever
    // descriptor it obtained and posts nothing.
    if (sock->attempt) sock->attempt->cancel();
    fd = sock->fd;
    // Threads that still hold this Sock see -1 under the lock and treat it as having no
    // descriptor.
    sock->fd = -1;
    sock->hwnd = nullptr;
    sock->events = 0;
  }
  // The watcher checks a socket's identity and descriptor under the table
  // lock before it touches it, so the descriptor may go now.
  kickWatcher();
  if (fd >= 0 && ::close(fd) != 0) return failErrno();
  return 0;
}

int bind(int s, const Address& address) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  socklen_t length = 0;
  sockaddr_storage storage = toSystem(address, &length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return failErrno();
  return 0;
}

int listen(int s, int backlog) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  if (::listen(fd, backlog) != 0) return failErrno();
  std::lock_guard lock(tableMutex());
  // The flag makes the watcher include the socket in its polls and report readiness as FD_ACCEPT
  // instead of peeking for data.
  sock->listening = true;
  return 0;
}

int accept(int s, Address* peer) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
  // Rearmed whether or not a connection was taken, so connections still queued lead to another
  // FD_ACCEPT.
  rearm(sock, kArmRead);
  if (client < 0) return failErrno();
  if (peer != nullptr) fromSystem(storage, peer);
  auto accepted = std::make_shared<Sock>();
  accepted->fd = client;
  // The connection is complete already, so the watcher may post read and close notices without a
  // connect notice first.
  accepted->established = true;
  int result = insertSock(accepted);
  if (result < 0) {
    ::close(client);
    return fail(10024);
  }
  return result;
}

int connect(int s, const Address& address) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  socklen_t length = 0;
  sockaddr_storage storage = toSystem(address, &length);
  int code = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
    // The mode decides how success is reported: a blocking socket returns 0 at once, a
    // non-blocking one goes on to the 10035 path. Unreadable flags count as blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0) {
      // Marks the socket established directly, since a blocking connect gets no FD_CONNECT from
      // the watcher.
      rearm(sock, kArmRead | kArmWrite | kArmConnect);
      return 0;
    }
    // A non-blocking connect reports its outcome later, also when it was
    // immediate: the watcher then posts FD_CONNECT at once.
    code = EINPROGRESS;
  } else {
    code = errno;
  }
  if (code == EINPROGRESS) {
    {
      std::lock_guard lock(tableMutex());
      // While this is set the watcher waits for writability alone, which is how the system signals
      // that the connect has finished, well or badly.
      sock->connecting = true;
    }
    kickWatcher();
  }
  // Started connects end here too: EINPROGRESS becomes 10035, so the caller gets -1 and has to
  // treat that code as pending, not as failure.
  return fail(errorFromErrno(code));
}

int localAddress(int s, Address* address) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return failErrno();
  fromSystem(storage, address);
  return 0;
}

int peerAddress(int s, Address* address) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  sockaddr_storage storage{};
  socklen_t length = sizeof(storage);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return failErrno();
  fromSystem(storage, address);
  return 0;
}

int send(int s, const void* data, int length, bool outOfBand) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  if (length < 0) return fail(kErrInvalid);
  // MSG_NOSIGNAL turns a write to a broken connection into EPIPE; without it the process would
  // receive SIGPIPE.
  ssize_t n =
      ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0));
  if (n >= 0) return static_cast<int>(n);
  int code = errno;
  // FD_WRITE is rearmed only when the send buffer was full. After a successful send the caller is
  // not waiting for room, and a notice would be posted needlessly.
  if (code == EAGAIN) rearm(sock, kArmWrite);
  // EPIPE has two causes. If this side shut down sending, the code is 10058; otherwise the peer is
  // gone and errorFromErrno gives 10054.
  if (code == EPIPE) {
    std::lock_guard lock(tableMutex());
    if (sock->sendShut) return fail(10058);
  }
  return fail(errorFromErrno(code));
}

int recv(int s, void* data, int length, bool outOfBand, bool peek) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  if (length < 0) return fail(kErrInvalid);
  int flags = (outOfBand ? MSG_OOB : 0) | (peek ? MSG_PEEK : 0);
  ssize_t n = ::recv(fd, data, static_cast<size_t>(length), flags);
  // Saved at once because rearm may write to the watcher's wake descriptor and change errno.
  int code = errno;
  // Rearmed after failures and peeks as well. Data left unread, for example after a short read or
  // a peek, therefore brings another FD_READ. An out-of-band read rearms only FD_OOB.
  rearm(sock, outOfBand ? kArmOob : kArmRead);
  if (n >= 0) return static_cast<int>(n);
  {
    std::lock_guard lock(tableMutex());
    // Applies only when the system call failed; data or an end of stream has already been returned
    // above.
    if (sock->receiveShut) return fail(10058);
  }
  return fail(errorFromErrno(code));
}

int shutdown(int s, int how) {
  std::shared_ptr<Sock> sock;
  int fd = descriptorOf(s, &sock);
  if (fd < 0) return -1;
  int systemHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : how == 2 ? SHUT_RDWR : -1;
  if (systemHow < 0) return fail(kErrInvalid);
  if (::shutdown(fd, systemHow) != 0) return failErrno();
  std::lock_guard lock(tableMutex());
  // The flags let send and recv name a local shutdown as the cause of a later error. A how of 2
  // passes both tests and sets both, 0 sets only the receive flag and 1 only the send flag.
  if (how != 1) sock->receiveShut = true;
  if (how != 0) sock->sendShut = true;
  return 0;
}

int setNonBlocking(int s, bool on) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  // The current flags are read first so that only O_NONBLOCK changes. If reading fails, nothing is
  // written.
  if (flags < 0 || ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0)
    return failErrno();
  return 0;
}

int readable(int s, unsigned long* count) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return failErrno();
  *count = static_cast<unsigned long>(n);
  return 0;
}

int atMark(int s, bool* mark) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  int at = ::sockatmark(fd);
  if (at < 0) return failErrno();
  // Windows reports TRUE when no urgent data waits.
  *mark = at == 0;
  return 0;
}

namespace {

// Gives the system's level and name for an option, or false for a value outside the enumeration,
// in which case the outputs are untouched.
bool systemOption(Option option, int* level, int* name) {
  switch (option) {
    case Option::ReuseAddress:
      *level = SOL_SOCKET;
      *name = SO_REUSEADDR;
      return true;
    case Option::KeepAlive:
      *level = SOL_SOCKET;
      *name = SO_KEEPALIVE;
      return true;
    case Option::OutOfBandInline:
      *level = SOL_SOCKET;
      *name = SO_OOBINLINE;
      return true;
    case Option::NoDelay:
      *level = IPPROTO_TCP;
      *name = TCP_NODELAY;
      return true;
    case Option::SendBuffer:
      *level = SOL_SOCKET;
      *name = SO_SNDBUF;
      return true;
    case Option::ReceiveBuffer:
      *level = SOL_SOCKET;
      *name = SO_RCVBUF;
      return true;
    case Option::Error:
      *level = SOL_SOCKET;
      *name = SO_ERROR;
      return true;
    case Option::Type:
      *level = SOL_SOCKET;
      *name = SO_TYPE;
      return true;
  }
  return false;
}

}  // namespace

int setOption(int s, Option option, int value) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  int level = 0, name = 0;
  // Error and Type can only be queried, so setting them is refused although they have a system
  // name.
  if (!systemOption(option, &level, &name) || option == Option::Error || option == Option::Type) {
    return fail(kErrNoOption);
  }
  if (::setsockopt(fd, level, name, &value, sizeof(value)) != 0) return failErrno();
  return 0;
}

int getOption(int s, Option option, int* value) {
  int fd = descriptorOf(s);
  if (fd < 0) return -1;
  int level = 0, name = 0;
  if (!systemOption(option, &level, &name)) return fail(kErrNoOption);
  socklen_t length = sizeof(*value);
  if (::getsockopt(fd, level, name, value, &length) != 0) return failErrno();
  // The system hands back an errno value here, so a pending ECONNREFUSED is returned as 10061.
  // Zero is kept apart because errorFromErrno would turn it into 10022. Reading SO_ERROR also
  // clears the pending error.
  if (option == Option::Error) *value = *value == 0 ? 0 : errorFromErrno(*value);
  if (option == Option::Type)
    *value = *value == SOCK_STREAM ? 1 : *value == SOCK_DGRAM ? 2 : *value;
  return 0;
}

// Builds one system entry per item, at the same index, then overwrites the wanted flags with the
// ready ones. The items must be filled in again before the next call.
int poll(std::vector<PollItem>& items, int timeoutMs) {
  std::vector<pollfd> fds(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    std::shared_ptr<Sock> sock = findSock(items[i].s);
    // A single unknown value fails the whole call, before any item has been changed.
    if (!sock) return fail(kErrNotSocket);
    std::lock_guard lock(tableMutex());
    fds[i].fd = sock->fd;  // -1 while a connection by name is set up: never ready
    fds[i].events =
        static_cast<short>((items[i].read ? POLLIN : 0) | (items[i].write ? POLLOUT : 0) |
                           (items[i].except ? POLLPRI : 0));
  }
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0) return failErrno();
  int ready = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    short got = fds[i].revents;
    // An error or hang-up counts as readable and writable, so the caller makes the call that
    // reveals it. An item wanting both that gets only POLLHUP comes back with both set, yet adds
    // just one to the count.
    bool broken = (got & (POLLERR | POLLHUP)) != 0;
    items[i].read = items[i].read && ((got & POLLIN) != 0 || broken);
    items[i].write = items[i].write && ((got & POLLOUT) != 0 || broken);
    items[i].except = items[i].except && (got & POLLPRI) != 0;
    if (items[i].read || items[i].write || items[i].except) ++ready;
  }
  return ready;
}

}  // namespace qor::platform::net
