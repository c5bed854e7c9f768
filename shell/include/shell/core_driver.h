// The communication core as the program bound it, export by export (the
// program's start-up loads it).  A core without one of the exports is not
// taken: every bound function may then be called without a check.
#pragma once

#include "core.h"
#include "win.h"

#define QOR_CORE_FUNCTIONS(X)                                                                      \
  X(InitTimer) X(EndTimer) X(TimerProc) X(SetTimerWnd) X(SetTimerProc) X(ResetTimerWnd)            \
  X(ResetTimerProc) X(InitSerial) X(CloseSerial) X(RecvChr) X(RecvBlock) X(SendChr) X(SendBlock)   \
  X(GetSerialEvent) X(GetSerialSignal) X(ResetSerial) X(ResetRecv) X(GetFlow) X(SetFlow)           \
  X(SetSerialStatus) X(EROn) X(EROff) X(RSOn) X(RSOff) X(CDCheck) X(DRCheck) X(BreakOn)           \
  X(BreakOff) X(SendBreak) X(OffSerialLine) X(SetBaudrate) X(GetPortWindow) X(GetRecvSize)        \
  X(GetPortRecvSize) X(CallHost) X(DoneCallHost) X(SetTerminalType) X(ResetTerminal) X(GetBinary) \
  X(SetBinary) X(SetupTelnetServer) X(GetMaxSerialPort) X(LogOnMail) X(SendMail) X(TAPIDial)       \
  X(IsThread)

// One pointer per export, named as the export.
struct CoreFunctions {
#define QOR_CORE_MEMBER(name) decltype(&::name) name = nullptr;
  QOR_CORE_FUNCTIONS(QOR_CORE_MEMBER)
#undef QOR_CORE_MEMBER
};
extern CoreFunctions core;

inline constexpr int kCoreDriverNameBytes = 32;
extern char coreDriverName[kCoreDriverNameBytes];
// The core's module, 0 while none is loaded.
extern HINSTANCE coreInstance;
