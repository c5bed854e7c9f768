// The patch tool zrp: creating an entry of a difference file, listing a
// difference file, applying one.
#pragma once

#include <string>
#include <vector>

#include "zrp_console.h"
#include "zrp_encoder.h"

// Appends one entry turning `source` into `dest` to the difference file
// `zrpName`; returns the exit code.
int ZrpCreateEntry(const std::string& source, const std::string& dest, const std::string& zrpName,
                   const ZrpParams& params, ZrpConsole& console);

// Lists the entries of `zrpName` on the output stream.
int ZrpList(const std::string& zrpName, ZrpConsole& console);

// Applies every entry of `zrpName` to the files of the current folder.
int ZrpApply(const std::string& zrpName, ZrpConsole& console);

// The whole program: `args` are the command-line arguments after the
// program name, in CP932; returns the exit code.
int ZrpMain(const std::vector<std::string>& args, ZrpConsole& console);

// Writes "NN%\r" for the progress figure.
void ZrpShowPercent(ZrpConsole& console, unsigned percent);
