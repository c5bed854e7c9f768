// What the receiver and the sender share: reading and sending packets,
// retries and the abort run.
#include <cstring>
#include <ctime>

#include "ti_context.h"

namespace transit {

uint32_t currentTime() { return static_cast<uint32_t>(std::time(nullptr)); }

bool Session::receivePacket(Packet* packet) {
  c_.line.clear();
  for (int taken = 0;; ++taken) {
    if (taken >= kLineJunkLimit || cancelled()) return false;
    BYTE byte = 0;
    if (!hostlink::bufRecvCharTimed(window_, &byte, &c_.recv, kCharSeconds)) return false;
    if (c_.line.put(byte)) break;
  }
  const uint8_t* chars = c_.line.chars();
  const size_t n = c_.line.size();
  const bool g = c_.gMode != 0;
  lastLineG_ = g;
  if (decodeLine(chars, n, g, packet)) return true;
  // Once G has been offered a line in the other encoding is taken as well:
  // a sender may switch once it has the offer, with its header, or after
  // the header's acknowledgement, and a receiver may answer that header in
  // either.  A line of the normal encoding holds none of the G encoding's
  // upper characters, so that a damaged G line is not read as one.
  if (!g && c_.gOffered == 0) return false;
  if (g) {
    for (size_t i = 0; i < n; ++i) {
      if (chars[i] >= 0x80) return false;
    }
  }
  lastLineG_ = !g;
  return decodeLine(chars, n, !g, packet);
}

bool Session::sendControl(const uint8_t* payload, size_t length) {
  const size_t n = encodePacket(c_.building.chars, c_.gMode != 0, kControl, 0, payload, length);
  c_.building.count = static_cast<int32_t>(n);
  return n > 0 && hostlink::sendBlock(window_, c_.building.chars, c_.building.count) != 0;
}

bool Session::sendAnswer(uint8_t letter, uint16_t sequence) {
  const size_t n = encodePacket(c_.building.chars, c_.gMode != 0, kSequenced,
                                static_cast<uint8_t>(sequence), &letter, 1);
  c_.building.count = static_cast<int32_t>(n);
  return hostlink::sendBlock(window_, c_.building.chars, c_.building.count) != 0;
}

bool Session::isTerminate(const Packet& packet) const {
  return packet.kind == kControl && packet.sequence == 0 && packet.length > 0 &&
         packet.payload[0] == 'T';
}

void Session::resetCounters() {
  c_.sendCount = 0;
  c_.base = 0;
  c_.slotPos = 0;
  c_.outstanding = 0;
  c_.textFlag = 0;
}

void Session::retry(int failures) {
  hostlink::setStatus(window_, &c_.status, XST_RETRY_BASE + failures - 1);
}

// A file closed on a failure keeps what had arrived.
void Session::closeFile() {
  if (c_.status.fileHandle != 0) {
    behind_.flush(c_.status.fileHandle);
    hostlink::closeFile(c_.status.fileHandle);
  }
  c_.status.fileHandle = 0;
  aheadPos_ = aheadEnd_ = 0;
  behind_.drop();
}

// The file goes through a buffer both ways, so that a packet costs no
// request to the system of its own.
int Session::readData(uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    if (aheadPos_ == aheadEnd_) {
      aheadPos_ = aheadEnd_ = 0;
      const int read = hostlink::readFileBytes(c_.status.fileHandle, ahead_, kReadAhead);
      if (read < 0) return -1;
      if (read == 0) break;
      aheadEnd_ = static_cast<size_t>(read);
    }
    size_t take = aheadEnd_ - aheadPos_;
    if (take > n - got) take = n - got;
    std::memcpy(data + got, ahead_ + aheadPos_, take);
    aheadPos_ += take;
    got += take;
  }
  return static_cast<int>(got);
}

int32_t Session::abortRun() {
  if (aborted_) return 0;
  aborted_ = true;
  hostlink::setStatus(window_, &c_.status, XST_ABORTED);
  hostlink::requestClearCancel(window_);
  static const uint8_t kTerminate[] = {'T'};
  sendControl(kTerminate, sizeof kTerminate);
  return 0;
}

}  // namespace transit
