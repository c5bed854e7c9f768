// What sending and receiving share: bytes, retries and the endings.
#include "xy_context.h"

namespace xymodem {

bool Session::readByte(uint8_t* byte, int seconds) {
  if (pushedBack_ >= 0) {
    *byte = static_cast<uint8_t>(pushedBack_);
    pushedBack_ = -1;
    return true;
  }
  BYTE got = 0;
  if (!hostlink::recvCharTimed(window_, &got, seconds)) return false;
  *byte = got;
  return true;
}

bool Session::readSearchByte(uint8_t* byte, int seconds, size_t* taken) {
  if (++*taken > kSearchJunkLimit) return false;
  return readByte(byte, seconds);
}

void Session::retry(int attempt) {
  hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + (attempt < 10 ? attempt : 10));
}

void Session::closeFile() {
  if (c_.status.fileHandle != 0) {
    flushReceived();  // what arrived before a failure stays in the file
    hostlink::closeFile(c_.status.fileHandle);
    c_.status.fileHandle = 0;
  }
}

int32_t Session::abortRun(bool receiving) {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_ABORTED);
  hostlink::requestClearCancel(window_);
  // Ymodem-G streams on until told: what it still sends is read away first.
  if (receiving && has(kG)) hostlink::requestDrain(window_);
  hostlink::abortRun(window_, kCancels, kBackspaces);
  if (receiving && !has(kG)) hostlink::requestDrain(window_);
  return 0;
}

int32_t Session::remoteCancel() {
  closeFile();
  hostlink::setStatus(window_, &c_.status, XST_REMOTE_CANCEL);
  hostlink::requestClearCancel(window_);
  return 0;
}

uint32_t Session::now() const {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  return static_cast<uint32_t>(FileTimeToUnixTime(&time));
}

}  // namespace xymodem
