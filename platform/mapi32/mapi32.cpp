// The module "MAPI32.DLL": Simple MAPI under its exported names, over the
// desktop's mail composer.  A session stands for a composer found on PATH;
// MAPISendMail with MAPI_DIALOG opens the composer on the message and
// waits for it.  Of the twelve functions the other nine answer
// MAPI_E_NOT_SUPPORTED: there is no mailbox to read, save or address from.
#include <mutex>
#include <set>

#include "composer.h"

namespace {

std::mutex gLock;
std::set<LHANDLE> gSessions;
LHANDLE gLastSession = 0;

bool knownSession(LHANDLE session) {
  std::lock_guard<std::mutex> hold(gLock);
  return gSessions.count(session) != 0;
}

}  // namespace

// clang-format off
QOR_EXPORT ULONG MAPILogon(ULONG_PTR uiParam, LPSTR profileName, LPSTR password, FLAGS flags, ULONG reserved, LPLHANDLE session);
QOR_EXPORT ULONG MAPILogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPISendDocuments(ULONG_PTR uiParam, LPSTR delimiter, LPSTR filePaths, LPSTR fileNames, ULONG reserved);
QOR_EXPORT ULONG MAPIFindNext(LHANDLE session, ULONG_PTR uiParam, LPSTR messageType, LPSTR seedMessageId, FLAGS flags, ULONG reserved, LPSTR messageId);
QOR_EXPORT ULONG MAPIReadMail(LHANDLE session, ULONG_PTR uiParam, LPSTR messageId, FLAGS flags, ULONG reserved, lpMapiMessage* message);
QOR_EXPORT ULONG MAPISaveMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG reserved, LPSTR messageId);
QOR_EXPORT ULONG MAPIDeleteMail(LHANDLE session, ULONG_PTR uiParam, LPSTR messageId, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPIFreeBuffer(LPVOID memory);
QOR_EXPORT ULONG MAPIAddress(LHANDLE session, ULONG_PTR uiParam, LPSTR caption, ULONG editFields, LPSTR labels, ULONG recipCount, lpMapiRecipDesc recips, FLAGS flags, ULONG reserved, ULONG* newRecipCount, lpMapiRecipDesc* newRecips);
QOR_EXPORT ULONG MAPIDetails(LHANDLE session, ULONG_PTR uiParam, lpMapiRecipDesc recip, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPIResolveName(LHANDLE session, ULONG_PTR uiParam, LPSTR name, FLAGS flags, ULONG reserved, lpMapiRecipDesc* recip);
// clang-format on

// The profile and password are not used: the desktop's mail program has
// its own account, and there is no logon dialog to show.
ULONG MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE session) {
  if (session == nullptr) return MAPI_E_FAILURE;
  if (!qor::mapi::composerFound()) return MAPI_E_LOGIN_FAILURE;
  std::lock_guard<std::mutex> hold(gLock);
  do {
    ++gLastSession;
  } while (gLastSession == 0 || gSessions.count(gLastSession) != 0);
  gSessions.insert(gLastSession);
  *session = gLastSession;
  return SUCCESS_SUCCESS;
}

ULONG MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
  std::lock_guard<std::mutex> hold(gLock);
  return gSessions.erase(session) != 0 ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

// Session 0 is the caller's implicit logon.  Without MAPI_DIALOG the mail
// would have to go out unseen, which only the desktop's mail program can do.
ULONG MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage message, FLAGS flags, ULONG) {
  if (session != 0 && !knownSession(session)) return MAPI_E_INVALID_SESSION;
  if (message == nullptr) return MAPI_E_FAILURE;
  if ((flags & MAPI_DIALOG) == 0) return MAPI_E_NOT_SUPPORTED;
  return qor::mapi::runComposer(*message);
}

ULONG MAPISendDocuments(ULONG_PTR, LPSTR, LPSTR, LPSTR, ULONG) { return MAPI_E_NOT_SUPPORTED; }
ULONG MAPIFindNext(LHANDLE, ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPSTR) {
  return MAPI_E_NOT_SUPPORTED;
}
ULONG MAPIReadMail(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG, lpMapiMessage*) {
  return MAPI_E_NOT_SUPPORTED;
}
ULONG MAPISaveMail(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG, LPSTR) {
  return MAPI_E_NOT_SUPPORTED;
}
ULONG MAPIDeleteMail(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG) { return MAPI_E_NOT_SUPPORTED; }
ULONG MAPIFreeBuffer(LPVOID) { return MAPI_E_NOT_SUPPORTED; }
ULONG MAPIAddress(LHANDLE, ULONG_PTR, LPSTR, ULONG, LPSTR, ULONG, lpMapiRecipDesc, FLAGS, ULONG,
                  ULONG*, lpMapiRecipDesc*) {
  return MAPI_E_NOT_SUPPORTED;
}
ULONG MAPIDetails(LHANDLE, ULONG_PTR, lpMapiRecipDesc, FLAGS, ULONG) {
  return MAPI_E_NOT_SUPPORTED;
}
ULONG MAPIResolveName(LHANDLE, ULONG_PTR, LPSTR, FLAGS, ULONG, lpMapiRecipDesc*) {
  return MAPI_E_NOT_SUPPORTED;
}
