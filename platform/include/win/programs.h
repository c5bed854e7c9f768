// Other programs started from an argument list, never through a shell, in
// this program's environment, with standard input from /dev/null and none
// of this program's other descriptors.  Included directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

// Standard output and error go to /dev/null too (the program then holds
// nothing of ours at all).
#define QOR_PROGRAM_QUIET 0x1

// The path of a program: a name with a folder as it stands, a bare name in
// the absolute folders of PATH only (a relative entry would be the current
// folder, which other features move); empty when there is none that may
// be run.
std::string QorFindProgram(std::string_view name);

// Starts the program words[0] (found as above) with the words as its
// arguments and leaves it running; it is reaped when it ends.  TRUE when
// it started.
BOOL QorStartProgram(const std::vector<std::string>& words, DWORD flags);

// Runs it and waits for its end: its exit status (0 to 255), or -1 when it
// could not be started or was ended by a signal.
int QorRunProgram(const std::vector<std::string>& words, DWORD flags);

// A command line split into words as the classic runtime does: blanks and
// tabs separate words, double quotes group (a quote is not part of the
// word; "" inside quotes is one quote), 2n backslashes before a quote are
// n backslashes, 2n + 1 are n backslashes and a quote; other backslashes
// are themselves.
std::vector<std::string> QorSplitCommandLine(std::string_view line);
