// The terminal on the shell: allowed.
#include "lower.h"
#include "terminal/panes.h"
