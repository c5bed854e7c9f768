// The program's main windows (terminal windows and the connection
// directory's window): how many are open, and what the program does when
// the last one goes.  The hooks are set
// by the program at start-up; a library or test that does not set them
// gets nothing done.
#pragma once

#include "win.h"

// The number of open main windows; the window that takes it to 0 calls
// endProgram.
extern int topLevelWindowCount;
// 0 on the oldest systems, 1 on the first tray-capable family, 2 on the
// newest; this platform is 2.
extern int shellLevel;

// The shutdown sequence (settings saved, libraries unloaded, quit posted);
// 0 until the program sets it.
typedef void (*ProgramEnd)();
extern ProgramEnd programEnd;

// Runs programEnd when it is set.
void endProgram();
