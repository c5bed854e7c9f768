// The backlog's line ring without a window: received bytes become finished
// text lines (Shift-JIS pairs kept whole, TABs followed by filler blanks,
// long lines wrapped), of which the newest are kept in a fixed ring of line
// slots.  The backlog pane, the backlog file loader, the qorbacklog tool,
// the tests and the benchmark all feed this one class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "win/text.h"

// Told of lines added and lines that fell out, on the thread that
// committed the line (the loader's while a file loads).
struct BacklogRingListener {
  virtual ~BacklogRingListener() = default;
  virtual void onLinesDropped(int count) = 0;
  virtual void onLineAdded() = 0;
};

// The settings a ring is made with, clamped where used.
struct BacklogRingSettings {
  int lineWidth = 80;  // bytes in a line, 2 to 16383 as the screen's width
  int units = 20;      // 16 KB units of line slots; 0 stores nothing
  int tab = 8;         // filler tab width, at least 1
};

class BacklogRing {
 public:
  static constexpr int kMinWidth = 2;
  static constexpr int kMaxWidth = 16383;
  static constexpr int kUnitBytes = 16384;

  // Slots for a width and a number of units: the whole slots of lineWidth
  // + 1 bytes that fit in each unit, times the units (0 when too many to
  // count).
  static std::int64_t capacityFor(int lineWidth, int units);

  BacklogRing() = default;
  BacklogRing(const BacklogRing&) = delete;
  BacklogRing& operator=(const BacklogRing&) = delete;

  // Makes the line buffer and, with units, the ring block.  False only
  // when the line buffer cannot be had; a ring block too big for memory
  // leaves a ring that stores nothing.
  bool allocate(const BacklogRingSettings& settings);

  void setListener(BacklogRingListener* listener) { listener_ = listener; }
  void setRecording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  void setTab(int tab) { tab_ = tab < 1 ? 1 : tab; }
  int tab() const { return tab_; }

  // One byte as received or loaded (TAB fillers are added here).
  void putChar(std::uint8_t byte);
  // Bytes as putChar takes them one by one (runs of single bytes are
  // copied whole, without a call a byte).
  void put(std::string_view bytes);
  // Ends the line being built.
  void commitLine();

  bool hasBlock() const { return block_ != nullptr; }
  int lineWidth() const { return lineWidth_; }
  int capacity() const { return capacity_; }
  int lineCount() const { return lineCount_.load(std::memory_order_acquire); }
  // Line i (0 oldest), NUL-terminated, valid until a later commit drops it.
  const char* lineText(int index) const;
  std::string_view line(int index) const;
  // The line being built.
  std::string_view pendingLine() const {
    return {lineBuffer_.get(), static_cast<size_t>(linePos_)};
  }

  // Held while a line is committed; readers on another thread than the
  // writer take it around their reads.
  std::mutex& commitLock() const { return commitLock_; }

  // The ring block's size in bytes (0 without a block).
  std::size_t blockBytes() const;

 private:
  void append(std::uint8_t byte);
  void backSpace();

  std::shared_ptr<char> block_;  // slots, zero-filled
  std::unique_ptr<char[]> lineBuffer_;
  BacklogRingListener* listener_ = nullptr;
  int capacity_ = 0;
  int lineWidth_ = 0;
  int tab_ = 8;
  int linePos_ = 0;
  std::atomic<int> oldest_ = 0;
  int next_ = 0;
  std::atomic<int> lineCount_ = 0;
  bool recording_ = true;
  bool leadPending_ = false;
  std::uint8_t leadByte_ = 0;
  mutable std::mutex commitLock_;
};

// Shift-JIS trail bytes of the ring (its lead bytes: QorIsLeadByte).
constexpr bool backlogTrailByte(std::uint8_t c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
