// Network slots: the port calls on a slot above MaxSerialPort go here.
// Each returns what the matching export returns for a network slot.
#pragma once

#include "core.h"

namespace qor::core {

// Library load and unload; the timer's end (cleans up the socket layer).
void networkLoad();
void networkUnload();
void networkEnd();

PortRecord* networkOpen(PortRecord* port);
BOOL networkClose(PortRecord* port);
// length 0: bytes ready (GetRecvSize); otherwise bytes handed out.
int networkReceive(PortRecord* port, BYTE* buffer, int length);
int networkSend(PortRecord* port, const BYTE* buffer, int length);
BOOL networkSendBreak(PortRecord* port);
int networkHangUp(PortRecord* port);
// Refreshes lineFlags (lost-connection checks).
void networkSignals(PortRecord* port);

}  // namespace qor::core
