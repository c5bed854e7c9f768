// Sending one character: conversion into the line's code, local echo, the
// core or the queue, and the CR delay.
#include "terminal/send_path.h"

namespace {
constexpr BYTE kCr = 0x0D;
}  // namespace

// The converter's bytes must all be taken before its next call: what is
// left after a stop is discarded so that it cannot join the next character.
void SendPath::dropWaitingBytes(CodeConvState* state) {
  for (BYTE b = 0; EncodeCharBack(&b, state);) {
  }
}

int SendPath::sendChar(BYTE c) {
  if (sendGuard || host_.sendPort() == nullptr || queue.ring == nullptr) return 0;
  CodeConvState* state = host_.sendConverter();
  if (state == nullptr) return 0;
  sendGuard = 1;
  if (host_.sendPortOpen() && EncodeChar(c, state)) {
    BYTE b = 0;
    while (host_.sendPortOpen() && EncodeCharBack(&b, state)) {
      if (localEcho) host_.echoByte(b);
      bool sent = false;
      if (queue.count == 0 && !host_.transferRunning()) {
        PortRecord* port = host_.sendPort();
        sent = port != nullptr && host_.sendChr(port, b);
      }
      if (!sent) {
        sendGuard = 0;
        if (!makeRoom()) {
          dropWaitingBytes(state);
          return 0;
        }
        storeByte(b);
        sendGuard = 1;
      }
      if (crDelay != 0 && b == kCr) {
        host_.holdMacro(true);
        host_.crDelayWait(static_cast<DWORD>(crDelay));
        host_.holdMacro(false);
      }
    }
    dropWaitingBytes(state);
  }
  sendGuard = 0;
  return 1;
}

void SendPath::typeChar(BYTE c) {
  if (host_.lineEditorOpen()) {
    host_.lineEditorPutChar(c);
  } else if (host_.sendPort() != nullptr) {
    sendChar(c);
  }
}

void SendPath::sendString(LPCSTR text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) sendChar(static_cast<BYTE>(*text));
}

void SendPath::sendStringNoDelay(LPCSTR text) {
  const int32_t saved = crDelay;
  crDelay = 0;
  sendString(text);
  crDelay = saved;
}
