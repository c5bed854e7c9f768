// Helpers of the interoperation tests.
#include "peer_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace qorxfer::test {

namespace {

// The link's own exit status, written last to the collected standard error.
constexpr char kStatusMark[] = "qor-link-status=";

}  // namespace

bool havePrograms(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return false;
  }
  return true;
}

RunResult runIn(const std::filesystem::path& folder, const std::string& command, int seconds) {
  const std::filesystem::path log = folder / ".stderr";
  // Standard error goes through a pipe, so the log is read once every
  // program that holds it has ended: socat can end before a side it started
  // has written its last line. Those sides end on their own once the link is
  // gone; the reader waits a little longer than the link's limit at most.
  const std::string line = "cd '" + folder.string() + "' && { timeout -k 5 " +
                           std::to_string(seconds) + " " + command + "; echo " + kStatusMark +
                           "$? >&2; } 2>&1 >/dev/null | timeout -k 5 " +
                           std::to_string(seconds + 15) + " cat >'" + log.string() + "'";
  [[maybe_unused]] const int finished = std::system(line.c_str());
  RunResult result;
  result.stderrText = readFile(log);
  const size_t status = result.stderrText.rfind(kStatusMark);
  if (status != std::string::npos) {
    result.status = std::atoi(result.stderrText.c_str() + status + std::strlen(kStatusMark));
    const size_t end = result.stderrText.find('\n', status);
    result.stderrText.erase(status,
                            end == std::string::npos ? std::string::npos : end - status + 1);
  }
  const size_t mark = result.stderrText.rfind("qorxfer-status=");
  if (mark != std::string::npos) result.ours = std::atoi(result.stderrText.c_str() + mark + 15);
  std::filesystem::remove(log);
  return result;
}

std::string link(const std::string& kind, const std::string& left, const std::string& right,
                 int linger) {
  const std::string pty = ",pty,raw,echo=0";
  const std::string leftOptions = kind == "pty" || kind == "left-pty" ? pty : "";
  const std::string rightOptions = kind == "pty" || kind == "right-pty" ? pty : "";
  // socat waits for the second side to end after the first has.
  return "socat -t " + std::to_string(linger) + " SYSTEM:\"" + left + "\"" + leftOptions +
         " SYSTEM:\"" + right + "\"" + rightOptions;
}

std::string qorxfer() { return std::string(QOR_BIN_DIR) + "/qorxfer"; }

std::string ours(const std::string& arguments) {
  return qorxfer() + " " + arguments + "; echo qorxfer-status=\\$? >&2";
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qorxfer-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string everyByte(size_t repeats) {
  std::string bytes;
  for (size_t r = 0; r < repeats; ++r) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

}  // namespace qorxfer::test
