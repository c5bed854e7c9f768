// The subcommands of qornet: each takes the words after its name and
// returns the exit code (0 done, 2 bad arguments).
#pragma once

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadArguments = 2;

using SubcommandMain = int (*)(int argc, char** argv);

struct Subcommand {
  const char* name;
  const char* usage;  // the words after the name
  SubcommandMain run;
};

// Defined in src/commands.cpp; null-named row last.
extern const Subcommand kSubcommands[];

int runList(int argc, char** argv);
int runCharge(int argc, char** argv);
int runDial(int argc, char** argv);

// The program's settings as QORWin32 starts with them: the registry
// values and the home folder.
void loadProgramSettings();
