// WinExec, CreateProcess and the process handle: a pidfd, readable once the
// process has ended, is what the waits poll.
#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "handles.h"
#include "programs_internal.h"
#include "win.h"
#include "win/process.h"
#include "win/programs.h"

namespace qor::platform {
namespace {

// Converts after splitting, so the words handed on to the system are UTF-8 while the Windows-style
// callers pass CP932.
std::vector<std::string> systemWords(const std::vector<std::string>& words) {
  std::vector<std::string> result;
  for (const std::string& word : words) result.push_back(Cp932ToUtf8(word));
  return result;
}

// Owns the child's pid and its pidfd. A child can be reaped only once, and its pid may then be
// reused, so the status is kept in code_ and reaped_ stops further waitpid calls.
class ProcessObject : public KernelObject {
 public:
  ProcessObject(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ProcessObject() override {
    if (!reaped_) {
      // A result of 0 means the child still runs. Closing the handle must not block, so a detached
      // thread waits for the end and no zombie remains; it captures a copy of the pid because this
      // object is going away.
      const pid_t pid = pid_;
      if (waitpid(pid, nullptr, WNOHANG) == 0)
        std::thread([pid] {
          while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
          }
        }).detach();
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  int waitDescriptor() const override { return pidfd_; }

  DWORD exitCode() {
    std::lock_guard lock(mutex_);
    if (!reaped_) {
      int status = 0;
      // WNOHANG makes this a query: 0 means still running, and nothing is cached, so a later call
      // asks again.
      pid_t done = waitpid(pid_, &status, WNOHANG);
      while (done < 0 && errno == EINTR) done = waitpid(pid_, &status, WNOHANG);
      if (done == 0) return STILL_ACTIVE;
      reaped_ = true;
      if (done < 0) {
        code_ = static_cast<DWORD>(-1);
      } else {
        // A normal end gives the program's own code; death by a signal gives 128 plus its number,
        // so SIGKILL (9) reads as 137.
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return code_;
  }

 private:
  pid_t pid_;
  int pidfd_;
  std::mutex mutex_;
  bool reaped_ = false;
  DWORD code_ = STILL_ACTIVE;
};

// The thread handle of a new process: nothing to wait on.
class MainThreadObject : public KernelObject {};

}  // namespace
}  // namespace qor::platform

using qor::platform::ProcessObject;

// WinExec callers take a result above 31 as success. A null or blank command line gives 0, any
// failed start gives 2.
UINT WinExec(LPCSTR commandLine, UINT) {
  if (commandLine == nullptr) return 0;
  const std::vector<std::string> words = QorSplitCommandLine(commandLine);
  if (words.empty()) return 0;
  return QorStartProgram(qor::platform::systemWords(words), 0) ? 33 : 2;
}

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                   LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment, LPCSTR currentDirectory,
                   LPSTARTUPINFO, LPPROCESS_INFORMATION information) {
  if (information == nullptr || environment != nullptr ||
      (applicationName == nullptr && commandLine == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> words =
      QorSplitCommandLine(commandLine != nullptr ? commandLine : applicationName);
  if (applicationName != nullptr) {
    if (words.empty()) words.push_back(applicationName);
    // The application name decides what is started and also becomes argument 0: "/bin/ls" with the
    // command line "x -l" runs /bin/ls with -l.
    words[0] = applicationName;
  }
  if (words.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string folder = currentDirectory != nullptr ? PathToSystem(currentDirectory) : "";
  const pid_t pid = qor::platform::spawnProgram(qor::platform::systemWords(words), 0, folder);
  if (pid < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The child has not been waited for yet, so the pid still names it even if it has already ended.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a pidfd the handle could not be waited on, so the child is killed and reaped: a call
    // that reports failure leaves no program running.
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FALSE;
  }
  information->hProcess = qor::platform::insertObject(std::make_shared<ProcessObject>(pid, pidfd));
  information->hThread =
      qor::platform::insertObject(std::make_shared<qor::platform::MainThreadObject>());
  information->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the main thread's id equals the process id.
  information->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = qor::platform::findObjectAs<ProcessObject>(process);
  if (!object || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->exitCode();
  return TRUE;
}

void GetStartupInfo(LPSTARTUPINFO info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
  info->wShowWindow = SW_SHOWNORMAL;
}
