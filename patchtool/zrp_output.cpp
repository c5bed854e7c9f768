/*
 * Gathers patch bytes in a buffer that is passed to a sink while their CRC and count are kept, and
 * works out when the shown percentage changes.
 */
#include "zrp_output.h"

#include <cstring>

#include "zrp_crc.h"

void ZrpOutput::put(const BYTE* data, size_t size) {
  if (size <= 16 && kBufferSize - fill_ >= size) {  // deltas and short literals
    for (size_t i = 0; i < size; ++i) buffer_[fill_ + i] = data[i];
    fill_ += size;
    return;
  }
  while (size) {
    if (fill_ == kBufferSize) flush();
    const size_t n = std::min(size, kBufferSize - fill_);
    std::memcpy(buffer_ + fill_, data, n);
    fill_ += n;
    data += n;
    size -= n;
  }
}

bool ZrpOutput::flush() {
  if (fill_) {
    crc_ = ZrpCrcUpdate(crc_, buffer_, fill_);
    // After a failed write the sink is not called again, but the CRC and count still advance.
    if (!failed_ && !sink_.write(buffer_, fill_)) failed_ = true;
    count_ += fill_;
    fill_ = 0;
  }
  return !failed_;
}

uint32_t ZrpOutput::crc() const { return ZrpCrcUpdate(crc_, buffer_, fill_); }

void ZrpProgress::advance(uint64_t done) {
  // With total 300, done 0 shows 0 and sets next_ to 3, the first value that gives 1.
  const unsigned percent = total_ ? unsigned(done * 100 / total_) : 100u;
  if (int(percent) != shown_) {
    shown_ = int(percent);
    show_(percent);
  }
  // The figure next changes when done reaches ceil((percent + 1) x total / 100).
  next_ = total_ && percent < 100 ? ((percent + 1) * total_ + 99) / 100 : UINT64_MAX;
}
