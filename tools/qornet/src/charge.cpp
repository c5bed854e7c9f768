#include "commands.h"

int runCharge(int, char**) { return kExitOk; }
