// Windows Sockets 1.1 calls: argument checks and the Windows structures,
// over the system half in winsock_sys.cpp.
#include "win/winsock.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "win.h"
#include "winsock_sys.h"

namespace qor::winsock {

namespace net = qor::platform::net;

namespace {

std::atomic<int> startups{0};

int fail(int error) {
  net::setLastError(error);
  return SOCKET_ERROR;
}

bool valid(SOCKET s) { return s > 0 && s < static_cast<SOCKET>(net::kMaxSockets); }

int handle(SOCKET s) { return valid(s) ? static_cast<int>(s) : -1; }

int result(int value) { return value < 0 ? SOCKET_ERROR : value; }

bool toAddress(const struct sockaddr* name, int length, net::Address* address) {
  if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) {
    net::setLastError(WSAEFAULT);
    return false;
  }
  const auto* in = reinterpret_cast<const sockaddr_in*>(name);
  if (in->sin_family != AF_INET) {
    net::setLastError(WSAEAFNOSUPPORT);
    return false;
  }
  address->family = 4;
  address->port = ntohs(in->sin_port);
  std::memcpy(address->bytes, &in->sin_addr, 4);
  return true;
}

int fromAddress(const net::Address& address, struct sockaddr* name, int* length) {
  if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))
    return fail(WSAEFAULT);
  if (address.family != 4) return fail(WSAEAFNOSUPPORT);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  std::memcpy(&in.sin_addr, address.bytes, 4);
  std::memcpy(name, &in, sizeof(in));
  *length = sizeof(in);
  return 0;
}

// Per-thread storage of the database calls, as Windows keeps it.
struct HostStorage {
  hostent entry{};
  std::string name;
  std::vector<std::string> aliases;
  std::vector<char*> aliasPointers;
  std::vector<ULONG> addresses;
  std::vector<char*> addressPointers;
};
struct ServiceStorage {
  servent entry{};
  std::string name, protocol;
  std::vector<std::string> aliases;
  std::vector<char*> aliasPointers;
};
struct ProtocolStorage {
  protoent entry{};
  std::string name;
  std::vector<std::string> aliases;
  std::vector<char*> aliasPointers;
};

void pointTo(std::vector<std::string>& texts, std::vector<char*>* pointers) {
  pointers->clear();
  for (std::string& text : texts) pointers->push_back(text.data());
  pointers->push_back(nullptr);
}

}  // namespace

int WSAStartup(WORD version, LPWSADATA data) {
  if (data == nullptr) return WSAEFAULT;
  // Version 1.1 is what this layer speaks; lower versions are refused.
  if (LOBYTE(version) < 1 || (LOBYTE(version) == 1 && HIBYTE(version) < 1))
    return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof(*data));
  data->wVersion = MAKEWORD(1, 1);
  data->wHighVersion = MAKEWORD(1, 1);
  std::strcpy(data->szDescription, "Qor Windows Sockets over system sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = static_cast<unsigned short>(net::kMaxSockets - 1);
  data->iMaxUdpDg = 65467;
  ++startups;
  return 0;
}

int WSACleanup() {
  int now = startups.load();
  while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
  }
  if (now <= 0) return fail(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return net::lastError(); }
void WSASetLastError(int error) { net::setLastError(error); }

// No call of this layer blocks in the Windows 1.1 sense (a blocking hook).
BOOL WSAIsBlocking() { return FALSE; }
int WSACancelBlockingCall() { return fail(WSAEINVAL); }

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, long events) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return result(net::asyncSelect(handle(s), hwnd, msg, events));
}

SOCKET socket(int af, int type, int protocol) {
  if (startups.load() <= 0) {
    net::setLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (af != AF_INET) {
    net::setLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  int s = net::open(type, protocol);
  return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(s);
}

int closesocket(SOCKET s) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return result(net::close(handle(s)));
}

int bind(SOCKET s, const struct sockaddr* name, int nameLength) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Address address;
  if (!toAddress(name, nameLength, &address)) return SOCKET_ERROR;
  return result(net::bind(handle(s), address));
}

int listen(SOCKET s, int backlog) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return result(net::listen(handle(s), backlog));
}

SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength) {
  if (!valid(s)) {
    net::setLastError(WSAENOTSOCK);
    return INVALID_SOCKET;
  }
  net::Address peer;
  int client = net::accept(handle(s), &peer);
  if (client < 0) return INVALID_SOCKET;
  if (address != nullptr && fromAddress(peer, address, addressLength) != 0) {
    net::close(client);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(client);
}

int connect(SOCKET s, const struct sockaddr* name, int nameLength) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Address address;
  if (!toAddress(name, nameLength, &address)) return SOCKET_ERROR;
  return result(net::connect(handle(s), address));
}

int getsockname(SOCKET s, struct sockaddr* name, int* nameLength) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Address address;
  if (net::localAddress(handle(s), &address) != 0) return SOCKET_ERROR;
  return fromAddress(address, name, nameLength);
}

int getpeername(SOCKET s, struct sockaddr* name, int* nameLength) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Address address;
  if (net::peerAddress(handle(s), &address) != 0) return SOCKET_ERROR;
  return fromAddress(address, name, nameLength);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  if (buffer == nullptr && length > 0) return fail(WSAEFAULT);
  if (flags & ~(MSG_OOB | MSG_DONTROUTE)) return fail(WSAEOPNOTSUPP);
  return result(net::send(handle(s), buffer, length, (flags & MSG_OOB) != 0));
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  if (buffer == nullptr && length > 0) return fail(WSAEFAULT);
  if (flags & ~(MSG_OOB | MSG_PEEK)) return fail(WSAEOPNOTSUPP);
  return result(
      net::recv(handle(s), buffer, length, (flags & MSG_OOB) != 0, (flags & MSG_PEEK) != 0));
}

int shutdown(SOCKET s, int how) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return result(net::shutdown(handle(s), how));
}

int ioctlsocket(SOCKET s, long command, ULONG* argument) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  if (argument == nullptr) return fail(WSAEFAULT);
  switch (command) {
    case FIONBIO:
      return result(net::setNonBlocking(handle(s), *argument != 0));
    case FIONREAD: {
      unsigned long count = 0;
      if (net::readable(handle(s), &count) != 0) return SOCKET_ERROR;
      *argument = static_cast<ULONG>(count);
      return 0;
    }
    case SIOCATMARK: {
      bool mark = false;
      if (net::atMark(handle(s), &mark) != 0) return SOCKET_ERROR;
      *argument = mark ? 1 : 0;
      return 0;
    }
    default:
      return fail(WSAEINVAL);
  }
}

namespace {

bool optionOf(int level, int name, net::Option* option) {
  if (level == SOL_SOCKET) {
    switch (name) {
      case SO_REUSEADDR:
        *option = net::Option::ReuseAddress;
        return true;
      case SO_KEEPALIVE:
        *option = net::Option::KeepAlive;
        return true;
      case SO_OOBINLINE:
        *option = net::Option::OutOfBandInline;
        return true;
      case SO_SNDBUF:
        *option = net::Option::SendBuffer;
        return true;
      case SO_RCVBUF:
        *option = net::Option::ReceiveBuffer;
        return true;
      case SO_ERROR:
        *option = net::Option::Error;
        return true;
      case SO_TYPE:
        *option = net::Option::Type;
        return true;
      default:
        return false;
    }
  }
  if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    *option = net::Option::NoDelay;
    return true;
  }
  return false;
}

}  // namespace

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Option option;
  if (!optionOf(level, name, &option)) return fail(WSAENOPROTOOPT);
  if (value == nullptr || length < 1) return fail(WSAEFAULT);
  // Boolean options are read from as many bytes as were given (Windows
  // accepts a BOOL or a single char).
  int number = 0;
  std::memcpy(
      &number, value,
      length < static_cast<int>(sizeof(number)) ? static_cast<size_t>(length) : sizeof(number));
  return result(net::setOption(handle(s), option, number));
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  net::Option option;
  if (!optionOf(level, name, &option)) return fail(WSAENOPROTOOPT);
  if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int)))
    return fail(WSAEFAULT);
  int number = 0;
  if (net::getOption(handle(s), option, &number) != 0) return SOCKET_ERROR;
  std::memcpy(value, &number, sizeof(number));
  *length = sizeof(number);
  return 0;
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet,
           const struct timeval* timeout) {
  std::vector<net::PollItem> items;
  for (int s = 1; s < net::kMaxSockets; ++s) {
    bool r = readSet != nullptr && FD_ISSET(s, readSet);
    bool w = writeSet != nullptr && FD_ISSET(s, writeSet);
    bool e = exceptSet != nullptr && FD_ISSET(s, exceptSet);
    if (r || w || e) items.push_back(net::PollItem{s, r, w, e});
  }
  if (items.empty()) return fail(WSAEINVAL);
  int waitMs = -1;
  if (timeout != nullptr) {
    long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    waitMs = ms < 0 ? 0 : ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
  }
  int ready = net::poll(items, waitMs);
  if (ready < 0) return SOCKET_ERROR;
  if (readSet != nullptr) FD_ZERO(readSet);
  if (writeSet != nullptr) FD_ZERO(writeSet);
  if (exceptSet != nullptr) FD_ZERO(exceptSet);
  int count = 0;
  for (const net::PollItem& item : items) {
    if (item.read) FD_SET(item.s, readSet), ++count;
    if (item.write) FD_SET(item.s, writeSet), ++count;
    if (item.except) FD_SET(item.s, exceptSet), ++count;
  }
  return count;
}

struct hostent* gethostbyname(const char* name) {
  thread_local HostStorage storage;
  net::HostEntry entry;
  if (!net::hostByName(name, &entry)) return nullptr;
  storage.name = entry.name;
  storage.aliases = entry.aliases;
  pointTo(storage.aliases, &storage.aliasPointers);
  storage.addresses.assign(entry.addresses.begin(), entry.addresses.end());
  storage.addressPointers.clear();
  for (ULONG& address : storage.addresses)
    storage.addressPointers.push_back(reinterpret_cast<char*>(&address));
  storage.addressPointers.push_back(nullptr);
  storage.entry.h_name = storage.name.data();
  storage.entry.h_aliases = storage.aliasPointers.data();
  storage.entry.h_addrtype = AF_INET;
  storage.entry.h_length = 4;
  storage.entry.h_addr_list = storage.addressPointers.data();
  return &storage.entry;
}

struct servent* getservbyname(const char* name, const char* protocol) {
  thread_local ServiceStorage storage;
  net::ServiceEntry entry;
  if (!net::serviceByName(name, protocol, &entry)) return nullptr;
  storage.name = entry.name;
  storage.protocol = entry.protocol;
  storage.aliases = entry.aliases;
  pointTo(storage.aliases, &storage.aliasPointers);
  storage.entry.s_name = storage.name.data();
  storage.entry.s_aliases = storage.aliasPointers.data();
  storage.entry.s_port = static_cast<SHORT>(entry.port);
  storage.entry.s_proto = storage.protocol.data();
  return &storage.entry;
}

struct protoent* getprotobyname(const char* name) {
  thread_local ProtocolStorage storage;
  net::ProtocolEntry entry;
  if (!net::protocolByName(name, &entry)) return nullptr;
  storage.name = entry.name;
  storage.aliases = entry.aliases;
  pointTo(storage.aliases, &storage.aliasPointers);
  storage.entry.p_name = storage.name.data();
  storage.entry.p_aliases = storage.aliasPointers.data();
  storage.entry.p_proto = static_cast<SHORT>(entry.number);
  return &storage.entry;
}

ULONG inet_addr(const char* text) { return net::parseDotted(text); }

char* inet_ntoa(struct in_addr address) {
  thread_local char text[16];
  const auto& b = address.S_un.S_un_b;
  wsprintf(text, "%u.%u.%u.%u", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
  return text;
}

USHORT htons(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }
USHORT ntohs(USHORT value) { return htons(value); }
ULONG htonl(ULONG value) { return __builtin_bswap32(value); }
ULONG ntohl(ULONG value) { return htonl(value); }

SOCKET QorAsyncConnectByName(HWND hwnd, UINT msg, const char* host, USHORT port) {
  if (startups.load() <= 0) {
    net::setLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (host == nullptr) {
    net::setLastError(WSAEFAULT);
    return INVALID_SOCKET;
  }
  int s = net::asyncConnectByName(hwnd, msg, host, port);
  return s < 0 ? INVALID_SOCKET : static_cast<SOCKET>(s);
}

}  // namespace qor::winsock
