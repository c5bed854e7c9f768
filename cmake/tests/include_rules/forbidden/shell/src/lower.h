// A header of the shell's own: allowed.
#pragma once
