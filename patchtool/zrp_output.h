// Buffered output of patch data and the progress figure shared by creating
// and applying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "win.h"

// Where buffered bytes go; false on a write failure.
class ZrpSink {
 public:
  virtual ~ZrpSink() = default;
  virtual bool write(const BYTE* data, size_t size) = 0;
};

// Collects bytes in a 32 KB buffer, written out whenever it is full, and
// keeps the CRC and count of every byte that passed.
class ZrpOutput {
 public:
  static constexpr size_t kBufferSize = 32768;

  explicit ZrpOutput(ZrpSink& sink) : sink_(sink) {}
  ZrpOutput(const ZrpOutput&) = delete;
  ZrpOutput& operator=(const ZrpOutput&) = delete;

  void put(BYTE b) {
    if (fill_ == kBufferSize) flush();
    buffer_[fill_++] = b;
  }
  void put(const BYTE* data, size_t size);
  // Writes out what the buffer holds; false once any write failed.
  bool flush();

  uint32_t crc() const;  // of every byte put so far, flushed or not
  uint64_t count() const { return count_ + fill_; }
  bool failed() const { return failed_; }

 private:
  ZrpSink& sink_;
  BYTE buffer_[kBufferSize];
  size_t fill_ = 0;
  uint64_t count_ = 0;          // bytes flushed
  uint32_t crc_ = 0xFFFFFFFFu;  // of the bytes flushed
  bool failed_ = false;
};

// "NN%\r" shown only when the figure changes: done x 100 / total, 100 when
// total is 0.
class ZrpProgress {
 public:
  using Show = std::function<void(unsigned percent)>;
  ZrpProgress(uint64_t total, Show show) : total_(total), show_(std::move(show)) {}
  void update(uint64_t done) {
    if (done >= next_) advance(done);
  }

 private:
  void advance(uint64_t done);
  uint64_t total_;
  Show show_;
  int shown_ = -1;
  uint64_t next_ = 0;  // the smallest done that changes the figure
};
