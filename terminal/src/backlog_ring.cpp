// The line ring: byte rules, wrapping, TAB fillers and the slots.
#include "terminal/backlog_ring.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The end of the run of printable ASCII bytes (0x20 to 0x7E) from p,
// eight bytes at a time.
const char* printableRunEnd(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t belowBlank = (word - 0x20 * kOnes) & ~word & kHighs;
    const std::uint64_t fromDel = (word | (word + kOnes)) & kHighs;
    if ((belowBlank | fromDel) != 0) break;
    p += 8;
  }
  while (p < end && static_cast<std::uint8_t>(*p) >= 0x20 && static_cast<std::uint8_t>(*p) < 0x7F)
    ++p;
  return p;
}

}  // namespace

std::int64_t BacklogRing::capacityFor(int lineWidth, int units) {
  if (lineWidth < kMinWidth) lineWidth = kMinWidth;
  if (lineWidth > kMaxWidth) lineWidth = kMaxWidth;
  if (units <= 0) return 0;
  const std::int64_t slots = std::int64_t{kUnitBytes / (lineWidth + 1)} * units;
  // Line indexes are int: a ring larger than that is not counted.
  return slots > 0x7FFFFFFF ? 0 : slots;
}

bool BacklogRing::allocate(const BacklogRingSettings& settings) {
  lineWidth_ = settings.lineWidth < kMinWidth   ? kMinWidth
               : settings.lineWidth > kMaxWidth ? kMaxWidth
                                                : settings.lineWidth;
  setTab(settings.tab);
  lineBuffer_.reset(new (std::nothrow) char[static_cast<size_t>(lineWidth_) + 1]());
  if (!lineBuffer_) return false;
  linePos_ = 0;
  lineCount_ = 0;
  oldest_ = 0;
  next_ = 0;
  leadPending_ = false;
  block_.reset();
  capacity_ = 0;
  const std::int64_t slots = capacityFor(lineWidth_, settings.units);
  if (slots >= 2) {
    // calloc: the pages are taken from the system as lines fill them.
    void* memory = std::calloc(static_cast<size_t>(slots), static_cast<size_t>(lineWidth_) + 1);
    if (memory != nullptr) {
      block_ = std::shared_ptr<char>(static_cast<char*>(memory), [](char* p) { std::free(p); });
      capacity_ = static_cast<int>(slots);
    }
  }
  return true;
}

std::size_t BacklogRing::blockBytes() const {
  return block_ ? static_cast<size_t>(capacity_) * (static_cast<size_t>(lineWidth_) + 1) : 0;
}

const char* BacklogRing::lineText(int index) const {
  const int count = lineCount();
  if (!block_ || index < 0 || index >= count) return "";
  const int slot = static_cast<int>(
      (static_cast<std::int64_t>(oldest_.load(std::memory_order_acquire)) + index) % capacity_);
  return block_.get() + static_cast<size_t>(slot) * (static_cast<size_t>(lineWidth_) + 1);
}

std::string_view BacklogRing::line(int index) const {
  const char* text = lineText(index);
  return {text, ::strnlen(text, static_cast<size_t>(lineWidth_))};
}

void BacklogRing::putChar(std::uint8_t byte) {
  if (!block_ || !recording_) return;
  if (leadPending_) {
    leadPending_ = false;
    if (backlogTrailByte(byte)) {
      if (linePos_ + 1 >= lineWidth_) commitLine();
      std::uint8_t lead = leadByte_;
      if (lead >= 0xF0 && byte >= 0x40) {
        // Outside the shown table: a full-width space.
        lead = 0x81;
        byte = 0x40;
      }
      lineBuffer_[linePos_++] = static_cast<char>(lead);
      lineBuffer_[linePos_++] = static_cast<char>(byte);
      lineBuffer_[linePos_] = '\0';
      return;
    }
    // A lead byte without its trail byte is dropped.
  }
  switch (byte) {
    case 0x08:
    case 0x7F:
      backSpace();
      return;
    case 0x0A:
      commitLine();
      return;
    case 0x09:
      break;
    default:
      if (byte < 0x20 || byte > 0xFC) return;
      break;
  }
  if (backlogLeadByte(byte)) {
    leadByte_ = byte;
    leadPending_ = true;
    return;
  }
  append(byte);
  if (byte == 0x09) {
    const int fillers = tab_ - (linePos_ % tab_);
    for (int i = 0; i < fillers; ++i) append(' ');
  }
}

void BacklogRing::put(std::string_view bytes) {
  if (!block_ || !recording_) return;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (!leadPending_) {
      const char* run = printableRunEnd(p, end);
      while (p < run) {
        if (linePos_ >= lineWidth_) commitLine();
        const size_t room = static_cast<size_t>(lineWidth_ - linePos_);
        const size_t n = static_cast<size_t>(run - p) < room ? static_cast<size_t>(run - p) : room;
        std::memcpy(lineBuffer_.get() + linePos_, p, n);
        linePos_ += static_cast<int>(n);
        p += n;
      }
      lineBuffer_[linePos_] = '\0';
      if (p == end) break;
      const auto byte = static_cast<std::uint8_t>(*p);
      if (backlogLeadByte(byte) && byte < 0xF0 && p + 1 < end &&
          backlogTrailByte(static_cast<std::uint8_t>(p[1]))) {
        // A whole pair.
        if (linePos_ + 1 >= lineWidth_) commitLine();
        lineBuffer_[linePos_] = p[0];
        lineBuffer_[linePos_ + 1] = p[1];
        linePos_ += 2;
        lineBuffer_[linePos_] = '\0';
        p += 2;
        continue;
      }
      if (byte == '\t' && linePos_ < lineWidth_) {
        // The TAB and fillers that fit in the line.
        const int fillers = tab_ - ((linePos_ + 1) % tab_);
        if (linePos_ + 1 + fillers <= lineWidth_) {
          lineBuffer_[linePos_] = '\t';
          std::memset(lineBuffer_.get() + linePos_ + 1, ' ', static_cast<size_t>(fillers));
          linePos_ += 1 + fillers;
          lineBuffer_[linePos_] = '\0';
          ++p;
          continue;
        }
      }
    }
    putChar(static_cast<std::uint8_t>(*p++));
  }
}

void BacklogRing::append(std::uint8_t byte) {
  if (linePos_ >= lineWidth_) commitLine();
  lineBuffer_[linePos_++] = static_cast<char>(byte);
  lineBuffer_[linePos_] = '\0';
}

void BacklogRing::backSpace() {
  if (linePos_ == 0) return;
  // Whether the last byte is the trail byte of a pair: walk the line by
  // characters (pairs are stored whole, so the walk is exact).
  int pos = 0;
  bool lastIsTrail = false;
  while (pos < linePos_) {
    const bool pair =
        backlogLeadByte(static_cast<std::uint8_t>(lineBuffer_[pos])) && pos + 1 < linePos_;
    lastIsTrail = pair && pos + 2 == linePos_;
    pos += pair ? 2 : 1;
  }
  --linePos_;
  // The lead byte left behind would pair with the next byte: a blank.
  if (lastIsTrail) lineBuffer_[linePos_ - 1] = ' ';
  lineBuffer_[linePos_] = '\0';
}

void BacklogRing::commitLine() {
  if (!block_) return;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> hold(commitLock_);
    char* slot = block_.get() + static_cast<size_t>(next_) * (static_cast<size_t>(lineWidth_) + 1);
    std::memcpy(slot, lineBuffer_.get(), static_cast<size_t>(linePos_) + 1);
    next_ = next_ + 1 == capacity_ ? 0 : next_ + 1;
    const int oldest = oldest_.load(std::memory_order_relaxed);
    if (next_ == oldest) {
      // Full: the oldest line falls out (one slot always stays free).
      oldest_.store(oldest + 1 == capacity_ ? 0 : oldest + 1, std::memory_order_release);
      dropped = true;
    } else {
      lineCount_.store(lineCount_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
  }
  linePos_ = 0;
  lineBuffer_[0] = '\0';
  if (listener_ != nullptr) {
    if (dropped) listener_->onLinesDropped(1);
    listener_->onLineAdded();
  }
}
