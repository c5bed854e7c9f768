// Network slots: sending data with IAC doubling, commands and replies, the
// break, and the warning boxes of the receive machine.
#include <cstring>
#include <string>

#include "network.h"
#include "telnet.h"

namespace qor::core::telnet {

namespace {

// Protocol bytes the socket has not taken yet.  A host that keeps asking
// while nothing can be sent gets no further replies beyond this.
constexpr size_t kOwedLimit = 4096;
// Data bytes escaped and sent per piece.
constexpr int kSendPiece = 512;

// Sends what it can; -1 on a failure other than a full socket (error kept).
int sendSome(PortRecord* port, const char* bytes, int length) {
  Winsock& w = winsock();
  int n = w.send(static_cast<SOCKET>(port->socket), bytes, length, 0);
  if (n >= 0) return n;
  if (w.WSAGetLastError() == WSAEWOULDBLOCK) return 0;
  keepError(port);
  return -1;
}

}  // namespace

void appendEscaped(std::string* message, BYTE byte) {
  message->push_back(static_cast<char>(byte));
  if (byte == IAC) message->push_back(static_cast<char>(IAC));
}

bool flushOwed(PortRecord* port) {
  std::string& owed = extra(port).owed;
  if (owed.empty()) return true;
  if (!connected(port)) {
    owed.clear();
    return true;
  }
  int n = sendSome(port, owed.data(), static_cast<int>(owed.size()));
  if (n < 0) {
    owed.clear();  // the connection is failing; the lost-connection check follows
    return false;
  }
  owed.erase(0, static_cast<size_t>(n));
  return owed.empty();
}

void sendProtocol(PortRecord* port, const BYTE* bytes, int length) {
  if (!connected(port) || length <= 0) return;
  std::string& owed = extra(port).owed;
  const char* text = reinterpret_cast<const char*>(bytes);
  if (!owed.empty()) {
    if (owed.size() + static_cast<size_t>(length) <= kOwedLimit)
      owed.append(text, static_cast<size_t>(length));
    flushOwed(port);
    return;
  }
  int n = sendSome(port, text, length);
  if (n >= 0 && n < length) owed.append(text + n, static_cast<size_t>(length - n));
  if (n >= 0) port->lastError = 0;
}

void sendCommand(PortRecord* port, BYTE command, BYTE option) {
  const BYTE bytes[] = {IAC, command, option};
  sendProtocol(port, bytes, sizeof(bytes));
}

void warn(PortRecord* port, const char* text) {
  SlotExtra& e = extra(port);
  if (e.boxShowing || !e.pendingWarning.empty()) return;
  std::string line = std::string(text) + "\n";
  if (e.shownWarnings.find(line) != std::string::npos) return;
  e.pendingWarning = text;
}

void showPendingWarning(PortRecord* port) {
  SlotExtra& e = extra(port);
  if (e.pendingWarning.empty() || e.boxShowing) return;
  std::string text = e.pendingWarning;
  e.pendingWarning.clear();
  e.shownWarnings += text + "\n";
  e.boxShowing = true;
  // The box runs its own message loop; the slot may be closed meanwhile,
  // and its extra state (kept apart from the table) stays valid.
  MessageBox(nullptr, text.c_str(), "Caution", MB_SYSTEMMODAL | MB_ICONHAND | MB_OK);
  e.boxShowing = false;
}

}  // namespace qor::core::telnet

namespace qor::core {

using namespace telnet;

int networkSend(PortRecord* port, const BYTE* buffer, int length) {
  if (!port->open || !connected(port) || port->socket == -1) return 0;
  // Owed protocol bytes go first; until they are out, data is refused.
  if (!flushOwed(port)) return 0;
  int total = 0;
  while (total < length) {
    const int piece = length - total < kSendPiece ? length - total : kSendPiece;
    std::string escaped;
    escaped.reserve(static_cast<size_t>(piece) * 2);
    for (int i = 0; i < piece; ++i) appendEscaped(&escaped, buffer[total + i]);
    int n = sendSome(port, escaped.data(), static_cast<int>(escaped.size()));
    if (n < 0) break;
    port->lastError = 0;
    // Data bytes that reached the wire.  A byte 255 whose first IAC went
    // out counts as sent, and its second IAC is owed: 255 goes out as one
    // doubled pair or not at all.
    int sent = 0;
    int wire = 0;
    while (sent < piece && wire < n) {
      const int width = buffer[total + sent] == IAC ? 2 : 1;
      if (wire + width > n) {
        extra(port).owed.push_back(static_cast<char>(IAC));
        wire = n;
        ++sent;
        break;
      }
      wire += width;
      ++sent;
    }
    total += sent;
    if (wire < static_cast<int>(escaped.size())) {
      flushOwed(port);
      break;
    }
  }
  port->txCount += static_cast<DWORD>(total);
  return total;
}

BOOL networkSendBreak(PortRecord* port) {
  if (!connected(port)) return FALSE;
  const BYTE bytes[] = {IAC, IP, IAC, BRK};
  sendProtocol(port, bytes, sizeof(bytes));
  return TRUE;
}

}  // namespace qor::core
