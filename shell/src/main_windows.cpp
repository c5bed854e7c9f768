#include "shell/main_windows.h"

int topLevelWindowCount = 0;
int shellLevel = 2;
ProgramEnd programEnd = nullptr;
DirectoryOpener directoryOpener = nullptr;

void endProgram() {
  if (programEnd != nullptr) programEnd();
}

HWND openDirectoryWindow() { return directoryOpener != nullptr ? directoryOpener() : nullptr; }
