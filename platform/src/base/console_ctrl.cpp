// Console control requests: SIGINT, SIGTERM and SIGHUP (the terminal went
// away, as when a console closes) reach the tool's routine.
#include <csignal>

#include "win.h"

namespace {

volatile PHANDLER_ROUTINE ctrlRoutine = nullptr;

void onSignal(int signalNumber) {
  PHANDLER_ROUTINE routine = ctrlRoutine;
  if (routine) routine(signalNumber == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT);
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (add && routine) {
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
