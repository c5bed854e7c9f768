// Converts 8 MiB of mixed CP932 text (ASCII, kana, kanji) to UTF-8 and
// back, with the platform's converter and with iconv(3), and prints MB/s.
//   cp932_bench [megabytes]
#include <iconv.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win.h"

namespace {

// Whole lines are appended, so the text may exceed `bytes` by part of a line; callers measure with
// text.size().
std::string corpus(size_t bytes) {
  // "ログイン: user 漢字テキスト ｶﾅ\r\n" in CP932
  const std::string line =
      "\x83\x8D\x83\x4F\x83\x43\x83\x93: user \x8A\xBF\x8E\x9A\x83\x65\x83\x4C\x83\x58\x83\x67 "
      "\xB6\xC5\r\n";
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

// Returns an empty string when iconv does not know the pair of codes, which main then reports as a
// differing output.
std::string viaIconv(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Twice the input is enough for this corpus although a half-width kana grows from one byte to
  // three: a line of 32 bytes becomes 46 in UTF-8.
  std::string out(input.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // iconv lowers `outLeft` by what it wrote, so the difference is the length of the output.
  out.resize(out.size() - outLeft);
  return out;
}

template <class F>
double megabytesPerSecond(size_t bytes, F&& work) {
  // <chrono> cannot be compiled with the CP932 execution character set.
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  work();
  clock_gettime(CLOCK_MONOTONIC, &end);
  // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s is 1 - 0.8 = 0.2.
  double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  return static_cast<double>(bytes) / 1e6 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  std::string text = corpus(megabytes << 20);
  std::string utf8, back, iconvUtf8, iconvBack;
  double ours = megabytesPerSecond(text.size(), [&] { utf8 = Cp932ToUtf8(text); });
  // Both converters turn back the same `utf8`, so the two speeds rest on the same input bytes.
  double oursBack = megabytesPerSecond(utf8.size(), [&] { back = Utf8ToCp932(utf8); });
  double theirs =
      megabytesPerSecond(text.size(), [&] { iconvUtf8 = viaIconv("UTF-8", "CP932", text); });
  double theirsBack =
      megabytesPerSecond(utf8.size(), [&] { iconvBack = viaIconv("CP932", "UTF-8", utf8); });
  std::printf("CP932->UTF-8  platform %8.1f MB/s   iconv %8.1f MB/s   same output: %s\n", ours,
              theirs, utf8 == iconvUtf8 ? "yes" : "NO");
  std::printf("UTF-8->CP932  platform %8.1f MB/s   iconv %8.1f MB/s   same output: %s\n", oursBack,
              theirsBack, back == iconvBack && back == text ? "yes" : "NO");
  // The exit status leaves out iconv's way back, which only the printed line judges.
  return utf8 == iconvUtf8 && back == text ? 0 : 1;
}
