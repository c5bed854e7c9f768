// Buffered receive: a burst of bytes costs one request per block.
#include "hostlink.h"

namespace hostlink {

int bufRecvCharTimed(HWND window, BYTE* byte, HostRecvBuffer* buffer, int seconds) {
  if (buffer->count == 0) {
    const int waiting = requestRecvCount(window);
    if (waiting >= 1024 && recvBlock(window, buffer->data, 1024)) {
      buffer->count = 1024;
    } else if (waiting >= 128 && recvBlock(window, buffer->data, 128)) {
      buffer->count = 128;
    } else {
      return recvCharTimed(window, byte, seconds);
    }
    buffer->pos = 0;
  }
  *byte = buffer->data[buffer->pos++];
  if (buffer->pos >= buffer->count) {
    buffer->count = 0;
    buffer->pos = 0;
  }
  return 1;
}

int bufRecvChar(HWND window, BYTE* byte, HostRecvBuffer* buffer) {
  return bufRecvCharTimed(window, byte, buffer, 5);
}

void bufFlushRecv(HWND window, HostRecvBuffer* buffer) {
  buffer->count = 0;
  buffer->pos = 0;
  requestFlushRecv(window);
}

// Bytes still to come: those waiting in the host and those not yet handed
// out of the buffer (a buffer's fill count would go on counting bytes
// already taken).
int bufRecvCount(HWND window, HostRecvBuffer* buffer) {
  return requestRecvCount(window) + (buffer->count - buffer->pos);
}

}  // namespace hostlink
