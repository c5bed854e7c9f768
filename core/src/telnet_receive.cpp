// The telnet receive machine: reads the socket a block at a time into
// netBuffer and hands out the data bytes, answering commands on the way.
//
// Bytes readPos..scanPos of the block are data ready to hand out; the
// machine examines bytes from scanPos on.  A command is only taken while no
// data waits before it, so data always leaves in order.  telnetState 6
// means an IAC has been taken and the byte after it is awaited, also across
// blocks.
#include "network.h"
#include "telnet.h"

namespace qor::core::telnet {

namespace {

enum class Fill { Data, Nothing };

// Step 2: a new block from the socket (non-blocking, zero-time poll).
Fill refill(PortRecord* port) {
  Winsock& w = winsock();
  port->readPos = 0;
  port->scanPos = 0;
  port->netCount = 0;
  const SOCKET s = static_cast<SOCKET>(port->socket);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval zero{0, 0};
  const int ready = w.select(0, &readable, nullptr, nullptr, &zero);
  if (ready == SOCKET_ERROR) {
    keepError(port);
    return Fill::Nothing;
  }
  if (ready == 0) return Fill::Nothing;
  const int n = w.recv(s, reinterpret_cast<char*>(port->netBuffer), CORE_NET_BUFFER_SIZE, 0);
  if (n == 0) {
    closeSocket(port);  // the peer closed the connection
    return Fill::Nothing;
  }
  if (n < 0) {
    keepError(port);
    return Fill::Nothing;
  }
  port->netCount = n;
  return Fill::Data;
}

// Takes one byte of the subnegotiation (state 1).
void subnegotiationByte(PortRecord* port, BYTE byte) {
  if (port->subIac) {
    port->subIac = 0;
    if (byte == IAC) {
      // A doubled IAC is one data byte of the subnegotiation.
    } else {
      port->subIacByte = byte;
      if (byte == SE) answerSubnegotiation(port);
      // Any other command ends the subnegotiation without an answer.
      port->telnetState = kStateData;
      return;
    }
  } else if (byte == IAC) {
    port->subIac = 1;
    return;
  }
  // A subnegotiation longer than the buffer is cut, never written past it.
  if (port->subCount < CORE_SUB_BUFFER_SIZE) port->subBuffer[port->subCount++] = byte;
}

// Examines the byte at scanPos in a command state; every byte examined
// here is consumed, except IAC IAC, whose second byte is data.
void commandByte(PortRecord* port, BYTE byte) {
  const int state = port->telnetState;
  if (state == kStateIac) {
    if (byte == IAC) {
      port->scanPos += 1;  // data byte 255, handed out as data
      port->telnetState = kStateData;
      return;
    }
    port->scanPos += 1;
    port->readPos += 1;
    if (byte == SB || (byte >= WILL && byte <= DONT)) {
      port->telnetState = byte;
      if (byte == SB) {
        port->subCount = 0;
        port->subIacByte = 0;
        port->subIac = 0;
        port->telnetState = kStateSub;
      }
      return;
    }
    // The commands without an option (SE out of place, NOP, DM, BRK, IP,
    // AO, AYT, EC, EL, GA) need nothing from a client; bytes below 240
    // after IAC are no command and are dropped.
    port->telnetState = kStateData;
    return;
  }
  port->scanPos += 1;
  port->readPos += 1;
  if (state == kStateSub) {
    subnegotiationByte(port, byte);
    return;
  }
  port->telnetState = kStateData;
  switch (state) {
    case WILL:
      answerWill(port, byte);
      break;
    case WONT:
      answerWont(port, byte);
      break;
    case DO:
      answerDo(port, byte);
      break;
    case DONT:
      answerDont(port, byte);
      break;
    default:
      break;  // an unknown state (never set by this machine) starts over on data
  }
}

// Hands out ready data: length 0 counts it, else copies up to length bytes.
int handOut(PortRecord* port, BYTE* buffer, int length) {
  const int ready = port->scanPos - port->readPos;
  if (length == 0) return ready;
  const int n = length < ready ? length : ready;
  for (int i = 0; i < n; ++i) buffer[i] = port->netBuffer[port->readPos + i];
  port->readPos += n;
  port->rxCount += static_cast<DWORD>(n);
  return n;
}

int receive(PortRecord* port, BYTE* buffer, int length) {
  for (;;) {
    if (!connected(port) || port->socket == -1) return 0;
    // A record handed in from outside might hold positions past the block.
    if (port->netCount < 0 || port->netCount > CORE_NET_BUFFER_SIZE || port->readPos < 0 ||
        port->scanPos < port->readPos || port->scanPos > port->netCount) {
      port->readPos = port->scanPos = port->netCount = 0;
    }
    if (port->readPos < port->scanPos) return handOut(port, buffer, length);
    if (port->scanPos >= port->netCount) {
      if (refill(port) == Fill::Nothing) return 0;
      continue;
    }
    if (port->telnetState == kStateData) {
      // Step over data up to the next IAC.
      while (port->scanPos < port->netCount && port->netBuffer[port->scanPos] != IAC)
        port->scanPos += 1;
      if (port->readPos < port->scanPos) continue;  // data first
      // The IAC, with no data before it: take it.
      port->scanPos += 1;
      port->readPos += 1;
      port->telnetState = kStateIac;
      continue;
    }
    commandByte(port, port->netBuffer[port->scanPos]);
  }
}

}  // namespace

}  // namespace qor::core::telnet

namespace qor::core {

int networkReceive(PortRecord* port, BYTE* buffer, int length) {
  if (!port->open) return 0;
  telnet::flushOwed(port);
  const int result = telnet::receive(port, buffer, length);
  telnet::showPendingWarning(port);
  return result;
}

}  // namespace qor::core
