// Dialling through a telephony service: none is available on this system,
// so TAPIDial fails and a port is never lent to a call.
#include "core_internal.h"

namespace qor::core {

void tapiLoad() {}
void tapiUnload() {}

}  // namespace qor::core

using namespace qor::core;

BOOL TAPIDial(PortRecord*, HWND, LPCSTR) { return FALSE; }

// Without a call, ending one is what ResetSerial does.
BOOL ResetTerminal(PortRecord* port, int) {
  if (checkedPort(port)) ResetSerial(port);
  return TRUE;
}

void lineCallbackFunc(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
