// Help files shown by the desktop's viewer (xdg-open by default), started
// from an argument list.  The viewer is a separate program: it is not
// waited for (a thread reaps it) and HELP_QUIT leaves it open.
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "win.h"
#include "win/programs.h"

namespace {

std::mutex& viewerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::vector<std::string>& viewerCommand() {
  static auto* command = new std::vector<std::string>{"xdg-open"};
  return *command;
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
  words.push_back(file);
  return QorStartProgram(words, 0) != FALSE;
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
