// The running instance's display, asked by a later start (the request
// beside those of win/instance.h; included directly, kept out of win.h).
#pragma once

#include "win/types.h"

// The request: its answer is a check value of the display the running
// instance shows its windows on, given by the listener itself.
#define INSTANCE_DISPLAY 4

// Asks the running instance whether it shows its windows on this
// process's display (the X display, by its number, and the Wayland
// display of the environment): TRUE with *same set when one answered.
BOOL QorInstanceOnThisDisplay(BOOL* same);
