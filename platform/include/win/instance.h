// The running-instance check of the program, over a per-user local socket:
// $XDG_RUNTIME_DIR/qorwin32.instance, or /tmp/qor-<uid>/qorwin32.instance
// (a folder of mode 0700 owned by the user) when that variable names no
// folder.  Only an instance of the same user is reached, and the socket
// carries nothing but the three requests below: it is no general channel.
#pragma once

#include "win/types.h"

// The requests a later start may make of the running instance.
#define INSTANCE_QUERY_HIDDEN 1  // answer: non-zero when it lives in the tray
#define INSTANCE_POPUP 2         // show the tray menu
#define INSTANCE_TO_FRONT 3      // bring the main window (or its popup) to the front

// Claims the socket for this process: each request of a later start of the
// same user becomes SendMessage (window, message, request, 0) on window's
// thread, and its result is the answer.  FALSE when the socket cannot be
// claimed (another instance holds it, or the folder is not safe).
BOOL QorListenInstance(HWND window, UINT message);
// Stops listening and removes the socket (nothing when not listening).
void QorStopInstanceListener();
// Sends a request to the running instance of this user; TRUE with its
// answer when one answered.  FALSE when none listens, or the listener is
// another user's.  Waits at most a few seconds.
BOOL QorCallInstance(UINT request, LRESULT* answer);
// The socket's path (for tests and messages).
BOOL QorInstanceSocketPath(LPSTR buffer, int size);
