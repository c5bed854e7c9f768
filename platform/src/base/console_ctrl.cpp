// Console control requests: SIGINT, SIGTERM and SIGHUP (the terminal went
// away, as when a console closes) reach the tool's routine.  As on the
// system the interface comes from, the routine runs on a thread of its
// own: the signal handler only writes the request to a pipe that thread
// reads, so the routine may post messages and set events.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "win.h"

namespace {

std::atomic<PHANDLER_ROUTINE> ctrlRoutine{nullptr};
int requestPipe[2] = {-1, -1};

void onSignal(int signalNumber) {
  const int saved = errno;
  const char request = signalNumber == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
  [[maybe_unused]] ssize_t n = ::write(requestPipe[1], &request, 1);
  errno = saved;
}

void deliverRequests() {
  for (;;) {
    char request = 0;
    const ssize_t n = ::read(requestPipe[0], &request, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (PHANDLER_ROUTINE routine = ctrlRoutine.load()) routine(DWORD(request));
  }
}

bool startDelivery() {
  static const bool started = [] {
    if (pipe2(requestPipe, O_CLOEXEC) != 0) return false;
    // A full pipe drops the request rather than blocking the handler.
    fcntl(requestPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(deliverRequests).detach();
    return true;
  }();
  return started;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (add && routine) {
    if (!startDelivery()) return FALSE;
    ctrlRoutine = routine;
    action.sa_handler = onSignal;
  } else {
    ctrlRoutine = nullptr;
    action.sa_handler = SIG_DFL;
  }
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  return TRUE;
}
