// The creation search as plainly written (one similarity test at a time,
// no shortcuts) is the oracle: the fast search must write the very same
// patch data for every kind of pair and every setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zrp_format.h"
#include "zrp_similarity.h"
#include "zrp_test_util.h"

namespace {

// The two cursors of run() move through source and destination, and align(), wide() and modify()
// decide what is written for the bytes at them. Exact matches are not written at once: their
// lengths gather in run_, and flush() turns them into a single copy before another operation goes
// out, so neighbouring equal blocks never give two copies in a row.
class PlainEncoder {
 public:
  PlainEncoder(const Bytes& src, const Bytes& dst, const ZrpParams& p)
      : s_(src), d_(dst), p_(p), thr_(p.threshold) {}

  Bytes run() {
    size_t s = 0, d = 0;
    while (s < s_.size() && d < d_.size()) {
      size_t len;
      const Result r = align(s, d);
      if (r.aligned) {
        // align() sets at most one of the two shifts, and a shift is smaller than what is left on
        // its side. After the step below, both sides therefore still have at least one byte and
        // len cannot be 0.
        if (r.dshift) {
          insert(d, r.dshift);
          d += r.dshift;
        } else if (r.sshift) {
          skip(r.sshift);
          s += r.sshift;
        }
        len = std::min({size_t(15), s_.size() - s, d_.size() - d});
        // Similarity is cut to a whole number, so 100 means that all compared bytes are equal: 14
        // of 15 gives 93 and goes through modify().
        if (r.sim == 100) {
          run_ += len;
        } else {
          flush();
          modify(s, d, len);
        }
      } else {
        flush();
        // Without a usable alignment the wide search may look further ahead. For kinds 1 and 2
        // just the whole blocks are passed over here, and the next turn of the loop calls align()
        // again to find the remaining shift under the normal threshold.
        int kind = 0;  // 0 failed, 1 insert steps, 2 skip steps, 3 no shift
        size_t k = 0;
        if (p_.wideSearch) wide(s, d, kind, k);
        if (kind == 1) {
          const size_t n = std::min(15 * k, d_.size() - d);
          insert(d, n);
          d += n;
          continue;
        }
        if (kind == 2) {
          const size_t n = std::min(15 * k, s_.size() - s);
          skip(n);
          s += n;
          continue;
        }
        // After a failed search five blocks of 15 bytes are written as modifications before
        // searching again. Kind 3 found a match without net movement, so a single block is enough.
        len = std::min({size_t(kind == 3 ? 15 : 75), s_.size() - s, d_.size() - d});
        modify(s, d, len);
      }
      s += len;
      d += len;
    }
    flush();
    // The loop ends when one side is used up, so at most one of these two tails is written.
    if (s < s_.size()) skip(s_.size() - s);
    if (d < d_.size()) insert(d, d_.size() - d);
    return out_;
  }

 private:
  struct Result {
    bool aligned;
    int sim;
    size_t sshift, dshift;
  };

  // Percentage of equal bytes in the next 15, or in fewer near an end: 10 of 15 gives 66, 11 of 15
  // gives 73. Both positions must lie inside their data, or n would be 0 and the division would
  // fail; the loops in align() and wide() keep to that.
  int sim(size_t s, size_t d) const {
    const size_t n = std::min({size_t(15), s_.size() - s, d_.size() - d});
    int eq = 0;
    for (size_t i = 0; i < n; ++i) eq += s_[s + i] == d_[d + i];
    return int(size_t(eq) * 100 / n);
  }

  Result align(size_t s, size_t d) const {
    const int u = sim(s, d);
    // The unshifted test must be above the threshold, while the best shifted result below may
    // equal it. Shift 0 is tried again in the loop, so an exact match is still accepted there when
    // the threshold is 100 or 101, provided the window is not 0.
    if (u > thr_) return {true, u, 0, 0};
    Result best{false, 0, 0, 0};
    // A negative window would become a huge count once converted to size_t, so it is raised to 0
    // first.
    for (size_t i = 0; i < size_t(std::max(p_.window, 0)); ++i) {
      if (i < s_.size() - s) {
        const int v = sim(s + i, d);
        if (v == 100) return {true, 100, i, 0};
        // The strict comparison makes the smallest shift win a tie, and the source side win over
        // the destination at the same shift. The order of these tests decides the patch bytes, so
        // it must stay as it is.
        if (v > best.sim) best = {false, v, i, 0};
      }
      if (i < d_.size() - d) {
        const int v = sim(s, d + i);
        if (v == 100) return {true, 100, 0, i};
        if (v > best.sim) best = {false, v, 0, i};
      }
    }
    best.aligned = best.sim >= thr_;
    return best;
  }

  void wide(size_t s, size_t d, int& kind, size_t& steps) {
    const int normal = thr_;
    // align() reads thr_, so the wide search swaps in its own limit and puts the normal one back
    // at each exit. With 68, a full block needs 11 equal bytes of 15 (73), as 10 give 66.
    thr_ = 68;
    bool have = false, fromSource = false, taken = false;
    size_t ck = 0;
    Result cr{};
    kind = 0;
    const size_t srem = s_.size() - s, drem = d_.size() - d;
    if (drem > 15) {
      // The probes move in whole blocks, up to 29 * 15 = 435 bytes ahead. An exact match ends the
      // search at once, even when an earlier step already left a weaker candidate.
      for (size_t k = 1; k < 30 && 15 * k < drem; ++k) {
        const Result r = align(s, d + 15 * k);
        if (!r.aligned) continue;
        if (r.sim == 100) {
          kind = 1, steps = k, thr_ = normal;
          return;
        }
        if (!have) have = true, fromSource = false, ck = k, cr = r;
      }
    }
    if (srem > 15) {
      for (size_t k = 1; k < 30 && 15 * k < srem; ++k) {
        const Result r = align(s + 15 * k, d);
        if (!r.aligned) continue;
        if (r.sim == 100) {
          kind = 2, steps = k, thr_ = normal;
          return;
        }
        // A source candidate replaces the destination's if it is both more similar and nearer, and
        // this happens once. With a destination candidate at step 4 and 80, a source one at step 3
        // and 86 wins, but one at step 5 and 93 does not.
        if (!taken && (!have || (r.sim > cr.sim && k < ck))) {
          have = taken = fromSource = true, ck = k, cr = r;
        }
      }
    }
    thr_ = normal;
    // A candidate that passed 68 can still be below the caller's threshold, for example 73 against
    // 90; then kind stays 0.
    if (!have || cr.sim < normal) return;
    const long step = long(15 * ck), a = long(cr.sshift), b = long(cr.dshift);
    steps = ck;
    // The sign of the net movement counts. A source step of 15 with a destination shift of 20
    // gives 15 - 20 = -5, so nothing is skipped and kind is 3.
    kind = (fromSource ? step + a - b : step + b - a) > 0 ? (fromSource ? 2 : 1) : 3;
  }

  void op(ZrpOp o, uint64_t n) {
    BYTE b[5];
    const size_t k = ZrpEncodeOp(o, uint32_t(n), b);
    out_.insert(out_.end(), b, b + k);
  }
  void flush() {
    if (run_) op(kZrpCopy, run_);
    run_ = 0;
  }
  void insert(size_t d, size_t n) {
    flush();
    op(kZrpInsert, n);
    out_.insert(out_.end(), d_.begin() + long(d), d_.begin() + long(d + n));
  }
  void skip(size_t n) {
    flush();
    op(kZrpSkip, n);
  }
  // Differences are stored as destination minus source modulo 256, so 0x61 to 0x60 is ff. Bit i of
  // the mask stands for byte i, high byte first: differences at bytes 0 and 14 give 40 01 and two
  // deltas. A block without differences still writes a zero mask.
  void modify(size_t s, size_t d, size_t len) {
    for (size_t off = 0; off < len; off += 15) {
      const size_t w = std::min(size_t(15), len - off);
      unsigned mask = 0;
      Bytes deltas;
      size_t last = 0;
      for (size_t i = 0; i < w; ++i) {
        if (s_[s + off + i] != d_[d + off + i]) {
          mask |= 1u << i;
          deltas.push_back(BYTE(d_[d + off + i] - s_[s + off + i]));
          last = i;
        }
      }
      // A single difference has a shorter form, whose position counts from 1.
      if (deltas.size() == 1) {
        op(kZrpReplaceOne, last + 1);
        out_.push_back(deltas[0]);
      } else {
        out_.push_back(BYTE(mask >> 8));
        out_.push_back(BYTE(mask));
        out_.insert(out_.end(), deltas.begin(), deltas.end());
      }
    }
  }

  // The inputs are held by reference and must outlive the encoder.
  const Bytes& s_;
  const Bytes& d_;
  ZrpParams p_;
  int thr_;
  uint64_t run_ = 0;
  Bytes out_;
};

// Text-like data with much repetition: the search meets many near misses.
Bytes logLines(size_t lines, uint32_t seed) {
  const Bytes noise = RandomBytes(lines * 2, seed);
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += "12:" + std::to_string(10 + i % 50) + " port" + std::to_string(noise[2 * i] % 4) +
            (noise[2 * i + 1] & 1 ? " connect ok\n" : " retry after timeout\n");
  }
  return Bytes(text.begin(), text.end());
}

}  // namespace

TEST(ZrpReference, FastSearchWritesWhatThePlainSearchWrites) {
  std::vector<std::pair<std::string, std::pair<Bytes, Bytes>>> pairs;
  const Bytes base = RandomBytes(6000, 21);
  Bytes edited = base;
  // Each turn inserts 1 to 97 bytes and removes up to 52 further on. At 200 that is 7 bytes in and
  // 41 out.
  for (size_t at = 200; at + 200 < edited.size(); at += 700) {
    const Bytes extra = RandomBytes(at % 97 + 1, uint32_t(at));
    edited.insert(edited.begin() + long(at), extra.begin(), extra.end());
    edited.erase(edited.begin() + long(at + 300), edited.begin() + long(at + 300 + at % 53));
  }
  pairs.push_back({"random, edited", {base, edited}});
  pairs.push_back({"unrelated", {RandomBytes(3000, 22), RandomBytes(3100, 23)}});
  const Bytes log = logLines(400, 24);
  Bytes log2(log.begin() + 500, log.end());
  const Bytes more = logLines(60, 25);
  log2.insert(log2.end(), more.begin(), more.end());
  log2.insert(log2.begin() + 3000, more.begin(), more.begin() + 333);
  pairs.push_back({"log", {log, log2}});
  Bytes sparse(5000, 0);
  for (size_t i = 0; i < sparse.size(); i += 37) sparse[i] = BYTE(i);
  Bytes sparse2 = sparse;
  for (size_t i = 3; i < sparse2.size(); i += 11) sparse2[i] = 1;
  pairs.push_back({"sparse", {sparse, sparse2}});

  const ZrpParams settings[] = {{},
                                {false, 47, 65},
                                {true, 0, 65},
                                {true, 64, 65},
                                {true, 65, 50},
                                {true, 100, 65},
                                {true, 47, 0},
                                {true, 47, 100},
                                {true, 47, 101},
                                {true, 5, 90}};
  for (bool baseline : {false, true}) {
    ZrpUseBaselineInstructions(baseline);
    for (const auto& [name, pair] : pairs) {
      for (const ZrpParams& p : settings) {
        SCOPED_TRACE(name + " window " + std::to_string(p.window) + " threshold " +
                     std::to_string(p.threshold) + (p.wideSearch ? "" : " B") +
                     (baseline ? " baseline" : ""));
        // The second way swaps the pair, so that what had to be inserted now has to be skipped.
        for (int way = 0; way < 2; ++way) {
          const Bytes& a = way ? pair.second : pair.first;
          const Bytes& b = way ? pair.first : pair.second;
          const Bytes expected = PlainEncoder(a, b, p).run();
          ASSERT_EQ(EncodePatch(a, b, p), expected);
        }
      }
    }
  }
  ZrpUseBaselineInstructions(false);
}
