// Thread identities shared by the thread and queue code.
#pragma once

#include "win.h"

namespace qor::platform {

// Gives the calling thread the id `id` (set once, before it runs code that
// asks for it).  Threads not made by CreateThread get one on first use.
void adoptThreadId(DWORD id);
// A fresh id, never handed out before.
DWORD newThreadId();

}  // namespace qor::platform
