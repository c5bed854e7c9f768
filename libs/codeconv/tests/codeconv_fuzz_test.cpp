// Random bytes, random settings and callers that break the hand-out
// contract: the converter never reads or writes outside its record (checked
// by guard bytes here and by AddressSanitizer in the sanitizer build) and
// never reports more waiting bytes than its buffers hold.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "codeconv.h"

namespace {

constexpr size_t kGuardSize = 32;
constexpr BYTE kGuardByte = 0xC5;

struct Guarded {
  BYTE before[kGuardSize];
  CodeConvState state;
  BYTE after[kGuardSize];
};

// Bytes that drive the state machines, and any byte at all.
BYTE pickByte(std::mt19937& rng) {
  static const BYTE interesting[] = {0x1B, 0x24, 0x28, 0x40, 0x42, 0x48, 0x4A, 0x4B, 0x0E,
                                     0x0F, 0x8E, 0x0D, 0x0A, 0x20, 0x21, 0x7E, 0x88, 0x9F,
                                     0xE0, 0xFC, 0xA1, 0xDF, 0x80, 0xFF, 0x00};
  if (rng() % 2 == 0) return interesting[rng() % sizeof(interesting)];
  return static_cast<BYTE>(rng());
}

DWORD pickSetting(std::mt19937& rng, DWORD usual) {
  switch (rng() % 8) {
    case 0:
      return static_cast<DWORD>(rng());  // anything
    case 1:
      return usual + 1 + rng() % 3;  // just out of range
    default:
      return rng() % usual;
  }
}

class Fuzz {
 public:
  explicit Fuzz(unsigned seed) : rng_(seed), guarded_(std::make_unique<Guarded>()) {
    std::memset(guarded_.get(), kGuardByte, sizeof(Guarded));
    SetDBCSCode(&guarded_->state, 0, 0, 4, 4, 4, 4);
  }

  void step() {
    CodeConvState* s = &guarded_->state;
    switch (rng_() % 16) {
      case 0:
        SetDBCSCode(s, pickSetting(rng_, kCodeCount), 0, pickSetting(rng_, 5), pickSetting(rng_, 5),
                    pickSetting(rng_, 5), pickSetting(rng_, 5));
        break;
      case 1:  // a record in any state at all
        for (size_t i = 0; i < sizeof(CodeConvState); ++i) {
          reinterpret_cast<BYTE*>(s)[i] = static_cast<BYTE>(rng_());
        }
        break;
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
        convert(DecodeChar, DecodeCharBack, s);
        break;
      default:
        convert(EncodeChar, EncodeCharBack, s);
        break;
    }
  }

  bool guardsIntact() const {
    for (size_t i = 0; i < kGuardSize; ++i) {
      if (guarded_->before[i] != kGuardByte || guarded_->after[i] != kGuardByte) return false;
    }
    return true;
  }

  size_t mostHandedOut() const { return mostHandedOut_; }

 private:
  void convert(BOOL (*conversion)(BYTE, CodeConvState*), BOOL (*handOut)(BYTE*, CodeConvState*),
               CodeConvState* s) {
    const BOOL waiting = conversion(pickByte(rng_), s);
    // Mostly keep the contract; sometimes take none, some, or too many.
    size_t limit = kCodeConvBufSize + 5;
    const unsigned style = rng_() % 10;
    if (style == 0) limit = 0;
    if (style == 1) limit = rng_() % 3;
    if (!waiting && style > 2) limit = 0;
    size_t taken = 0;
    BYTE b;
    while (taken < limit && handOut(&b, s)) ++taken;
    if (taken > mostHandedOut_) mostHandedOut_ = taken;
  }

  std::mt19937 rng_;
  std::unique_ptr<Guarded> guarded_;
  size_t mostHandedOut_ = 0;
};

TEST(CodeconvFuzz, RandomBytesStayInsideTheRecord) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Fuzz fuzz(seed);
    for (int i = 0; i < 200000; ++i) {
      fuzz.step();
      if ((i & 1023) == 0) {
        ASSERT_TRUE(fuzz.guardsIntact()) << "seed " << seed << " step " << i;
      }
    }
    ASSERT_TRUE(fuzz.guardsIntact()) << "seed " << seed;
    EXPECT_LE(fuzz.mostHandedOut(), kCodeConvBufSize) << "seed " << seed;
  }
}

// Records straight from the global heap, sized exactly: the sanitizer
// catches any access past their end.
TEST(CodeconvFuzz, HeapRecordsUnderEveryCodeAndMode) {
  std::mt19937 rng(42);
  for (DWORD code = 0; code <= kCodeCount; ++code) {
    for (DWORD mode = 0; mode <= 5; ++mode) {
      CodeConvState* s = AllocEncodeStruc();
      ASSERT_NE(s, nullptr);
      SetDBCSCode(s, code, 0, mode, 5 - mode, mode, 5 - mode);
      for (int i = 0; i < 20000; ++i) {
        BYTE b;
        if (DecodeChar(pickByte(rng), s)) {
          size_t n = 0;
          while (DecodeCharBack(&b, s)) ++n;
          ASSERT_LE(n, 4u);
        }
        if (EncodeChar(pickByte(rng), s)) {
          size_t n = 0;
          while (EncodeCharBack(&b, s)) ++n;
          ASSERT_LE(n, 5u);
        }
      }
      HGLOBAL block = GlobalHandle(s);
      GlobalUnlock(block);
      GlobalFree(block);
    }
  }
}

}  // namespace
