// Running qorxfer against real peers (lrzsz) through socat in a scratch
// folder, for the interoperation tests.
#pragma once

#include <filesystem>
#include <string>

namespace qorxfer::test {

// True when every named program is on the PATH.
bool havePrograms(std::initializer_list<const char*> names);

struct RunResult {
  int status = -1;         // exit status of the command (socat; 124 or 137: timed out)
  std::string stderrText;  // what both sides wrote to standard error
  int ours = -1;           // exit status of the qorxfer started by ours(), -1 when none
};

// A qorxfer command line that reports its own exit status on standard
// error (socat's status does not tell which side failed).
std::string ours(const std::string& arguments);

// Runs a shell command in the folder with a time limit; its standard error
// is collected.
RunResult runIn(const std::filesystem::path& folder, const std::string& command, int seconds = 60);

// The two ends of a socat link between two shell commands: "socket" (a socket
// pair, socat's default), "pty" (each side on a raw pseudo-terminal),
// "left-pty" or "right-pty" (that side alone on one, the other on a socket).
// After one side has ended, socat waits up to linger seconds for the other
// and then ends it.
std::string link(const std::string& kind, const std::string& left, const std::string& right,
                 int linger = 30);

// The qorxfer program of this build, quoted for a shell.
std::string qorxfer();

// A fresh folder under the system's temporary folder, removed with the
// object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file; reads a whole file.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// n pseudo-random bytes (fixed seed), and every byte value in turn.
std::string randomBytes(size_t n, unsigned seed = 1);
std::string everyByte(size_t repeats);

}  // namespace qorxfer::test
