#include "zrp_tool.h"

#include <new>

#include "zrp_files.h"

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0x16;
// Numbers of the M and S options saturate here.
constexpr int kMaxOptionNumber = 1000000;

int usage(ZrpConsole& console) {
  console.err("Usage: zrp zrp-filename\n");
  console.err("       zrp source-filename destination-filename [zrp-filename]\n");
  console.err("Option:\n");
  console.err("V|v\tview .zrp file\n");
  return kZrpUsage;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// '-' always starts an option.  '/' does only when a letter and digits
// follow and nothing else ("/V", "/m70"), since on this system a path such
// as "/tmp/a.bin" starts with '/' too.
bool isOption(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || arg.size() < 2 || !isLetter(arg[1])) return false;
  for (size_t i = 2; i < arg.size(); ++i) {
    if (!isDigit(arg[i])) return false;
  }
  return true;
}

// The decimal number written right after the option letter; none gives 0.
int optionNumber(const std::string& arg) {
  int v = 0;
  for (size_t i = 2; i < arg.size() && isDigit(arg[i]); ++i) {
    v = v * 10 + (arg[i] - '0');
    if (v > kMaxOptionNumber) v = kMaxOptionNumber;
  }
  return v;
}

}  // namespace

namespace {

int runCommand(const std::vector<std::string>& args, ZrpConsole& console) {
  console.err(ZrpFormat("Zarp version %d.%02x\n\n", kVersionMajor, kVersionMinor));
  ZrpParams params;
  bool view = false;
  size_t i = 0;
  for (; i < args.size() && isOption(args[i]); ++i) {
    const char letter = args[i].size() > 1 ? args[i][1] : '\0';
    switch (letter) {
      case 'B':
      case 'b':
        params.wideSearch = false;
        break;
      case 'M':
      case 'm':
        params.threshold = optionNumber(args[i]);
        break;
      case 'S':
      case 's':
        params.window = optionNumber(args[i]);
        break;
      case 'V':
      case 'v':
        view = true;
        break;
      default:
        return usage(console);
    }
  }
  const std::vector<std::string> files(args.begin() + long(i), args.end());
  if (files.empty() || files.size() > 3) return usage(console);
  if (view) return ZrpList(files[0], console);
  if (files.size() == 1) return ZrpApply(files[0], console);
  const std::string zrpName =
      files.size() == 3 ? files[2] : ZrpWithExtension(ZrpBaseName(files[1]), ".zrp");
  return ZrpCreateEntry(files[0], files[1], zrpName, params, console);
}

}  // namespace

int ZrpMain(const std::vector<std::string>& args, ZrpConsole& console) {
  // Memory for a header or the entry list ran out: every file is closed
  // (and a started entry cut off again) on the way out.
  try {
    return runCommand(args, console);
  } catch (const std::bad_alloc&) {
    return kZrpNoHeaderMemory;
  }
}
