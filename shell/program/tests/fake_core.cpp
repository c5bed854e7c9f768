// A core for the start-up tests: every export answers 1 and does nothing,
// InitTimer is missing (QOR_FAKE_NO_TIMER) or fails (QOR_FAKE_BAD_TIMER).
// The timer calls are written to the file QOR_FAKE_CORE_LOG names.
#include <cstdio>
#include <cstdlib>

#include "win.h"

namespace {
// Opens and closes the log for each call, in append mode, so every line is handed over as it is
// made and earlier lines stay. Without the variable, or when the file can't be opened, the call
// goes unrecorded.
void note(const char* call) {
  const char* path = std::getenv("QOR_FAKE_CORE_LOG");
  if (path == nullptr) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", call);
    std::fclose(log);
  }
}
}  // namespace

// Exports made this way differ only in name, and calls to them leave no line in the log.
#define QOR_FAKE(name) \
  QOR_EXPORT int name() { return 1; }

#ifndef QOR_FAKE_NO_TIMER
QOR_EXPORT int InitTimer() {
  // Logged before the answer is chosen, so a failing InitTimer shows in the log too.
  note("InitTimer");
#ifdef QOR_FAKE_BAD_TIMER
  return 0;
#else
  return 1;
#endif
}
#endif
QOR_EXPORT int EndTimer() {
  note("EndTimer");
  return 1;
}
// Written out because its answer is 4, which the macro can't give.
QOR_EXPORT int GetMaxSerialPort() { return 4; }
QOR_FAKE(TimerProc) QOR_FAKE(SetTimerWnd) QOR_FAKE(SetTimerProc) QOR_FAKE(ResetTimerWnd)
QOR_FAKE(ResetTimerProc) QOR_FAKE(InitSerial) QOR_FAKE(CloseSerial) QOR_FAKE(RecvChr) QOR_FAKE(RecvBlock)
QOR_FAKE(SendChr) QOR_FAKE(SendBlock) QOR_FAKE(GetSerialEvent) QOR_FAKE(GetSerialSignal) QOR_FAKE(ResetSerial)
QOR_FAKE(ResetRecv) QOR_FAKE(GetFlow) QOR_FAKE(SetFlow) QOR_FAKE(SetSerialStatus) QOR_FAKE(EROn) QOR_FAKE(EROff)
QOR_FAKE(RSOn) QOR_FAKE(RSOff) QOR_FAKE(CDCheck) QOR_FAKE(DRCheck) QOR_FAKE(BreakOn) QOR_FAKE(BreakOff)
QOR_FAKE(SendBreak) QOR_FAKE(OffSerialLine) QOR_FAKE(SetBaudrate) QOR_FAKE(GetPortWindow) QOR_FAKE(GetRecvSize)
QOR_FAKE(GetPortRecvSize) QOR_FAKE(CallHost) QOR_FAKE(DoneCallHost) QOR_FAKE(SetTerminalType)
QOR_FAKE(ResetTerminal) QOR_FAKE(GetBinary) QOR_FAKE(SetBinary) QOR_FAKE(SetupTelnetServer) QOR_FAKE(LogOnMail)
QOR_FAKE(SendMail) QOR_FAKE(TAPIDial) QOR_FAKE(IsThread)
