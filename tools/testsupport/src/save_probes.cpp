// The rewrite counter (inotify on the file's folder) and the save killed
// at a write (write() and fwrite() interposed in the test program: they
// forward every call except, in a child armed by saveKilledAtWrite, the
// chosen one).
#include "testsupport/save_probes.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The system's write itself: no lookup on the way, so a signal handler's
// write (a self-pipe's byte) stays safe in a program that has this file.
ssize_t realWrite(int fd, const void* data, size_t size) {
  return static_cast<ssize_t>(syscall(SYS_write, fd, data, size));
}

// Set only in the child of saveKilledAtWrite.
struct Armed {
  bool on = false;
  char fragment[256] = "";
  int left = 0;       // writes into matching files until the stop
  int notifyFd = -1;  // a byte on it says the child is stopped
};
Armed armed;

bool writesIntoMatchingFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* slash = std::strrchr(target, '/');
  return std::strstr(slash != nullptr ? slash + 1 : target, armed.fragment) != nullptr;
}

// Stops the armed child at its chosen write into a matching file.
void stopAtChosenWrite(int fd) {
  if (!armed.on || fd == armed.notifyFd || !writesIntoMatchingFile(fd) || --armed.left != 0) return;
  const char stopped = 'S';
  realWrite(armed.notifyFd, &stopped, 1);
  for (;;) pause();  // until the SIGKILL
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  stopAtChosenWrite(fd);
  return realWrite(fd, data, size);
}

// Streams write through the C library's own write, out of the reach of the
// definition above: their writes are stopped here.
extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  using FwriteFunction = size_t (*)(const void*, size_t, size_t, FILE*);
  static FwriteFunction real = reinterpret_cast<FwriteFunction>(dlsym(RTLD_NEXT, "fwrite"));
  if (size * count != 0) stopAtChosenWrite(fileno(stream));
  return real(data, size, count, stream);
}

namespace qor::testing {

RewriteCounter::RewriteCounter(const std::string& folder, const std::string& name)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(name) {
  if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
}

RewriteCounter::~RewriteCounter() {
  if (fd_ >= 0) close(fd_);
}

int RewriteCounter::take() {
  int count = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + event->len;
      if (event->len == 0 || name_ != event->name) continue;
      // A temporary file closed after its rename is that rename's rewrite.
      const bool moved = (event->mask & IN_MOVED_TO) != 0;
      if (moved || !movedLast_) ++count;
      movedLast_ = moved;
    }
  }
  return count;
}

SaveEnd saveKilledAtWrite(const std::string& fragment, int nth, const std::function<void()>& save) {
  int pipeFds[2];
  if (fragment.size() >= sizeof armed.fragment || nth < 1 || pipe2(pipeFds, O_CLOEXEC) != 0)
    return SaveEnd::kFailed;
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return SaveEnd::kFailed;
  }
  if (child == 0) {
    close(pipeFds[0]);
    std::strcpy(armed.fragment, fragment.c_str());
    armed.left = nth;
    armed.notifyFd = pipeFds[1];
    armed.on = true;
    save();
    _exit(0);
  }
  close(pipeFds[1]);
  char stopped = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &stopped, 1)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  if (n == 1) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == 1)
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? SaveEnd::kKilled : SaveEnd::kFailed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SaveEnd::kFinished : SaveEnd::kFailed;
}

}  // namespace qor::testing
