// The communication core named in QOR.INI, loaded from the install folder
// and bound export by export.  A core without one of the exports is not
// taken: every bound function may then be called without a check.
#pragma once

#include "core.h"
#include "win.h"

// One pointer per export the program binds (QOR_CORE_EXPORTS in core.h),
// named and typed as the export.
struct CoreFunctions {
#define QOR_CORE_MEMBER(result, name, parameters) result(*name) parameters = nullptr;
  QOR_CORE_EXPORTS(QOR_CORE_MEMBER)
#undef QOR_CORE_MEMBER
};
extern CoreFunctions core;

inline constexpr int kCoreDriverNameBytes = 32;
extern char coreDriverName[kCoreDriverNameBytes];
// The core's module, 0 while none is loaded.
extern HINSTANCE coreInstance;

// Reads [Driver] COMM of QOR.INI in the home directory (default
// "QORCORE32.DLL"); only the file-name part of the value counts.
void readDriverName();
// Loads and binds the core; 0 after an error box.
int bindCoreDriver();
// The core's InitTimer (which also makes its port table); 0 when it failed.
int startCoreTimer();
// EndTimer when the timer was started, then frees the core (nothing when none is loaded).
void unloadCoreDriver();
