// Network slots without a telnet client: every network call answers "not
// available" (the failure value of each call).  The telnet client replaces
// this file.
#include <cstring>

#include "core_internal.h"
#include "network.h"

namespace qor::core {

void networkLoad() {}
void networkUnload() {}
void networkEnd() {}

PortRecord* networkOpen(PortRecord*) { return nullptr; }

BOOL networkClose(PortRecord* port) {
  port->open = 0;
  return FALSE;
}

int networkReceive(PortRecord*, BYTE*, int) { return 0; }
int networkSend(PortRecord*, const BYTE*, int) { return 0; }
BOOL networkSendBreak(PortRecord*) { return FALSE; }
int networkHangUp(PortRecord*) { return 0; }
void networkSignals(PortRecord*) {}

}  // namespace qor::core

using namespace qor::core;

BOOL SetTerminalType(PortRecord* port, LPCSTR, int, int) { return checkedPort(port) ? TRUE : FALSE; }

BOOL CallHost(HWND window, PortRecord*, LPCSTR, LPCSTR) {
  // The failure notice is posted even when the attempt fails at once.
  if (window) PostMessage(window, CORE_CONNECT_RESULT, 0, CORE_CONNECT_FAILED);
  return FALSE;
}

void DoneCallHost(HWND, PortRecord*, BOOL) {}

int GetBinary(PortRecord*) { return 0; }

BOOL SetBinary(PortRecord* port, int) { return checkedPort(port) ? TRUE : FALSE; }
