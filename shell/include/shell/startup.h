// Program start-up and shutdown: the libraries, the running-instance check,
// the command line and the end of the program when its last main window
// goes.
#pragma once

#include "win.h"

// The number of open main windows (terminal windows and the directory
// window); the window that takes it to 0 calls shutDown.
extern int topLevelWindowCount;
// 0 on the oldest systems, 1 on the first tray-capable family, 2 on the
// newest; this platform is 2.
extern int shellLevel;

// The resource library named by Startup\Resource, else chosen by
// Startup\Japanese, loaded from the install folder with XLoadString bound;
// 0 after an error box.
int loadResourceLibrary();
// Unloads the core (after its EndTimer) and then the resource library.
int unloadLibraries();

// Registers the framework's default window class; 1 on success.
int registerProgramClass();
// Brings the program up and opens its first window; 1 when the message
// loop is to run, 0 when the program is to end at once.
int startUp(int show, LPSTR commandLine);
// Runs the message loop until WM_QUIT; returns its wParam.
int runMessageLoop();
// The shutdown sequence: settings saved, libraries unloaded, blocks freed,
// quit posted.
void shutDown();

// Command line: cuts an option "-X" or "/X" (exact letter, outside double
// quotes) out of the line; 1 when found.
int takeOption(LPSTR line, char letter);
// Replaces the line by its words without options, blanks and quotes
// (a quoted part keeps its blanks); the first character of the result.
int stripOptions(LPSTR line);
inline constexpr int kRemainderBytes = 256;

// How start-up allocates the global blocks (allocGlobalBlocks; a test may
// put a failing one in its place).
extern int (*globalBlockAllocator)();

void notifyStartUp();
void notifyQuit();

// The request a later start made of this instance (INSTANCE_ values);
// its answer.
LRESULT answerInstanceRequest(UINT request);
