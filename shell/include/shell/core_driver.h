// The communication core as the program bound it, export by export (the
// program's start-up loads it).  A core without one of the exports is not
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
