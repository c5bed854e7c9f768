// Program start-up and shutdown: the libraries, the running-instance check,
// the command line and the end of the program when its last main window
// goes.
#pragma once

#include "win.h"

// The resource library named by Startup\Resource, else chosen by
// Startup\Japanese, loaded from the install folder with XLoadString bound;
// 0 after an error box.
int loadResourceLibrary();
// Unloads the core (after its EndTimer) and then the resource library.
int unloadLibraries();

// The communication core named in QOR.INI, loaded from the install folder
// and bound export by export (shell/core_driver.h): a core without one of
// the exports is not taken.
// Reads [Driver] COMM of QOR.INI in the home directory (default
// "QORCORE32.DLL"); only the file-name part of the value counts.
void readDriverName();
// Loads and binds the core; 0 after an error box.
int bindCoreDriver();
// The core's InitTimer (which also makes its port table); 0 when it failed.
int startCoreTimer();
// EndTimer when the timer was started, then frees the core (nothing when none is loaded).
void unloadCoreDriver();

// Registers the framework's default window class; 1 on success.
int registerProgramClass();
// Brings the program up and opens its first window; 1 when the message
// loop is to run, 0 when the program is to end at once.
int startUp(int show, LPSTR commandLine);
// The exit code of a start-up that ended at once: 0, or
// kExitRunningElsewhere when the running instance it reached shows its
// windows on another display (this start said so).
inline constexpr int kExitRunningElsewhere = 3;
int startUpExitCode();
// The program's start-up for a tool that opens its own windows: the same
// services (directory, call records, capture log, settings dialogs),
// blocks, core, key table, settings and fonts as startUp, without a look
// for a running instance, without its error boxes and without a first
// window; true when every step succeeded.
bool startWithoutWindows();
// Runs the message loop until WM_QUIT; returns its wParam.
int runMessageLoop();
// The shutdown sequence: settings saved, libraries unloaded, blocks freed,
// quit posted.  startUp makes it the shell's programEnd.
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
