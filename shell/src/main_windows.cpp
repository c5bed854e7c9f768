/*
 * Holds the shell's shared window state; endProgram does nothing while programEnd is null.
 */
#include "shell/main_windows.h"

int topLevelWindowCount = 0;
int shellLevel = 2;
ProgramEnd programEnd = nullptr;

void endProgram() {
  if (programEnd != nullptr) programEnd();
}
