// The shell reaching up into the terminal: forbidden.
#include "shell/lower.h"
#include "terminal/panes.h"
