// qorxfer's line over two descriptors.
#include "line.h"

#include "win/stream_wait.h"

namespace qorxfer {

int Line::read(uint8_t* into, size_t most, DWORD waitMs) {
  if (ended_) return -1;
  // A read just found nothing: asking again before the wait would only
  // find nothing again.
  if (lastReadEmpty_ && waitMs > 0) {
    if (QorStreamWait(in_, waitMs) == 0) return 0;
    waitMs = 0;
  }
  const int got = QorStreamRead(in_, into, static_cast<int>(most), waitMs);
  if (got < 0) ended_ = true;
  lastReadEmpty_ = got == 0;
  return got;
}

int Line::write(const uint8_t* data, size_t length, DWORD waitMs) {
  if (length == 0) return 0;
  return QorStreamWrite(out_, data, static_cast<int>(length), waitMs);
}

}  // namespace qorxfer
