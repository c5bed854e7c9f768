// Telnet option negotiation: the answer to each WILL, WONT, DO and DONT,
// window size and terminal type, and the subnegotiations.
#include <string>

#include "telnet.h"

namespace qor::core::telnet {

namespace {

// The option's answer for BINARY in one direction: when our own request is
// pending the peer's message is its answer (only the pending bit clears),
// else it is a request we agree to.
void agreeBinary(PortRecord* port, int stateBit, int pendingBit, BYTE reply, bool on) {
  // A peer repeating the state already recorded gets no reply, which keeps the two ends from
  // answering each other without end.
  const bool marked = (port->binaryBits & stateBit) != 0;
  if (marked == on) return;
  if (port->binaryBits & pendingBit) {
    // Example: SetBinary sent DO and set kDoPending; the host's WILL then clears kDoPending and
    // sets kPeer, and nothing is sent back.
    port->binaryBits &= ~pendingBit;
  } else {
    sendCommand(port, reply, OPT_BINARY);
  }
  if (on) {
    port->binaryBits |= stateBit;
  } else {
    port->binaryBits &= ~stateBit;
  }
}

void sendMessage(PortRecord* port, const std::string& message) {
  // The length is passed explicitly because a message can hold zero bytes, such as the high byte
  // of a small window size.
  sendProtocol(port, reinterpret_cast<const BYTE*>(message.data()),
               static_cast<int>(message.size()));
}

// Starts a subnegotiation with IAC SB and the option; the caller adds the body, doubling any 255
// through appendEscaped, and closes it with subEnd.
std::string subBegin(BYTE option) {
  std::string message;
  message.push_back(static_cast<char>(IAC));
  message.push_back(static_cast<char>(SB));
  message.push_back(static_cast<char>(option));
  return message;
}

void subEnd(std::string* message) {
  // This IAC is pushed undoubled: a doubled one would read as a data byte and leave the
  // subnegotiation open.
  message->push_back(static_cast<char>(IAC));
  message->push_back(static_cast<char>(SE));
}

void appendSize(std::string* message, int32_t value) {
  // A size not set yet goes out as 0 (no size known).
  const int size = value < 0 ? 0 : (value > 0xffff ? 0xffff : value);
  // High byte first, each byte escaped on its own: 80 goes out as 0 80, 255 as 0 255 255, and
  // 70000 is capped to 65535.
  appendEscaped(message, static_cast<BYTE>(size >> 8));
  appendEscaped(message, static_cast<BYTE>(size & 0xff));
}

}  // namespace

// Columns go before lines, so 80 by 24 is sent as IAC SB OPT_NAWS 0 80 0 24 IAC SE.
void sendWindowSize(PortRecord* port) {
  std::string message = subBegin(OPT_NAWS);
  appendSize(&message, port->windowColumns);
  appendSize(&message, port->windowLines);
  subEnd(&message);
  sendMessage(port, message);
}

void answerWill(PortRecord* port, BYTE option) {
  switch (option) {
    case OPT_BINARY:
      agreeBinary(port, kPeer, kDoPending, DO, true);
      break;
    case OPT_ECHO:
      // DoneCallHost sets kPeer right after its own DO ECHO, so the host's confirming WILL gets no
      // second DO; only a WILL after a WONT is answered.
      if (!(port->echoBits & kPeer)) {
        sendCommand(port, DO, OPT_ECHO);
        port->echoBits |= kPeer;
      }
      break;
    case OPT_SGA:
      if (!(port->sgaBits & kPeer)) {
        sendCommand(port, DO, OPT_SGA);
        port->sgaBits |= kPeer;
      }
      break;
    case OPT_TIMING_MARK:
      port->timingMark = 0;
      break;
    default:
      sendCommand(port, DONT, option);
      break;
  }
}

void answerWont(PortRecord* port, BYTE option) {
  switch (option) {
    case OPT_BINARY:
      agreeBinary(port, kPeer, kDoPending, DONT, false);
      break;
    case OPT_ECHO:
      // Answered only when the bit was set, so a repeated WONT stays silent.
      if (port->echoBits & kPeer) {
        sendCommand(port, DONT, OPT_ECHO);
        port->echoBits &= ~kPeer;
      }
      break;
    case OPT_SGA:
      if (port->sgaBits & kPeer) {
        sendCommand(port, DONT, OPT_SGA);
        port->sgaBits &= ~kPeer;
      }
      break;
    case OPT_TIMING_MARK:
      port->timingMark = 0;
      break;
    default: {
      char text[64];
      wsprintf(text, "Illegal WONTTEL %2x", option);
      // warn only stores the text; networkReceive shows the box once the receive machine has
      // returned, so its message loop does not run in the middle of a command.
      warn(port, text);
      break;
    }
  }
}

void answerDo(PortRecord* port, BYTE option) {
  switch (option) {
    case OPT_BINARY:
      agreeBinary(port, kUs, kWillPending, WILL, true);
      break;
    case OPT_ECHO:
      // Echoing for the host is refused each time it asks, with no state check first.
      sendCommand(port, WONT, OPT_ECHO);
      port->echoBits &= ~kUs;
      break;
    case OPT_SGA:
      if (!(port->sgaBits & kUs)) {
        sendCommand(port, WILL, OPT_SGA);
        port->sgaBits |= kUs;
      }
      break;
    case OPT_TERMINAL_TYPE:
      // An empty name, as SetTerminalType leaves for "none", turns the option down.
      sendCommand(port, port->terminalType[0] != '\0' ? WILL : WONT, OPT_TERMINAL_TYPE);
      break;
    case OPT_NAWS:
      // The size itself is the answer; WILL for this option already went out in the greeting of
      // DoneCallHost.
      sendWindowSize(port);
      break;
    case OPT_LINEMODE:
      sendCommand(port, WONT, OPT_LINEMODE);
      break;
    default:
      sendCommand(port, WONT, option);
      break;
  }
}

void answerDont(PortRecord* port, BYTE option) {
  switch (option) {
    case OPT_BINARY:
      agreeBinary(port, kUs, kWillPending, WONT, false);
      break;
    case OPT_ECHO:
      sendCommand(port, WONT, OPT_ECHO);
      port->echoBits &= ~kUs;
      break;
    default:
      break;
  }
}

void answerSubnegotiation(PortRecord* port) {
  // The buffer starts with the option byte, and doubled IACs are already reduced to one; subCount
  // never exceeds the buffer, but may be 0, so each case checks it before reading.
  const BYTE* sub = port->subBuffer;
  const int count = port->subCount;
  if (count >= 2 && sub[0] == OPT_TERMINAL_TYPE && sub[1] == TT_SEND) {
    std::string message = subBegin(OPT_TERMINAL_TYPE);
    message.push_back(static_cast<char>(TT_IS));
    // The size bound ends the loop even if the name fills the array without a terminator.
    for (size_t i = 0; i < sizeof(port->terminalType) && port->terminalType[i] != '\0'; ++i) {
      appendEscaped(&message, static_cast<BYTE>(port->terminalType[i]));
    }
    subEnd(&message);
    sendMessage(port, message);
    return;
  }
  // Linemode suboptions are refused in kind, WILL with DONT and DO with WONT, repeating the
  // suboption byte from sub[2].
  if (count >= 3 && sub[0] == OPT_LINEMODE && (sub[1] == WILL || sub[1] == DO)) {
    std::string message = subBegin(OPT_LINEMODE);
    message.push_back(static_cast<char>(sub[1] == WILL ? DONT : WONT));
    appendEscaped(&message, sub[2]);
    subEnd(&message);
    sendMessage(port, message);
    return;
  }
  // Only the bytes that arrived are shown (at most four).
  char text[64] = "Illegal";
  // Each byte is appended at the current end, three characters apiece: 24 and 0 give "Illegal 18
  // 0", and four bytes stay far below the 64 available.
  for (int i = 0; i < count && i < 4; ++i) wsprintf(text + lstrlen(text), " %2x", sub[i]);
  warn(port, text);
}

}  // namespace qor::core::telnet
