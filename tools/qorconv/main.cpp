// qorconv: converts standard input to standard output through the code
// converter, one byte per call as the terminal does.
//
//   qorconv decode CODE [--cr=MODE] [--lf=MODE]   line bytes -> Shift-JIS
//   qorconv encode CODE [--cr=MODE] [--lf=MODE]   Shift-JIS -> line bytes
//
// CODE: auto, oldjis, newjis, necjis, euc, sjis.  MODE (for the direction
// run): 0 or drop, 1 or cr, 2 or lf, 3 or crlf, 4 or keep (the default).
// Exit status: 0 done, 1 read or write failure, 2 bad arguments.
#include <cstdio>
#include <cstring>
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

// Buffered output to standard output.
class Output {
 public:
  void put(BYTE b) {
    buffer_[used_++] = b;
    if (used_ == sizeof(buffer_)) flush();
  }
  bool flush() {
    if (used_ != 0 && std::fwrite(buffer_, 1, used_, stdout) != used_) failed_ = true;
    used_ = 0;
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  BYTE buffer_[1 << 16];
  size_t used_ = 0;
  bool failed_ = false;
};

int convert(const Options& options, CodeConvState* state) {
  SetDBCSCode(state, options.code, 0, options.crMode, options.lfMode, options.crMode,
              options.lfMode);
  static BYTE input[1 << 16];
  static Output output;
  auto convertByte = options.decode ? DecodeChar : EncodeChar;
  auto handOut = options.decode ? DecodeCharBack : EncodeCharBack;
  size_t got;
  while ((got = std::fread(input, 1, sizeof(input), stdin)) != 0) {
    for (size_t i = 0; i < got; ++i) {
      if (!convertByte(input[i], state)) continue;
      BYTE b;
      while (handOut(&b, state)) output.put(b);
    }
    if (output.failed()) break;
  }
  const bool readFailed = std::ferror(stdin) != 0;
  if (!output.flush() || std::fflush(stdout) != 0 || readFailed) {
    std::fprintf(stderr, "qorconv: %s failed\n", readFailed ? "reading" : "writing");
    return 1;
  }
  return 0;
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
