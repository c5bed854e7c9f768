/*
 * Walks source and destination together and writes the operations that turn one into the other. At
 * each position run() asks align() for the best small shift; if that fails, wideSearch() repeats
 * the search from points further ahead in either file, and if that fails too a stretch is written
 * as modify windows. Equal windows only add to copyRun_, which has to be flushed before any other
 * operation is written. insert(), skip() and modifyWindows() leave moving the positions to run().
 */
#include "zrp_encoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "zrp_format.h"
#include "zrp_similarity.h"

namespace {

// Result of one search: at most one of the two shifts is non-zero, and both callers use the other
// fields only when aligned is true.
struct Alignment {
  bool aligned = false;
  int similarity = 0;
  size_t srcShift = 0;
  size_t dstShift = 0;
};

// insertSteps and skipSteps move one file ahead, noShift keeps both in place for one window,
// failed gives up on a whole stretch.
enum class WideKind { failed, insertSteps, skipSteps, noShift };

struct WideResult {
  WideKind kind = WideKind::failed;
  // Counts blocks of 15 bytes, so 3 means 45 bytes.
  size_t steps = 0;
};

class Encoder {
 public:
  Encoder(const BYTE* src, size_t srcLen, const BYTE* dst, size_t dstLen, const ZrpParams& params,
          ZrpOutput& out, ZrpProgress* progress)
      : src_(src),
        srcLen_(srcLen),
        dst_(dst),
        dstLen_(dstLen),
        params_(params),
        out_(out),
        progress_(progress),
        threshold_(params.threshold),
        window_(params.window > 0 ? size_t(params.window) : 0) {}

  void run();

 private:
  Alignment align(size_t s, size_t d, const uint8_t* srcKnown = nullptr,
                  const uint8_t* dstKnown = nullptr) const;
  WideResult wideSearch(size_t s, size_t d);
  void writeOp(ZrpOp op, uint64_t n);
  void flushCopy();
  void insert(size_t d, size_t n);
  void skip(size_t n);
  void modifyWindows(size_t s, size_t d, size_t len);
  void showProgress(size_t s, size_t d) {
    if (progress_) progress_->update(uint64_t(s) + d);
  }

  const BYTE* src_;
  size_t srcLen_;
  const BYTE* dst_;
  size_t dstLen_;
  const ZrpParams& params_;
  ZrpOutput& out_;
  ZrpProgress* progress_;
  int threshold_;  // in force; the wide search raises it for its run
  size_t window_;
  uint64_t copyRun_ = 0;
};

// The search at (s, d): the unshifted test, then every shift below the
// window, source before destination at each shift; ties go to the earlier
// candidate.
Alignment Encoder::align(size_t s, size_t d, const uint8_t* srcKnown,
                         const uint8_t* dstKnown) const {
  const size_t srem = srcLen_ - s;
  const size_t drem = dstLen_ - d;
  const BYTE* a = src_ + s;
  const BYTE* b = dst_ + d;
  const int unshifted = ZrpSimilarity(a, srem, b, drem);
  // Strictly above here, but at or above for the shifts: with threshold 65 a score of 65 in place
  // still lets a better shift win.
  if (unshifted > threshold_) return {true, unshifted, 0, 0};

  Alignment best;
  ZrpShiftScan scan(a, srem, b, drem, srcKnown, dstKnown);
  // One shift of the search, source before destination; false ends it.
  auto test = [&](size_t i) {
    if (i < srem) {
      const int v = scan.sourceShift(i);
      if (v == 100) {
        best = {true, 100, i, 0};
        return false;
      }
      if (v > best.similarity) best = {false, v, i, 0};
    }
    if (i < drem) {
      const int v = scan.destShift(i);
      if (v == 100) {
        best = {true, 100, 0, i};
        return false;
      }
      if (v > best.similarity) best = {false, v, 0, i};
    }
    return true;
  };
  size_t i = 0;
  if (window_ && scan.whole()) {
    // Tests below minEqual can neither end the search nor be its result (a
    // later test at or above the threshold beats them all), so only the
    // shifts where some test reaches it are looked at, in order.
    uint64_t reaching = scan.reaching(ZrpMinEqualFor(threshold_));
    // Bit i stands for shift i, so a window of 10 would keep bits 0 to 9; the loop then takes the
    // lowest set bit and clears it.
    if (window_ < ZrpShiftScan::kShifts) reaching &= (uint64_t(1) << window_) - 1;
    while (reaching) {
      if (!test(size_t(__builtin_ctzll(reaching)))) return best;
      reaching &= reaching - 1;
    }
    i = ZrpShiftScan::kShifts;
  }
  for (; i < window_; ++i) {
    if (!test(i)) return best;
  }
  best.aligned = best.similarity >= threshold_;
  return best;
}

WideResult Encoder::wideSearch(size_t s, size_t d) {
  // align() reads threshold_, so it is swapped here, and every exit passes through done, which
  // restores it.
  const int normal = threshold_;
  threshold_ = kZrpWideThreshold;
  struct Candidate {
    bool fromSource;
    size_t steps;
    Alignment inner;
  };
  bool have = false;
  bool sourceTaken = false;
  Candidate cand{};
  WideResult result;
  const size_t srem = srcLen_ - s;
  const size_t drem = dstLen_ - d;

  // The searches at (s, d + 15k) all test s against the destination from d
  // on, those at (s + 15k, d) the source from s on against d: those tests
  // are counted once for all steps where the files are long enough.
  constexpr size_t kCacheNeeds = ZrpShiftCache::kLength + kZrpBlock;
  std::optional<ZrpShiftCache> dstCache, srcCache;
  if (drem >= kCacheNeeds && srem >= kCacheNeeds) {
    dstCache.emplace(src_ + s, dst_ + d);
    srcCache.emplace(dst_ + d, src_ + s);
  }
  // The last step starts 29 * 15 = 435 bytes ahead, and a scan from there must still lie inside
  // the cached counts.
  static_assert((kZrpWideSteps - 1) * kZrpBlock + ZrpShiftScan::kShifts <= ZrpShiftCache::kLength);

  if (drem > kZrpBlock) {
    for (size_t k = 1; k < kZrpWideSteps && k * kZrpBlock < drem; ++k) {
      const Alignment r =
          align(s, d + k * kZrpBlock, nullptr, dstCache ? dstCache->at(k * kZrpBlock) : nullptr);
      if (!r.aligned) continue;
      if (r.similarity == 100) {
        result = {WideKind::insertSteps, k};
        goto done;
      }
      if (!have) {
        cand = {false, k, r};
        have = true;
      }
    }
  }
  if (srem > kZrpBlock) {
    for (size_t k = 1; k < kZrpWideSteps && k * kZrpBlock < srem; ++k) {
      const Alignment r =
          align(s + k * kZrpBlock, d, srcCache ? srcCache->at(k * kZrpBlock) : nullptr, nullptr);
      if (!r.aligned) continue;
      if (r.similarity == 100) {
        result = {WideKind::skipSteps, k};
        goto done;
      }
      if (sourceTaken) continue;
      // A source step replaces an insert candidate only when it is both more similar and nearer:
      // against 5 steps at 70, 3 steps at 80 win, 3 steps at 70 do not. After the first source
      // step is taken, only a perfect match can displace it.
      if (!have || (r.similarity > cand.inner.similarity && k < cand.steps)) {
        cand = {true, k, r};
        have = true;
        sourceTaken = true;
      }
    }
  }
  // The wide threshold may lie below the normal one: at a setting of 80 a candidate of 70 is
  // dropped here. Perfect matches have already jumped to done.
  if (have && cand.inner.similarity >= normal) {
    const int64_t step = int64_t(cand.steps * kZrpBlock);
    const int64_t a = int64_t(cand.inner.srcShift);
    const int64_t b = int64_t(cand.inner.dstShift);
    // The inner shift can cancel the step. One insert step with a source shift of 20 gives 15 - 20
    // = -5, so noShift; two steps give 10, so 30 bytes are inserted and the next align() looks for
    // the remaining shift.
    if (!cand.fromSource)
      result = {step + b - a > 0 ? WideKind::insertSteps : WideKind::noShift, cand.steps};
    else
      result = {step + a - b > 0 ? WideKind::skipSteps : WideKind::noShift, cand.steps};
  }
done:
  threshold_ = normal;
  return result;
}

void Encoder::writeOp(ZrpOp op, uint64_t n) {
  BYTE bytes[5];
  const size_t size = ZrpEncodeOp(op, uint32_t(n), bytes);
  out_.put(bytes, size);
}

void Encoder::flushCopy() {
  // Adjacent equal windows come out merged: three of 15 bytes become one copy of 45.
  if (!copyRun_) return;
  writeOp(kZrpCopy, copyRun_);
  copyRun_ = 0;
}

void Encoder::insert(size_t d, size_t n) {
  flushCopy();
  writeOp(kZrpInsert, n);
  out_.put(dst_ + d, n);
}

void Encoder::skip(size_t n) {
  flushCopy();
  writeOp(kZrpSkip, n);
}

// Windows of 15 bytes (the last may be shorter): one differing byte is a
// replace-one, anything else a mask with its deltas (00 00 when equal).
void Encoder::modifyWindows(size_t s, size_t d, size_t len) {
  for (size_t off = 0; off < len; off += kZrpBlock) {
    // A window is short only where one of the files ends, and ZrpDecode works out the same width
    // from the bytes left, so no length is stored.
    const size_t w = std::min(kZrpBlock, len - off);
    const BYTE* a = src_ + s + off;
    const BYTE* b = dst_ + d + off;
    unsigned mask = 0;
    BYTE deltas[kZrpBlock];
    size_t count = 0;
    size_t last = 0;
    for (size_t i = 0; i < w; ++i) {
      if (a[i] != b[i]) {
        mask |= 1u << i;
        // The difference wraps at 256: FE to 03 is stored as 05, and the decoder's addition undoes
        // it.
        deltas[count++] = BYTE(b[i] - a[i]);
        last = i;
      }
    }
    if (count == 1) {
      writeOp(kZrpReplaceOne, last + 1);
      out_.put(deltas[0]);
    } else {
      // Only bits 0 to 14 can be set, so this byte stays below 0x80 and cannot be taken for an
      // operation.
      out_.put(BYTE(mask >> 8));
      out_.put(BYTE(mask));
      out_.put(deltas, count);
    }
  }
}

void Encoder::run() {
  size_t s = 0;
  size_t d = 0;
  while (s < srcLen_ && d < dstLen_) {
    showProgress(s, d);
    size_t len;
    const Alignment r = align(s, d);
    if (r.aligned) {
      if (r.dstShift) {
        insert(d, r.dstShift);
        d += r.dstShift;
      } else if (r.srcShift) {
        skip(r.srcShift);
        s += r.srcShift;
      }
      len = std::min({kZrpBlock, srcLen_ - s, dstLen_ - d});
      // The bytes are not compared again here, so 100 must mean that the whole window is equal.
      if (r.similarity == 100) {
        copyRun_ += len;
      } else {
        flushCopy();
        modifyWindows(s, d, len);
      }
    } else {
      flushCopy();
      const WideResult w = params_.wideSearch ? wideSearch(s, d) : WideResult{};
      if (w.kind == WideKind::insertSteps) {
        const size_t n = std::min(w.steps * kZrpBlock, dstLen_ - d);
        insert(d, n);
        d += n;
        continue;
      }
      if (w.kind == WideKind::skipSteps) {
        const size_t n = std::min(w.steps * kZrpBlock, srcLen_ - s);
        skip(n);
        s += n;
        continue;
      }
      // After a failed search, or with the wide search off, up to 75 bytes (five windows) are
      // written without searching again; noShift allows only one window.
      len = std::min(
          {w.kind == WideKind::noShift ? kZrpBlock : kZrpStretch, srcLen_ - s, dstLen_ - d});
      modifyWindows(s, d, len);
    }
    s += len;
    d += len;
  }
  flushCopy();
  // At most one of these two applies, as the loop ends when either file is used up; an empty
  // source gives one insert, an empty destination one skip.
  if (s < srcLen_) skip(srcLen_ - s);
  if (d < dstLen_) insert(d, dstLen_ - d);
  showProgress(srcLen_, dstLen_);
}

}  // namespace

void ZrpEncode(const BYTE* src, size_t srcLen, const BYTE* dst, size_t dstLen,
               const ZrpParams& params, ZrpOutput& out, ZrpProgress* progress) {
  Encoder(src, srcLen, dst, dstLen, params, out, progress).run();
}
