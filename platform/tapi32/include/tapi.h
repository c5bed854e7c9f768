// The Telephony API (line devices, version 1.4) as TAPI32.DLL exports it:
// handles, messages, states, error codes, the structures the calls fill
// and the twelve line calls a data-modem caller uses.
//
// On this system TAPI32.DLL drives Hayes-compatible modems: line device n
// is the modem on the tty of COM(n+1) (QOR_COMn, as ports are named).
// A call's modem is opened by lineMakeCall, initialised with "AT" and
// dialled with "ATDT"; a modem that gives no answer within 60 s (or the
// milliseconds in the environment variable QOR_TAPI_WAIT_MS) ends the call
// disconnected.  lineDrop hangs up with DTR where the tty has modem-control
// lines, else with "+++" between guard times and "ATH".
// Asynchronous calls return a positive request id; the result comes later
// as LINE_REPLY.  Replies and call states reach the line callback on the
// thread that called lineInitialize, posted to a hidden window of that
// thread as the message TAPI_NOTICE_MESSAGE: the callback runs when that
// thread's message loop dispatches it.  A caller that waits for a reply
// while its own loop cannot run may take and dispatch these messages
// itself (PeekMessage with TAPI_NOTICE_MESSAGE as both filter bounds).
//
// lineGetID with the class "comm/datamodem" returns in its VARSTRING a
// handle of the call's tty followed by the device name.  The handle is
// pointer-sized (8 bytes in this 64-bit build, 4 on 32-bit systems) and is
// found at the block's dwStringOffset; the caller closes it.
#pragma once

#include "win.h"

typedef DWORD HLINEAPP;
typedef DWORD HLINE;
typedef DWORD HCALL;
typedef HLINEAPP* LPHLINEAPP;
typedef HLINE* LPHLINE;
typedef HCALL* LPHCALL;

typedef void (*LINECALLBACK)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3);

// The window message that carries the callback's notices (see above).
#define TAPI_NOTICE_MESSAGE (WM_USER + 0x7A50)

// Callback messages.
#define LINE_CALLSTATE 2
#define LINE_CLOSE 3
#define LINE_LINEDEVSTATE 8
#define LINE_REPLY 12

// Call states (param1 of LINE_CALLSTATE).
#define LINECALLSTATE_IDLE 0x00000001
#define LINECALLSTATE_DIALTONE 0x00000008
#define LINECALLSTATE_DIALING 0x00000010
#define LINECALLSTATE_PROCEEDING 0x00000200
#define LINECALLSTATE_CONNECTED 0x00000100
#define LINECALLSTATE_DISCONNECTED 0x00004000

// Disconnect modes (param2 of LINE_CALLSTATE with DISCONNECTED).
#define LINEDISCONNECTMODE_NORMAL 0x00000001
#define LINEDISCONNECTMODE_UNKNOWN 0x00000002
#define LINEDISCONNECTMODE_BUSY 0x00000020
#define LINEDISCONNECTMODE_NOANSWER 0x00000040
#define LINEDISCONNECTMODE_BADADDRESS 0x00000080
#define LINEDISCONNECTMODE_UNAVAIL 0x00000800
#define LINEDISCONNECTMODE_NODIALTONE 0x00001000

#define LINEBEARERMODE_VOICE 0x00000001
#define LINEMEDIAMODE_DATAMODEM 0x00000010
#define LINECALLPARAMFLAGS_IDLE 0x00000002
#define LINEADDRESSMODE_ADDRESSID 0x00000001
#define LINECALLPRIVILEGE_NONE 0x00000001
#define LINECALLSELECT_CALL 0x00000004
#define STRINGFORMAT_BINARY 0x00000004

// Error results (negative as LONG).
#define LINEERR_ALLOCATED ((LONG)0x80000001)
#define LINEERR_BADDEVICEID ((LONG)0x80000002)
#define LINEERR_CALLUNAVAIL ((LONG)0x80000005)
#define LINEERR_INCOMPATIBLEAPIVERSION ((LONG)0x8000000C)
#define LINEERR_INVALADDRESS ((LONG)0x80000010)
#define LINEERR_INVALAPPHANDLE ((LONG)0x80000014)
#define LINEERR_INVALCALLHANDLE ((LONG)0x80000018)
#define LINEERR_INVALCALLSTATE ((LONG)0x8000001C)
#define LINEERR_INVALDEVICECLASS ((LONG)0x80000023)
#define LINEERR_INVALLINEHANDLE ((LONG)0x8000002B)
#define LINEERR_INVALMEDIAMODE ((LONG)0x8000002F)
#define LINEERR_INVALPARAM ((LONG)0x80000032)
#define LINEERR_INVALPOINTER ((LONG)0x80000035)
#define LINEERR_NOMEM ((LONG)0x80000044)
#define LINEERR_OPERATIONFAILED ((LONG)0x80000048)
#define LINEERR_RESOURCEUNAVAIL ((LONG)0x8000004B)
#define LINEERR_STRUCTURETOOSMALL ((LONG)0x8000004D)
#define LINEERR_UNINITIALIZED ((LONG)0x80000050)
#define LINEERR_REINIT ((LONG)0x80000052)

#define TAPI_VERSION_1_4 0x00010004

typedef struct linedialparams_tag {
  DWORD dwDialPause;
  DWORD dwDialSpeed;
  DWORD dwDigitDuration;
  DWORD dwWaitForDialtone;
} LINEDIALPARAMS;

// Followed by its variable part (sizes and offsets count from the start).
typedef struct linecallparams_tag {
  DWORD dwTotalSize;
  DWORD dwBearerMode;
  DWORD dwMinRate;
  DWORD dwMaxRate;
  DWORD dwMediaMode;
  DWORD dwCallParamFlags;
  DWORD dwAddressMode;
  DWORD dwAddressID;
  LINEDIALPARAMS DialParams;
  DWORD dwOrigAddressSize;
  DWORD dwOrigAddressOffset;
  DWORD dwDisplayableAddressSize;
  DWORD dwDisplayableAddressOffset;
  DWORD dwCalledPartySize;
  DWORD dwCalledPartyOffset;
  DWORD dwCommentSize;
  DWORD dwCommentOffset;
  DWORD dwUserUserInfoSize;
  DWORD dwUserUserInfoOffset;
  DWORD dwHighLevelCompSize;
  DWORD dwHighLevelCompOffset;
  DWORD dwLowLevelCompSize;
  DWORD dwLowLevelCompOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} LINECALLPARAMS, *LPLINECALLPARAMS;
static_assert(sizeof(LINECALLPARAMS) == 112, "LINECALLPARAMS layout");

typedef struct linecallstatus_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwCallState;
  DWORD dwCallStateMode;
  DWORD dwCallPrivilege;
  DWORD dwCallFeatures;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
} LINECALLSTATUS, *LPLINECALLSTATUS;
static_assert(sizeof(LINECALLSTATUS) == 36, "LINECALLSTATUS layout");

typedef struct varstring_tag {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwStringFormat;
  DWORD dwStringSize;
  DWORD dwStringOffset;
} VARSTRING, *LPVARSTRING;
static_assert(sizeof(VARSTRING) == 24, "VARSTRING layout");

typedef struct lineextensionid_tag {
  DWORD dwExtensionID0;
  DWORD dwExtensionID1;
  DWORD dwExtensionID2;
  DWORD dwExtensionID3;
} LINEEXTENSIONID, *LPLINEEXTENSIONID;

// The twelve calls, written once as X(name, (parameters)); every one
// returns LONG: 0 or a positive request id on success, LINEERR_ on failure.
#define QOR_TAPI_LINE_CALLS(X)                                                                   \
  X(lineInitialize, (LPHLINEAPP app, HINSTANCE instance, LINECALLBACK callback, LPCSTR appName,  \
                     LPDWORD deviceCount))                                                       \
  X(lineNegotiateAPIVersion, (HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,   \
                              LPDWORD version, LPLINEEXTENSIONID extension))                     \
  X(lineOpen, (HLINEAPP app, DWORD device, LPHLINE line, DWORD version, DWORD extVersion,        \
               DWORD_PTR instance, DWORD privileges, DWORD mediaModes, LPLINECALLPARAMS params)) \
  X(lineMakeCall,                                                                                \
    (HLINE line, LPHCALL call, LPCSTR address, DWORD countryCode, LPLINECALLPARAMS params))      \
  X(lineShutdown, (HLINEAPP app))                                                                \
  X(lineClose, (HLINE line))                                                                     \
  X(lineDial, (HCALL call, LPCSTR address, DWORD countryCode))                                   \
  X(lineGetID,                                                                                   \
    (HLINE line, DWORD addressId, HCALL call, DWORD select, LPVARSTRING id, LPCSTR deviceClass)) \
  X(lineSetStatusMessages, (HLINE line, DWORD lineStates, DWORD addressStates))                  \
  X(lineDeallocateCall, (HCALL call))                                                            \
  X(lineDrop, (HCALL call, LPCSTR userInfo, DWORD size))                                         \
  X(lineGetCallStatus, (HCALL call, LPLINECALLSTATUS status))

#define QOR_TAPI_DECLARE(name, parameters) QOR_EXPORT LONG name parameters;
QOR_TAPI_LINE_CALLS(QOR_TAPI_DECLARE)
#undef QOR_TAPI_DECLARE
