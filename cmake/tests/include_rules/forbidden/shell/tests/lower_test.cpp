// A shell test taking the terminal window's test fixture: forbidden.
#include "../src/lower.h"
#include "window_fixture.h"
