// Help files shown by the desktop's viewer (xdg-open by default), started
// from an argument list.  The viewer is a separate program: it is not
// waited for (a thread reaps it) and HELP_QUIT leaves it open.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win.h"

extern char** environ;

namespace {

std::mutex& viewerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::vector<std::string>& viewerCommand() {
  static auto* command = new std::vector<std::string>{"xdg-open"};
  return *command;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program with a folder as it stands; a bare name in the absolute
// folders of PATH (a relative entry would be the current folder, which
// other features move).
std::string findProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  const char* path = getenv("PATH");
  std::string folders = path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = folder + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Starts the viewer on the file: no input, none of our descriptors.
bool startViewer(const std::string& file) {
  std::vector<std::string> words;
  {
    std::lock_guard<std::mutex> hold(viewerLock());
    words = viewerCommand();
  }
  if (words.empty()) return false;
  std::string program = findProgram(words[0]);
  if (program.empty()) return false;
  words.push_back(file);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

BOOL WinHelp(HWND, LPCSTR helpFile, UINT command, ULONG_PTR) {
  if (command == HELP_QUIT) return TRUE;
  if (helpFile == nullptr || helpFile[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An absolute path: a relative name could read as an option of the viewer.
  std::string file = PathToSystem(helpFile);
  if (char* absolute = realpath(file.c_str(), nullptr)) {
    file = absolute;
    free(absolute);
  }
  if (!isFile(file)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!startViewer(file)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

void SetHelpViewer(const char* const* command) {
  std::vector<std::string> words;
  if (command == nullptr) {
    words.push_back("xdg-open");
  } else {
    for (const char* const* word = command; *word != nullptr; ++word) words.push_back(*word);
  }
  std::lock_guard<std::mutex> hold(viewerLock());
  viewerCommand() = words;
}
