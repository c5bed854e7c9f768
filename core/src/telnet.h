// Internal: the telnet client on the network slots.  The Windows Sockets
// calls are bound by name from WSOCK32.DLL when the library loads.
#pragma once

#include <string>

#include "core_internal.h"
#include "win/winsock.h"

namespace qor::core::telnet {

// Telnet bytes (RFC 854 and the option RFCs).
constexpr BYTE IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
               SE = 240;
constexpr BYTE IP = 244, BRK = 243;
constexpr BYTE OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TIMING_MARK = 6,
               OPT_TERMINAL_TYPE = 24, OPT_NAWS = 31, OPT_LINEMODE = 34;
constexpr BYTE TT_IS = 0, TT_SEND = 1;

// telnetState values besides the command bytes.
constexpr int kStateData = 0;
constexpr int kStateSub = 1;
constexpr int kStateIac = 6;

// Option bits of binaryBits, sgaBits and echoBits.
constexpr int kUs = 0x01, kPeer = 0x02, kWillPending = 0x04, kDoPending = 0x08;

// The notice CallHost asks for.
constexpr UINT kConnectNotice = CORE_CONNECT_RESULT;

struct Winsock {
  HMODULE module = nullptr;
  bool started = false;
  int(WINAPI* WSAStartup)(WORD, LPWSADATA) = nullptr;
  int(WINAPI* WSACleanup)() = nullptr;
  int(WINAPI* WSAGetLastError)() = nullptr;
  BOOL(WINAPI* WSAIsBlocking)() = nullptr;
  int(WINAPI* WSACancelBlockingCall)() = nullptr;
  int(WINAPI* WSAAsyncSelect)(SOCKET, HWND, UINT, long) = nullptr;
  SOCKET(WINAPI* socket)(int, int, int) = nullptr;
  int(WINAPI* ioctlsocket)(SOCKET, long, ULONG*) = nullptr;
  int(WINAPI* connect)(SOCKET, const struct sockaddr*, int) = nullptr;
  int(WINAPI* select)(int, fd_set*, fd_set*, fd_set*, const struct timeval*) = nullptr;
  int(WINAPI* recv)(SOCKET, char*, int, int) = nullptr;
  int(WINAPI* send)(SOCKET, const char*, int, int) = nullptr;
  int(WINAPI* shutdown)(SOCKET, int) = nullptr;
  int(WINAPI* closesocket)(SOCKET) = nullptr;
  int(WINAPI* setsockopt)(SOCKET, int, int, const char*, int) = nullptr;
  struct hostent*(WINAPI* gethostbyname)(const char*) = nullptr;
  ULONG(WINAPI* inet_addr)(const char*) = nullptr;
  struct servent*(WINAPI* getservbyname)(const char*, const char*) = nullptr;
  struct protoent*(WINAPI* getprotobyname)(const char*) = nullptr;
  USHORT(WINAPI* htons)(USHORT) = nullptr;
  // Optional: connection to a host name off the calling thread.
  SOCKET(WINAPI* QorAsyncConnectByName)(HWND, UINT, const char*, USHORT) = nullptr;
};
// The bound calls; module is null when Windows Sockets is not available.
Winsock& winsock();
bool available();

// State beside the packed record, per network slot.
struct SlotExtra {
  std::string owed;            // protocol bytes accepted but not yet on the wire
  bool boxShowing = false;     // a warning box of this slot is on screen
  std::string pendingWarning;  // shown when the receive call ends
  std::string shownWarnings;   // texts already shown on this connection, '\n'-separated
};
SlotExtra& extra(const PortRecord* port);
void resetExtra(const PortRecord* port);

inline bool connected(const PortRecord* port) { return (port->lineFlags & CORE_LINE_CARRIER) != 0; }
inline bool connecting(const PortRecord* port) {
  return (port->lineFlags & CORE_LINE_CONNECTING) != 0;
}

// Closes the slot's socket (also one still connecting); see telnet_connect.cpp.
void closeSocket(PortRecord* port);
// Keeps the last Windows Sockets error in lastError.
void keepError(PortRecord* port);

// Sending (telnet_send.cpp).  Protocol bytes (commands, replies, the second
// half of a doubled IAC) always reach the wire whole and in order: what the
// socket does not take now is owed and goes out before anything else.
void sendProtocol(PortRecord* port, const BYTE* bytes, int length);
void sendCommand(PortRecord* port, BYTE command, BYTE option);
// Tries to put owed bytes on the wire; true when nothing is owed any more.
bool flushOwed(PortRecord* port);
// Appends a byte to a protocol message, doubled when it is IAC.
void appendEscaped(std::string* message, BYTE byte);

// Warning boxes: at most one on screen per slot and each text once per
// connection, so a host cannot stack them.
void warn(PortRecord* port, const char* text);
void showPendingWarning(PortRecord* port);

// The answers to options and subnegotiations (telnet_options.cpp).
void answerWill(PortRecord* port, BYTE option);
void answerWont(PortRecord* port, BYTE option);
void answerDo(PortRecord* port, BYTE option);
void answerDont(PortRecord* port, BYTE option);
void answerSubnegotiation(PortRecord* port);
void sendWindowSize(PortRecord* port);

}  // namespace qor::core::telnet
