// qorconv: converts standard input to standard output through the code
// converter, one byte per call as the terminal does.
//
//   qorconv decode CODE [--cr=MODE] [--lf=MODE]   line bytes -> Shift-JIS
//   qorconv encode CODE [--cr=MODE] [--lf=MODE]   Shift-JIS -> line bytes
//
// CODE: auto, oldjis, newjis, necjis, euc, sjis.  MODE (for the direction
// run): 0 or drop, 1 or cr, 2 or lf, 3 or crlf, 4 or keep (the default).
// Exit status: 0 done, 1 read or write failure, 2 bad arguments.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "codeconv.h"

namespace {

constexpr const char kUsage[] =
    "usage: qorconv {decode|encode} {auto|oldjis|newjis|necjis|euc|sjis} [--cr=MODE] [--lf=MODE]"
    "  (MODE: 0|drop 1|cr 2|lf 3|crlf 4|keep)\n";

struct Options {
  bool decode = true;
  DWORD code = kCodeAuto;
  DWORD crMode = kNewlineKeep;
  DWORD lfMode = kNewlineKeep;
};

std::optional<DWORD> parseCode(std::string_view word) {
  constexpr std::string_view names[] = {"auto", "oldjis", "newjis", "necjis", "euc", "sjis"};
  for (DWORD i = 0; i < kCodeCount; ++i) {
    if (word == names[i]) return i;
  }
  return std::nullopt;
}

std::optional<DWORD> parseMode(std::string_view word) {
  constexpr std::string_view names[] = {"drop", "cr", "lf", "crlf", "keep"};
  for (DWORD i = 0; i <= kNewlineKeep; ++i) {
    if (word == names[i] || (word.size() == 1 && word[0] == static_cast<char>('0' + i))) return i;
  }
  return std::nullopt;
}

std::optional<Options> parseArguments(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Options options;
  const std::string_view direction = argv[1];
  if (direction == "decode") {
    options.decode = true;
  } else if (direction == "encode") {
    options.decode = false;
  } else {
    return std::nullopt;
  }
  const auto code = parseCode(argv[2]);
  if (!code) return std::nullopt;
  options.code = *code;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    DWORD* target;
    if (arg.starts_with("--cr=")) {
      target = &options.crMode;
    } else if (arg.starts_with("--lf=")) {
      target = &options.lfMode;
    } else {
      return std::nullopt;
    }
    const auto mode = parseMode(arg.substr(5));
    if (!mode) return std::nullopt;
    *target = *mode;
  }
  return options;
}

constexpr size_t kBlock = 1 << 16;
// Each byte given to the converter hands out at most this many bytes.
constexpr size_t kMostPerByte = kCodeConvBufSize;
// Input is converted in runs this long, each with room for its largest
// output, so the loop over a run's bytes need not test the room.
constexpr size_t kRun = 4096;
constexpr size_t kOutputSize = kBlock * 2;
static_assert(kRun * kMostPerByte <= kOutputSize);

// Converts the bytes from `in` to `end` into `out` and returns the end of the
// output.  Kept out of line so that its few values stay in registers across
// the converter calls.
template <BOOL (*Convert)(BYTE, CodeConvState*), BOOL (*HandOut)(BYTE*, CodeConvState*),
          DWORD CodeConvState::*Waiting>
[[gnu::noinline]] BYTE* convertRun(const BYTE* in, const BYTE* end, BYTE* out,
                                   CodeConvState* state) {
  for (; in != end; ++in) {
    if (Convert(*in, state)) {
      for (DWORD n = state->*Waiting; n != 0 && HandOut(out, state); --n) ++out;
    }
  }
  return out;
}

// Converts standard input to standard output a block at a time; the
// direction's conversion and hand-out calls are fixed at compile time.  The
// record says how many bytes wait after a conversion call that returns 1, so
// the hand-out call is made exactly that many times.
template <BOOL (*Convert)(BYTE, CodeConvState*), BOOL (*HandOut)(BYTE*, CodeConvState*),
          DWORD CodeConvState::*Waiting>
int pump(CodeConvState* state) {
  static BYTE input[kBlock];
  static BYTE output[kOutputSize];
  bool writeFailed = false;
  size_t got;
  while (!writeFailed && (got = std::fread(input, 1, sizeof(input), stdin)) != 0) {
    BYTE* out = output;
    for (const BYTE* in = input; in != input + got && !writeFailed;) {
      if (output + kOutputSize - out < static_cast<ptrdiff_t>(kRun * kMostPerByte)) {
        const size_t used = static_cast<size_t>(out - output);
        writeFailed = std::fwrite(output, 1, used, stdout) != used;
        out = output;
      }
      const size_t left = static_cast<size_t>(input + got - in);
      const BYTE* const runEnd = in + (left < kRun ? left : kRun);
      out = convertRun<Convert, HandOut, Waiting>(in, runEnd, out, state);
      in = runEnd;
    }
    const size_t used = static_cast<size_t>(out - output);
    if (used != 0 && !writeFailed && std::fwrite(output, 1, used, stdout) != used)
      writeFailed = true;
  }
  const bool readFailed = std::ferror(stdin) != 0;
  if (std::fflush(stdout) != 0) writeFailed = true;
  if (readFailed || writeFailed) {
    std::fprintf(stderr, "qorconv: %s failed\n", readFailed ? "reading" : "writing");
    return 1;
  }
  return 0;
}

int convert(const Options& options, CodeConvState* state) {
  SetDBCSCode(state, options.code, 0, options.crMode, options.lfMode, options.crMode,
              options.lfMode);
  return options.decode ? pump<DecodeChar, DecodeCharBack, &CodeConvState::decCount>(state)
                        : pump<EncodeChar, EncodeCharBack, &CodeConvState::encCount>(state);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseArguments(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  CodeConvState* state = AllocEncodeStruc();
  if (state == nullptr) {
    std::fputs("qorconv: out of memory\n", stderr);
    return 1;
  }
  const int status = convert(*options, state);
  HGLOBAL block = GlobalHandle(state);
  GlobalUnlock(block);
  GlobalFree(block);
  return status;
}
