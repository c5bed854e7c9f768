// A Japanese text corpus for the benchmark, generated from the JIS X 0208
// table: lines of kanji (both levels), punctuation, hiragana and katakana,
// mixed with ASCII words and half-width kana.
#pragma once

#include <cstddef>
#include <string>

namespace codeconv_bench {

// At least `bytes` bytes of Shift-JIS text, the same for a given seed.
// Without half-width kana (for JIS, which cannot carry them to every peer)
// full-width katakana stand in their place.
std::string makeShiftJisCorpus(size_t bytes, bool halfWidthKana, unsigned seed);

}  // namespace codeconv_bench
