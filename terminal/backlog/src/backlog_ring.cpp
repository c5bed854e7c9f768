// The line ring: byte rules, wrapping, TAB fillers and the slots.
#include "terminal/backlog_ring.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "win/kernel.h"

namespace {

// What put does with each byte (the same as putChar does).
enum ByteClass : std::uint8_t { kDropped, kSingle, kLead, kTab, kLineEnd, kBack };

constexpr std::array<std::uint8_t, 256> byteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0x08 || byte == 0x7F) {
      classes[byte] = kBack;
    } else if (byte == 0x0A) {
      classes[byte] = kLineEnd;
    } else if (byte == 0x09) {
      classes[byte] = kTab;
    } else if (byte < 0x20 || byte > 0xFC) {
      classes[byte] = kDropped;
    } else if (QorIsLeadByte(byte)) {
      classes[byte] = kLead;
    } else {
      classes[byte] = kSingle;
    }
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClass = byteClasses();

// Whether all eight bytes are printable ASCII (0x20 to 0x7E).
inline bool printableAscii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t belowBlank = (word - 0x20 * kOnes) & ~word & kHighs;
  const std::uint64_t fromDel = (word | (word + kOnes)) & kHighs;
  return (belowBlank | fromDel) == 0;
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
    // Zero-filled pages, taken from the system as lines fill them (a big
    // block in large pages).  A block too big for memory stores nothing.
    const SIZE_T bytes = static_cast<SIZE_T>(slots) * (static_cast<SIZE_T>(lineWidth_) + 1);
    void* memory = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (memory != nullptr) {
      block_ = std::shared_ptr<char>(static_cast<char*>(memory),
                                     [](char* p) { VirtualFree(p, 0, MEM_RELEASE); });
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
  if (QorIsLeadByte(byte)) {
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
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  // A lead byte left from the last call meets its next byte.
  while (leadPending_ && p < end) putChar(*p++);
  // The line is built here in locals; the members are brought up to date
  // before anything else looks at them.
  char* const buffer = lineBuffer_.get();
  const int width = lineWidth_;
  const int tab = tab_;
  int pos = linePos_;
  const auto newLine = [&] {
    buffer[pos] = '\0';
    linePos_ = pos;
    commitLine();
    pos = linePos_;
  };
  while (p < end) {
    const std::uint8_t byte = *p;
    switch (kByteClass[byte]) {
      case kSingle: {
        // A run of single bytes, as far as the line has room.
        if (pos >= width) newLine();
        const auto room = static_cast<std::ptrdiff_t>(width - pos);
        const std::uint8_t* const stop = end - p > room ? p + room : end;
        char* out = buffer + pos;
        // Printable ASCII sixteen or eight bytes at a time, then byte by
        // byte.
#ifdef __SSE2__
        while (stop - p >= 16) {
          // Sixteen bytes stored (the line has room for them), as many
          // kept as are printable.
          const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
          const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)),
                                                  _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
          const auto others = static_cast<unsigned>(_mm_movemask_epi8(printable)) ^ 0xFFFFu;
          const int n = others == 0 ? 16 : __builtin_ctz(others);
          out += n;
          p += n;
          if (n < 16) break;
        }
#endif
        while (stop - p >= 8) {
          std::uint64_t word;
          std::memcpy(&word, p, 8);
          if (!printableAscii(word)) break;
          std::memcpy(out, &word, 8);
          out += 8;
          p += 8;
        }
        while (p < stop && kByteClass[*p] == kSingle) *out++ = static_cast<char>(*p++);
        pos = static_cast<int>(out - buffer);
        break;
      }
      case kLead: {
        // A run of pairs.
        do {
          const std::uint8_t lead = *p;
          if (p + 1 == end) {
            leadByte_ = lead;
            leadPending_ = true;
            ++p;
            break;
          }
          const std::uint8_t trail = p[1];
          if (!backlogTrailByte(trail)) {
            // A lead byte without its trail byte is dropped.
            ++p;
            break;
          }
          if (pos + 1 >= width) newLine();
          if (lead >= 0xF0) {
            // Outside the shown table: a full-width space.
            buffer[pos] = static_cast<char>(0x81);
            buffer[pos + 1] = static_cast<char>(0x40);
          } else {
            buffer[pos] = static_cast<char>(lead);
            buffer[pos + 1] = static_cast<char>(trail);
          }
          pos += 2;
          p += 2;
        } while (p < end && kByteClass[*p] == kLead);
        break;
      }
      case kTab: {
        if (pos >= width) newLine();
        buffer[pos++] = '\t';
        // Blanks to the next tab stop, wrapping like any byte.
        int fillers = tab - ((tab & (tab - 1)) == 0 ? pos & (tab - 1) : pos % tab);
        while (fillers > 0) {
          if (pos >= width) newLine();
          const int n = fillers < width - pos ? fillers : width - pos;
          std::memset(buffer + pos, ' ', static_cast<size_t>(n));
          pos += n;
          fillers -= n;
        }
        ++p;
        break;
      }
      case kLineEnd:
        newLine();
        ++p;
        break;
      case kBack:
        buffer[pos] = '\0';
        linePos_ = pos;
        backSpace();
        pos = linePos_;
        ++p;
        break;
      default:
        ++p;
        break;
    }
  }
  buffer[pos] = '\0';
  linePos_ = pos;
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
        QorIsLeadByte(static_cast<std::uint8_t>(lineBuffer_[pos])) && pos + 1 < linePos_;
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
