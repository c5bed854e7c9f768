// Other processes by the classic calls: WinExec and CreateProcess split
// their command line into words as the classic runtime does and start the
// program from that argument list (win/programs.h: never through a shell,
// found in the absolute folders of PATH, standard input from /dev/null,
// none of this program's other descriptors).  Text is CP932.  Included
// directly.
#pragma once

#include "win/types.h"

typedef struct {
  DWORD cb;
  LPSTR lpReserved, lpDesktop, lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow, cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFO, *LPSTARTUPINFO;

typedef struct {
  HANDLE hProcess, hThread;
  DWORD dwProcessId, dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Started and left to run: > 31; 0 for an empty line, 2 when the program
// is not found or cannot be started.
UINT WinExec(LPCSTR commandLine, UINT show);

// The process handle is waitable (signalled once the process has ended)
// and gives its exit code; the thread handle only needs closing.  An
// environment block other than null (this program's) is refused.
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine,
                   LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                   BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, LPSTARTUPINFO startupInfo,
                   LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while it runs, then its exit status (0 to 255; 128 + the
// signal for one ended by a signal).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
void GetStartupInfo(LPSTARTUPINFO startupInfo);
