// Texts of the program: the resource library's strings through its one
// export XLoadString, and the program's own English table for the ids the
// program needs before (or without) a resource library.
#pragma once

#include "resource_ids.h"  // IDS_..., written once in resources/src/*.qres
#include "win.h"

// XLoadString (id, buffer, size): copies the string of the id, at most size
// bytes with the terminator; an id it does not have gives an empty text.
typedef int (*XLoadStringProc)(UINT id, LPSTR buffer, int size);

// The program's module (set by the program's entry; its own module when 0).
extern HINSTANCE programInstance;
// The resource library's module, 0 while none is loaded.
extern HINSTANCE resourceInstance;
// The bound export, 0 until a resource library is bound.
extern XLoadStringProc XLoadString;

// The program's module: programInstance, or the module this code is in.
HINSTANCE ownInstance();

// Takes a loaded library as the resource library: binds XLoadString.  A
// library without that export is not taken (0; nothing changes).
int bindResourceLibrary(HMODULE module);
// Forgets the resource library (does not free it).
void unbindResourceLibrary();

// The text of an id, always terminated within size bytes (size > 0): from
// the resource library when one is bound, else from the program's own table
// (empty when neither has it).  Returns the length.
int loadText(UINT id, LPSTR buffer, int size);
// The same from the program's own table only.
int loadOwnText(UINT id, LPSTR buffer, int size);
