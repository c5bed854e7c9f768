// Waiting on a byte stream over an inherited descriptor (QorStreamRead and
// QorStreamWrite in kernel.h) without reading from it.
#pragma once

#include "win/types.h"

// Waits at most timeoutMs for something to read: 1 when a read would not
// wait (bytes are there, or the stream has ended), 0 on time-out.
int QorStreamWait(int descriptor, DWORD timeoutMs);
