// The send queue: a 2048-byte ring that holds what the core did not take at
// once, drained with SendBlock on the timer tick.
#include <algorithm>

#include "terminal/send_path.h"

SendPath::SendPath(SendHost& host) : host_(host) {}

SendPath::~SendPath() { freeRing(); }

bool SendPath::allocRing() {
  if (queue.ring != nullptr) return true;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, SEND_QUEUE_BYTES);
  if (handle == nullptr) return false;
  BYTE* ring = static_cast<BYTE*>(GlobalLock(handle));
  if (ring == nullptr) {
    GlobalFree(handle);
    return false;
  }
  queue = SendQueue{};
  queue.ringHandle = handle;
  queue.ring = ring;
  return true;
}

void SendPath::freeRing() {
  if (queue.ringHandle != nullptr) {
    GlobalUnlock(queue.ringHandle);
    GlobalFree(queue.ringHandle);
  }
  queue = SendQueue{};
}

void SendPath::storeByte(BYTE b) {
  queue.ring[queue.writeIndex] = b;
  queue.writeIndex = (queue.writeIndex + 1) % SEND_QUEUE_BYTES;
  ++queue.count;
}

// Drains a full queue until it has room.  A drain that stops after writing
// part of the queue still leaves room; only a queue that stays full fails.
bool SendPath::makeRoom() {
  while (queue.count >= SEND_QUEUE_BYTES) {
    if (!flushSendQueue() && queue.count >= SEND_QUEUE_BYTES) return false;
  }
  return true;
}

int SendPath::queueByte(BYTE b) {
  if (queue.ring == nullptr) return 0;
  if (!makeRoom()) return 0;
  storeByte(b);
  return 1;
}

int SendPath::flushSendQueue() {
  if (sendGuard || host_.transferRunning() || queue.count == 0 || queue.ring == nullptr) return 0;
  if (queue.count < SEND_QUEUE_BLOCK && queue.idleTicks < SEND_QUEUE_IDLE_TICKS) {
    ++queue.idleTicks;
    return 0;
  }
  sendGuard = 1;
  queue.idleTicks = 0;
  while (queue.count > 0) {
    PortRecord* port = host_.sendPort();
    if (host_.transferRunning() || !host_.sendPortOpen() || port == nullptr) {
      sendGuard = 0;
      return 0;
    }
    const int n = std::min(queue.count, SEND_QUEUE_BYTES - queue.readIndex);
    const int written = std::min(host_.sendBlock(port, queue.ring + queue.readIndex, n), n);
    if (written <= 0) {
      // The core takes nothing now (flow control held by the peer): the
      // rest waits for a later tick rather than holding the GUI thread.
      sendGuard = 0;
      return 0;
    }
    queue.readIndex = (queue.readIndex + written) % SEND_QUEUE_BYTES;
    queue.count -= written;
  }
  queue.readIndex = 0;
  queue.writeIndex = 0;
  sendGuard = 0;
  return 1;
}
