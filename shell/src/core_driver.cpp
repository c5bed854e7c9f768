// The bound core: its functions, its name and its module.
#include "shell/core_driver.h"

CoreFunctions core;
char coreDriverName[kCoreDriverNameBytes] = "";
HINSTANCE coreInstance = nullptr;
