#include "commands.h"

int runList(int, char**) { return kExitOk; }
