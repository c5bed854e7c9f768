// Other programs started from an argument list (posix_spawn, no shell).
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "win.h"
#include "win/programs.h"
#include "programs_internal.h"

// Turns a command line or a word list into a running program. QorSplitCommandLine cuts a line into
// words; spawnProgram finds the first word through QorFindProgram and starts it with this
// process's environment. Whoever receives the pid has to reap the child: QorStartProgram leaves
// that to a detached thread, while QorRunProgram blocks and returns the exit code.
extern char** environ;

namespace {

constexpr char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program killed by a signal gives -1, the same as one that could not be started or waited
  // for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

namespace qor::platform {

pid_t spawnProgram(const std::vector<std::string>& words, DWORD flags, const std::string& folder) {
  if (words.empty()) return -1;
  const std::string program = QorFindProgram(words[0]);
  if (program.empty()) return -1;
  // argv needs writable strings, so it points into these copies, which must not change or move
  // before posix_spawn returns.
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The child reads end of file on its standard input instead of sharing this process's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (flags & QOR_PROGRAM_QUIET) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Closes everything above standard error, so the child does not inherit this process's open
  // files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number directly; only 0 means that pid was set.
  return result == 0 ? pid : -1;
}

}  // namespace qor::platform

std::string QorFindProgram(std::string_view name) {
  if (name.empty()) return {};
  const std::string wanted(name);
  if (wanted.find('/') != std::string::npos)
    return isExecutableFile(wanted) ? wanted : std::string();
  const char* path = getenv("PATH");
  const std::string folders = path != nullptr && path[0] != '\0' ? path : kDefaultPath;
  size_t start = 0;
  // The limit is inclusive because an empty last entry starts at size(); the next start is then
  // size() + 1, which ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative entries are skipped, so the current folder is not searched by way of
    // PATH.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + wanted;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

BOOL QorStartProgram(const std::vector<std::string>& words, DWORD flags) {
  const pid_t pid = qor::platform::spawnProgram(words, flags, {});
  if (pid < 0) return FALSE;
  std::thread([pid] { waitFor(pid); }).detach();
  return TRUE;
}

int QorRunProgram(const std::vector<std::string>& words, DWORD flags) {
  const pid_t pid = qor::platform::spawnProgram(words, flags, {});
  return pid < 0 ? -1 : waitFor(pid);
}

std::vector<std::string> QorSplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    // Quotes start a word even with nothing between them, so "" gives an empty argument.
    std::string word;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t count = 0;
        while (i < line.size() && line[i] == '\\') ++count, ++i;
        if (i < line.size() && line[i] == '"') {
          // Backslashes are special only before a quote, where each pair gives one. Two and a
          // quote give one backslash and the quote still opens or closes; three give one backslash
          // and a literal quote.
          word.append(count / 2, '\\');
          if (count % 2 == 1) {
            word += '"';
            ++i;
          }
        } else {
          // Elsewhere they stand for themselves, so C:\dir is unchanged.
          word.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside quotes is a literal one and the quoting goes on: "a""b" gives
        // a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += c;
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}
