// Network slots: opening, connecting (CallHost, DoneCallHost), the
// lost-connection checks, hanging up and closing.
#include <cstring>

#include "network.h"
#include "telnet.h"

namespace qor::core::telnet {

namespace {

// Errors after which the connection is gone.
bool isLostConnection(DWORD error) {
  switch (error) {
    case WSAENETDOWN:
    case WSAENETRESET:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
    case WSAECONNREFUSED:
    case WSAEHOSTDOWN:
    case WSAEDISCON:
      return true;
    default:
      return false;
  }
}

bool startWinsock() {
  Winsock& w = winsock();
  if (w.started) return true;
  WSADATA data;
  if (w.WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  w.started = true;
  return true;
}

// The service's port in network order (see CallHost).
USHORT servicePort(LPCSTR service) {
  Winsock& w = winsock();
  if (service == nullptr) service = "";
  if (servent* entry = w.getservbyname(service, "tcp")) return static_cast<USHORT>(entry->s_port);
  const char* p = service;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > 0x7fffffff) value = 0x7fffffff;  // saturates
  }
  if (negative) value = -value;
  // The number is taken as a 16-bit port, as the services database holds it.
  USHORT port = static_cast<USHORT>(value & 0xffff);
  if (port == 0) port = lstrcmpi(service, "telnet") == 0 ? IPPORT_TELNET : 65535;
  return w.htons(port);
}

// The first attempt failed at once: the dialler still gets its notice.
BOOL failConnect(HWND window, PortRecord* port) {
  port->lineFlags &= static_cast<BYTE>(~CORE_LINE_CONNECTING);
  if (window) PostMessage(window, kConnectNotice, 0, CORE_CONNECT_FAILED);
  return FALSE;
}

}  // namespace

void closeSocket(PortRecord* port) {
  Winsock& w = winsock();
  if (w.started && w.WSAIsBlocking()) w.WSACancelBlockingCall();
  if (port->socket == -1) return;
  // A socket still connecting goes as well; closing it also cancels its
  // connect notice.
  if (!connected(port) && !connecting(port)) return;
  if (w.closesocket(static_cast<SOCKET>(port->socket)) != 0) {
    keepError(port);
    return;
  }
  port->socket = -1;
  port->lastError = 0;
  port->lineFlags &= static_cast<BYTE>(~(CORE_LINE_CARRIER | CORE_LINE_CONNECTING));
  extra(port).owed.clear();
}

}  // namespace qor::core::telnet

namespace qor::core {

using namespace telnet;

PortRecord* networkOpen(PortRecord* port) {
  if (!available() || !startWinsock()) return nullptr;
  port->lineFlags = CORE_LINE_DSR;
  std::memset(port->terminalType, 0, sizeof(port->terminalType));
  port->windowLines = -1;
  port->windowColumns = -1;
  port->telnetState = kStateData;
  port->readPos = 0;
  port->scanPos = 0;
  port->netCount = 0;
  port->socket = -1;
  port->open = 1;
  port->lastError = 0;
  shared(portIndex(port)).open = 1;
  resetExtra(port);
  return port;
}

BOOL networkClose(PortRecord* port) {
  BOOL result = FALSE;
  if (port->socket != -1 && (connected(port) || connecting(port))) {
    closeSocket(port);
    result = port->socket == -1 ? TRUE : FALSE;
  }
  port->lineFlags &= static_cast<BYTE>(~CORE_LINE_CONNECTING);
  port->open = 0;
  shared(portIndex(port)).open = 0;
  resetExtra(port);
  return result;
}

int networkHangUp(PortRecord* port) {
  if (connecting(port) && !connected(port)) {
    closeSocket(port);  // abandons the attempt
    return 0;
  }
  if (!connected(port)) return 0;
  winsock().shutdown(static_cast<SOCKET>(port->socket), SD_BOTH);
  closeSocket(port);
  return port->socket == -1 ? 0 : static_cast<int>(port->lastError);
}

void networkSignals(PortRecord* port) {
  if (connected(port) && isLostConnection(port->lastError)) closeSocket(port);
}

}  // namespace qor::core

using namespace qor::core;
using namespace qor::core::telnet;

BOOL SetTerminalType(PortRecord* port, LPCSTR name, int columns, int lines) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (isNetwork(port)) {
    std::memset(port->terminalType, 0, sizeof(port->terminalType));
    if (name != nullptr && lstrcmpi(name, "none") != 0) {
      lstrcpyn(port->terminalType, name, sizeof(port->terminalType));
    }
  }
  port->windowColumns = columns;
  port->windowLines = lines;
  return TRUE;
}

BOOL CallHost(HWND window, PortRecord* port, LPCSTR host, LPCSTR service) {
  port = checkedPort(port);
  if (!port || !isNetwork(port) || !port->open || !available() || host == nullptr) {
    if (window) PostMessage(window, kConnectNotice, 0, CORE_CONNECT_FAILED);
    return FALSE;
  }
  Winsock& w = winsock();
  // A connection still standing (or under way) on the slot is given up
  // first, never leaked.
  if (port->socket != -1) closeSocket(port);
  port->lineFlags |= CORE_LINE_CONNECTING;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = servicePort(service);
  ULONG dotted = w.inet_addr(host);
  if (dotted != INADDR_NONE || lstrcmp(host, "255.255.255.255") == 0) {
    // A dotted address: connect at once, as the classic sequence does.
    address.sin_addr.s_addr = dotted;
    std::memcpy(port->address, &address, sizeof(address));
    protoent* tcp = w.getprotobyname("tcp");
    int protocol = tcp != nullptr ? tcp->p_proto : IPPROTO_TCP;
    SOCKET s = w.socket(AF_INET, SOCK_STREAM, protocol);
    if (s == INVALID_SOCKET) {
      keepError(port);
      return failConnect(window, port);
    }
    ULONG nonBlocking = 1;
    if (w.ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        (w.connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
         w.WSAGetLastError() != WSAEWOULDBLOCK && w.WSAGetLastError() != WSAEISCONN)) {
      keepError(port);
      w.closesocket(s);
      return failConnect(window, port);
    }
    if (w.WSAAsyncSelect(s, window, kConnectNotice, FD_CONNECT) != 0) {
      keepError(port);
      w.closesocket(s);
      return failConnect(window, port);
    }
    port->socket = static_cast<int32_t>(s);
    return TRUE;
  }
  // A host name (or an IPv6 address) is looked up and connected to off this
  // thread; the outcome arrives as the same notice.
  std::memcpy(port->address, &address, sizeof(address));
  if (w.QorAsyncConnectByName == nullptr) {
    port->lastError = WSAHOST_NOT_FOUND;
    return failConnect(window, port);
  }
  SOCKET s = w.QorAsyncConnectByName(
      window, kConnectNotice, host,
      static_cast<USHORT>((address.sin_port >> 8) | (address.sin_port << 8)));
  if (s == INVALID_SOCKET) {
    keepError(port);
    return failConnect(window, port);
  }
  port->socket = static_cast<int32_t>(s);
  return TRUE;
}

void DoneCallHost(HWND, PortRecord* port, BOOL success) {
  port = checkedPort(port);
  if (!port || !isNetwork(port)) return;
  // A notice left over from an attempt that was abandoned finds the slot
  // no longer connecting: it changes nothing.
  if (!connecting(port)) return;
  if (success && port->socket != -1) {
    port->telnetState = kStateData;
    port->subIacByte = 0;
    port->subCount = 0;
    port->subIac = 0;
    port->binaryBits = 0;
    port->sgaBits = 0;
    port->echoBits = 0;
    port->timingMark = 0;
    port->lastError = 0;
    // Nothing of an earlier connection is handed out on this one.
    port->readPos = 0;
    port->scanPos = 0;
    port->netCount = 0;
    resetExtra(port);
    port->lineFlags |= CORE_LINE_CARRIER;
    port->lineFlags &= static_cast<BYTE>(~CORE_LINE_CONNECTING);
    // Urgent data (the Synch a server sends after IP or AO) stays in the
    // stream, so its IAC DM is read in order instead of being lost.
    BOOL on = TRUE;
    winsock().setsockopt(static_cast<SOCKET>(port->socket), SOL_SOCKET, SO_OOBINLINE,
                         reinterpret_cast<const char*>(&on), sizeof(on));
    const BYTE greeting[] = {IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA, IAC, WILL, OPT_NAWS};
    sendProtocol(port, greeting, sizeof(greeting));
    port->echoBits |= kPeer;
    port->sgaBits |= kPeer;
    return;
  }
  if (!success) closeSocket(port);
  port->lineFlags &= static_cast<BYTE>(~CORE_LINE_CONNECTING);
}

int GetBinary(PortRecord* port) {
  port = checkedPort(port);
  if (!port || !isNetwork(port)) return 0;
  return port->binaryBits;
}

BOOL SetBinary(PortRecord* port, int bits) {
  port = checkedPort(port);
  if (!port) return FALSE;
  if (!isNetwork(port)) return TRUE;
  if ((bits ^ port->binaryBits) & kUs) {
    sendCommand(port, (bits & kUs) ? WILL : WONT, OPT_BINARY);
    port->binaryBits |= kWillPending;
  }
  if ((bits ^ port->binaryBits) & kPeer) {
    sendCommand(port, (bits & kPeer) ? DO : DONT, OPT_BINARY);
    port->binaryBits |= kDoPending;
  }
  return TRUE;
}
