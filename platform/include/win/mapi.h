// Simple MAPI: the records, flags, results and function types of the mail
// interface that MAPI32.DLL exports by name.  Included directly.
#pragma once

#include "win/types.h"

// A session is a pointer-wide integer, not a pointer to follow; 0 stands for no session.
typedef ULONG_PTR LHANDLE, *LPLHANDLE;
typedef ULONG FLAGS;

// Caller and library share this record as raw memory, so changing the order or width of a field
// breaks calls without a compile error.
typedef struct {
  ULONG ulReserved;
  ULONG flFlags;
  // Character index in the note text where the attachment is drawn; all bits set (-1) means no
  // position is given.
  ULONG nPosition;
  LPSTR lpszPathName;
  LPSTR lpszFileName;
  LPVOID lpFileType;
} MapiFileDesc, *lpMapiFileDesc;

typedef struct {
  ULONG ulReserved;
  ULONG ulRecipClass;
  LPSTR lpszName;
  LPSTR lpszAddress;
  // Byte length of lpEntryID, which is opaque binary data and not a terminated string.
  ULONG ulEIDSize;
  LPVOID lpEntryID;
} MapiRecipDesc, *lpMapiRecipDesc;

typedef struct {
  ULONG ulReserved;
  LPSTR lpszSubject;
  LPSTR lpszNoteText;
  LPSTR lpszMessageType;
  LPSTR lpszDateReceived;
  LPSTR lpszConversationID;
  FLAGS flFlags;
  lpMapiRecipDesc lpOriginator;
  // Number of consecutive records at lpRecips; the originator is a separate single record and is
  // not counted.
  ULONG nRecipCount;
  lpMapiRecipDesc lpRecips;
  ULONG nFileCount;
  lpMapiFileDesc lpFiles;
} MapiMessage, *lpMapiMessage;

// Recipient classes.
#define MAPI_ORIG 0
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

// Flags.
#define MAPI_LOGON_UI 0x00000001UL
#define MAPI_NEW_SESSION 0x00000002UL
#define MAPI_DIALOG 0x00000008UL
// Same bit as MAPI_LOGON_UI: it means unread only in a message's flFlags, while in a call's flags
// argument the value 1 asks for the logon dialog.
#define MAPI_UNREAD 0x00000001UL

// Results.
#define SUCCESS_SUCCESS 0UL
#define MAPI_USER_ABORT 1UL
// An alias of the same value, so a switch cannot have a case for both names.
#define MAPI_E_USER_ABORT MAPI_USER_ABORT
#define MAPI_E_FAILURE 2UL
#define MAPI_E_LOGON_FAILURE 3UL
#define MAPI_E_LOGIN_FAILURE MAPI_E_LOGON_FAILURE
#define MAPI_E_INSUFFICIENT_MEMORY 5UL
#define MAPI_E_TEXT_TOO_LARGE 18UL
#define MAPI_E_INVALID_SESSION 19UL
#define MAPI_E_NOT_SUPPORTED 26UL

// The twelve functions, as a caller binds them.
typedef ULONG (*LPMAPILOGON)(ULONG_PTR uiParam, LPSTR profileName, LPSTR password, FLAGS flags,
                             ULONG reserved, LPLHANDLE session);
typedef ULONG (*LPMAPILOGOFF)(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);
typedef ULONG (*LPMAPISENDMAIL)(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                FLAGS flags, ULONG reserved);
// Takes no session. Paths and names are parallel lists split by the delimiter: with ";",
// "C:\a.txt;C:\b.txt" pairs with "a.txt;b.txt".
typedef ULONG (*LPMAPISENDDOCUMENTS)(ULONG_PTR uiParam, LPSTR delimiter, LPSTR filePaths,
                                     LPSTR fileNames, ULONG reserved);
// The found id is written to messageId, and no size is passed, so the caller must supply a large
// enough buffer.
typedef ULONG (*LPMAPIFINDNEXT)(LHANDLE session, ULONG_PTR uiParam, LPSTR messageType,
                                LPSTR seedMessageId, FLAGS flags, ULONG reserved, LPSTR messageId);
// The library allocates the message and stores its address in *message; release it through
// LPMAPIFREEBUFFER, not free or delete.
typedef ULONG (*LPMAPIREADMAIL)(LHANDLE session, ULONG_PTR uiParam, LPSTR messageId, FLAGS flags,
                                ULONG reserved, lpMapiMessage* message);
typedef ULONG (*LPMAPISAVEMAIL)(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                FLAGS flags, ULONG reserved, LPSTR messageId);
typedef ULONG (*LPMAPIDELETEMAIL)(LHANDLE session, ULONG_PTR uiParam, LPSTR messageId, FLAGS flags,
                                  ULONG reserved);
typedef ULONG (*LPMAPIFREEBUFFER)(LPVOID memory);
typedef ULONG (*LPMAPIADDRESS)(LHANDLE session, ULONG_PTR uiParam, LPSTR caption, ULONG editFields,
                               LPSTR labels, ULONG recipCount, lpMapiRecipDesc recips, FLAGS flags,
                               ULONG reserved, ULONG* newRecipCount, lpMapiRecipDesc* newRecips);
typedef ULONG (*LPMAPIDETAILS)(LHANDLE session, ULONG_PTR uiParam, lpMapiRecipDesc recip,
                               FLAGS flags, ULONG reserved);
// On success *recip is library memory too, released the same way as a read message.
typedef ULONG (*LPMAPIRESOLVENAME)(LHANDLE session, ULONG_PTR uiParam, LPSTR name, FLAGS flags,
                                   ULONG reserved, lpMapiRecipDesc* recip);
