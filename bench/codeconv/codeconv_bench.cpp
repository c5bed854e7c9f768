// Speed of the code converter beside iconv and nkf on the same input in the
// same run: Shift-JIS -> EUC and JIS -> Shift-JIS over a generated corpus of
// Japanese text.  Prints MiB/s for the library in process, the qorconv tool,
// iconv and nkf, and whether each output equals iconv's.
//
//   codeconv_bench [MiB]      (default 12)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codeconv.h"
#include "corpus.h"

namespace {

namespace fs = std::filesystem;
// Wall-clock seconds (<chrono> does not build with the program's code page).
double now() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Rounds per measurement, of which only the fastest counts. A round of an outside command also
// pays for a shell, a process start and the file reads and writes.
constexpr int kInProcessRounds = 5;
constexpr int kProcessRounds = 3;

double mebibytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& data) {
  std::ofstream file(path, std::ios::binary);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The converter in process, one call per byte as the terminal makes them.
std::string convert(bool decode, DWORD code, const std::string& in) {
  // The state lives for one call only, so a shift or half-read character left by one round cannot
  // leak into the next and change its output.
  CodeConvState state;
  SetDBCSCode(&state, code, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  // Room for two output bytes per input byte, as half-width kana need in EUC (one byte becomes
  // 0x8E and the kana). The loops below write through a raw pointer with no bound check, so a
  // target code that grows the text more needs a larger factor here.
  std::string out(in.size() * 2 + 16, '\0');
  size_t used = 0;
  auto* o = reinterpret_cast<BYTE*>(out.data());
  if (decode) {
    for (unsigned char c : in) {
      // One input byte may yield no output yet (the first half of a double-byte character) or
      // several bytes, so the inner loop drains the converter until it answers zero. `used` moves
      // on only after a byte was handed out.
      if (DecodeChar(c, &state)) {
        while (DecodeCharBack(o + used, &state)) ++used;
      }
    }
  } else {
    for (unsigned char c : in) {
      if (EncodeChar(c, &state)) {
        while (EncodeCharBack(o + used, &state)) ++used;
      }
    }
  }
  out.resize(used);
  return out;
}

// One line of the result table. `ran` is false when the command ended with an error, and its speed
// is then not printed. `sameAsIconv` is set for the in-process row alone; the commands' outputs
// are compared while they are printed.
struct Row {
  std::string tool;
  double mibPerSecond = 0;
  bool sameAsIconv = false;
  bool ran = false;
};

// The least time is the one least disturbed by other work on the machine. `times` must hold at
// least one value, which the positive round counts ensure.
double bestSeconds(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Each round overwrites `*output`, so the last round's result is left for the comparison with
// iconv. Allocating the output buffer is part of the time.
Row timeInProcess(bool decode, DWORD code, const std::string& in, std::string* output) {
  std::vector<double> times;
  for (int i = 0; i < kInProcessRounds; ++i) {
    const double start = now();
    *output = convert(decode, code, in);
    times.push_back(now() - start);
  }
  return {"QORDEC32 in process", mebibytes(in.size()) / bestSeconds(times), false, true};
}

Row timeCommand(const std::string& label, const std::string& command, const fs::path& in,
                const fs::path& out, size_t inBytes) {
  std::vector<double> times;
  for (int i = 0; i < kProcessRounds; ++i) {
    const std::string line =
        command + " <'" + in.string() + "' >'" + out.string() + "' 2>/dev/null";
    // The time spans the shell, the program's start and its reading and writing of the files, so
    // small inputs understate a command's conversion speed.
    const double start = now();
    const int status = std::system(line.c_str());
    times.push_back(now() - start);
    // The first failing round ends the measurement; the row is then shown as failed, whatever the
    // earlier rounds took.
    if (status != 0) return {label, 0, false, false};
  }
  return {label, mebibytes(inBytes) / bestSeconds(times), false, true};
}

// The shell's `command -v` takes a bare name, looked up in PATH, as well as a path with slashes,
// so the same test serves iconv, nkf and the full path of qorconv.
bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

void runDirection(const char* title, bool decode, DWORD code, const std::string& input,
                  const fs::path& folder, const std::string& qorconv, const std::string& qorArgs,
                  const std::string& iconvArgs, const std::string& nkfArgs) {
  const fs::path in = folder / "in";
  writeFile(in, input);
  std::printf("\n%s: %.1f MiB input\n", title, mebibytes(input.size()));
  std::printf("  %-44s %10s  %s\n", "tool", "MiB/s", "output equals iconv's");

  // The in-process result is timed first but printed only after the commands have run, because its
  // last column needs iconv's output.
  std::string ours;
  Row library = timeInProcess(decode, code, input, &ours);
  std::string iconvOut;
  std::vector<std::pair<Row, std::string>> rows;
  // `label` is shown, `command` is run and `program` is what haveProgram looks for. `program` also
  // picks out iconv's output as the reference below, so that entry must keep exactly this name.
  const struct {
    std::string label;
    std::string command;
    std::string program;
  } commands[] = {
      {"iconv " + iconvArgs, "iconv " + iconvArgs, "iconv"},
      {"qorconv " + qorArgs, qorconv + " " + qorArgs, qorconv},
      {"nkf " + nkfArgs, "nkf " + nkfArgs, "nkf"},
  };
  for (const auto& c : commands) {
    if (!haveProgram(c.program)) {
      std::printf("  %-44s %10s  (*** not installed: skipped ***)\n", c.label.c_str(), "-");
      continue;
    }
    const fs::path out = folder / "out";
    Row row = timeCommand(c.label, c.command, in, out, input.size());
    // All commands share one output file, so it has to be read before the next command overwrites
    // it.
    std::string output = readFile(out);
    if (c.program == "iconv") iconvOut = output;
    rows.emplace_back(row, std::move(output));
  }
  // An empty `iconvOut` means there is nothing to compare with: the column then shows "-" rather
  // than "NO".
  library.sameAsIconv = !iconvOut.empty() && ours == iconvOut;
  std::printf("  %-44s %10.1f  %s\n", library.tool.c_str(), library.mibPerSecond,
              iconvOut.empty()      ? "-"
              : library.sameAsIconv ? "yes"
                                    : "NO");
  for (auto& [row, output] : rows) {
    if (!row.ran) {
      std::printf("  %-44s %10s  (failed)\n", row.tool.c_str(), "-");
      continue;
    }
    std::printf("  %-44s %10.1f  %s\n", row.tool.c_str(), row.mibPerSecond,
                iconvOut.empty()     ? "-"
                : output == iconvOut ? "yes"
                                     : "NO");
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 12;
  // Text that is not a number reads as 0 and is raised to 1 MiB.
  if (argc > 1) mib = static_cast<size_t>(std::max(1, std::atoi(argv[1])));
  if (mib < 10) std::fprintf(stderr, "note: the comparison is meant for at least 10 MiB\n");
  // qorconv is looked for in the folder of this program, not in PATH.
  const fs::path binFolder = fs::absolute(fs::path(argv[0])).parent_path();
  const std::string qorconv = (binFolder / "qorconv").string();
  // The process id in the name keeps two runs at the same time out of each other's files.
  const fs::path folder =
      fs::temp_directory_path() / ("codeconv-bench-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);

  // Shifting by 20 turns MiB into bytes: 12 becomes 12,582,912. Half-width kana are included, and
  // nkf's -x below keeps it from widening them, which would make its output differ from iconv's.
  const std::string sjis = codeconv_bench::makeShiftJisCorpus(mib << 20, true, 1);
  runDirection("Shift-JIS -> EUC", false, kCodeEuc, sjis, folder, qorconv, "encode euc",
               "-f SHIFT_JIS -t EUC-JP", "-S -e -x");

  // JIS text (new JIS, without half-width kana), written by the converter.
  const std::string jis =
      convert(false, kCodeNewJis, codeconv_bench::makeShiftJisCorpus(mib << 20, false, 2));
  runDirection("JIS -> Shift-JIS", true, kCodeNewJis, jis, folder, qorconv, "decode newjis",
               "-f ISO-2022-JP -t SHIFT_JIS", "-J -s -x");

  fs::remove_all(folder);
  return 0;
}
