// Hooks through which a display backend joins the message queue.
//
// A toolkit with its own event loop (on the GUI thread) needs two things:
// to learn that a message arrived for the GUI thread, and to keep its loop
// running whenever the program waits for messages.  With no hooks set the
// layer blocks in poll() and needs neither.
//
//  - The wake hook is called, on the posting thread, after a message was
//    posted or sent to any thread's queue (and after wakeQueue).  It must be
//    quick and thread-safe, e.g. post an event to the toolkit's loop.
//  - The wait hook replaces poll() for the thread that set it, whenever that
//    thread waits for messages (GetMessage, WaitMessage,
//    MsgWaitForMultipleObjects, a SendMessage to another thread).  It gets
//    the descriptors to watch (the queue's own among them) and must return
//    like poll(): once one is readable or the time-out passed, having run
//    the toolkit's events meanwhile.  It may return early; callers loop.
//  - The pending hook reads what the window system has delivered to the
//    thread (keys, mouse, windows to paint) into the queue, without waiting
//    and without running the watches of other descriptors; GetQueueStatus
//    calls it, so that a key typed counts as soon as it reached the
//    program, as it does where input is queued by the system.
//  - The message source is asked, on its thread, after posted messages and
//    WM_QUIT and before timers, for a generated message (WM_PAINT and the
//    like); it fills `msg` and returns true when it has one.
//  - The translate hook turns key messages into character messages; it
//    replaces TranslateMessage's default (which translates nothing).
//  - The retrieved hook is told of each posted message taken off a queue
//    (GetMessage, PeekMessage with PM_REMOVE), on the taking thread: the
//    key state then becomes that of the message read.
#pragma once

#include <poll.h>

#include "win.h"

namespace qor::platform {

using QueueWakeHook = void (*)(DWORD threadId);
using QueueWaitHook = int (*)(pollfd* fds, nfds_t count, int timeoutMs);
using QueuePendingHook = void (*)();
using QueueMessageSource = bool (*)(MSG* msg, HWND filter, UINT first, UINT last, bool remove);
using TranslateMessageHook = BOOL (*)(const MSG* msg);
using MessageRetrievedHook = void (*)(const MSG* msg);

// Process-wide.
void setQueueWakeHook(QueueWakeHook hook);
void setTranslateMessageHook(TranslateMessageHook hook);
void setMessageRetrievedHook(MessageRetrievedHook hook);
// For the calling thread only.
void setQueueWaitHook(QueueWaitHook hook);
void setQueuePendingHook(QueuePendingHook hook);
void setQueueMessageSource(QueueMessageSource source);

// The calling thread's queue descriptor: readable once something arrived.
int queueWakeDescriptor();
// Makes the thread's waits return so it looks at its sources again.
void wakeQueue(DWORD threadId);

}  // namespace qor::platform
