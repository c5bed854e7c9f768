// The terminal windows' call records (terminal/services.h SessionRecords):
// the call log and the directory's access stamp of a session going
// offline.  The program installs it at start-up.
#pragma once

struct SessionRecords;
SessionRecords* programSessionRecords();
