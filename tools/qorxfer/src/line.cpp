// The test host's line over two descriptors.
#include "line.h"

#include <cstring>

#include "win/stream_wait.h"

namespace qorxfer {

bool Line::fill(DWORD timeoutMs) {
  if (ended_) return false;
  if (head_ == tail_) {
    head_ = 0;
    tail_ = 0;
  } else if (tail_ == buffer_.size() && head_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
  }
  if (tail_ == buffer_.size()) return true;  // full: the reader takes first
  // A read just found nothing: asking again before the wait would only
  // find nothing again.
  if (lastReadEmpty_ && timeoutMs > 0) {
    if (QorStreamWait(in_, timeoutMs) == 0) return true;
    timeoutMs = 0;
  }
  const int got = QorStreamRead(in_, buffer_.data() + tail_,
                                static_cast<int>(buffer_.size() - tail_), timeoutMs);
  if (got > 0) tail_ += static_cast<size_t>(got);
  if (got < 0) ended_ = true;
  lastReadEmpty_ = got == 0;
  return !ended_;
}

size_t Line::take(uint8_t* out, size_t n) {
  const size_t count = n < available() ? n : available();
  std::memcpy(out, buffer_.data() + head_, count);
  head_ += count;
  return count;
}

int Line::takeByte() {
  if (head_ == tail_) return -1;
  return buffer_[head_++];
}

bool Line::untakeByte() {
  if (head_ == 0) return false;
  --head_;
  return true;
}

void Line::discard() {
  head_ = 0;
  tail_ = 0;
}

int Line::write(const uint8_t* data, size_t length, DWORD timeoutMs) {
  if (length == 0) return 0;
  return QorStreamWrite(out_, data, static_cast<int>(length), timeoutMs);
}

int Line::writeQueued(DWORD timeoutMs) {
  if (queued() == 0) return 0;
  const int put = write(outQueue_.data() + outHead_, queued(), timeoutMs);
  if (put > 0) outHead_ += static_cast<size_t>(put);
  if (outHead_ == outQueue_.size()) {
    outQueue_.clear();
    outHead_ = 0;
  }
  return put;
}

}  // namespace qorxfer
