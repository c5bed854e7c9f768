// The session's external programs, macro files and mail, and its string
// box: what the program installs as a terminal window's `programs` and
// `stringBox`.
#pragma once

#include <string>
#include <string_view>

#include "terminal/panes.h"
#include "terminal/services.h"

class TerminalWindow;

// The window's programs (deleted by the window as it goes).
SessionPrograms* makeSessionPrograms(TerminalWindow* window);

// The window's string box (deleted by the window as it goes); its buttons
// are built by rebuild() when the settings show it.
StringBox* makeStringBox(TerminalWindow* window);

// `word` as one word of a command line that the classic splitting
// (QorSplitCommandLine) gives back unchanged, after a blank.
void appendCommandWord(std::string& line, std::string_view word);
