// A MAPI32 for the tests of its callers (built into a tests folder, never
// the install folder): every call of the three functions the core uses
// becomes one line of a transcript, with the message record in full, and
// answers with the result the test set.  With QOR_MAPI32_RECORD_FILE set
// the lines are also added to that file (for a caller in another process).
// Built a second time without MAPIResolveName, as a MAPI32 that lacks one
// of the twelve.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "win.h"
#include "win/mapi.h"

namespace {

std::mutex gLock;
std::string gTranscript;
ULONG gLogonResult = SUCCESS_SUCCESS;
ULONG gLogoffResult = SUCCESS_SUCCESS;
ULONG gSendResult = SUCCESS_SUCCESS;
LHANDLE gNextSession = 100;

std::string text(LPCSTR value) {
  return value == nullptr ? "(null)" : "\"" + std::string(value) + "\"";
}

void appendToFile(const std::string& line) {
  const char* path = std::getenv("QOR_MAPI32_RECORD_FILE");
  if (path == nullptr || path[0] == '\0') return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
}

void record(const std::string& line) {
  std::lock_guard<std::mutex> hold(gLock);
  gTranscript += line + "\n";
  appendToFile(line + "\n");
}

std::string window(ULONG_PTR uiParam) { return uiParam != 0 ? "window" : "0"; }

}  // namespace

// clang-format off
QOR_EXPORT ULONG MAPILogon(ULONG_PTR uiParam, LPSTR profileName, LPSTR password, FLAGS flags, ULONG reserved, LPLHANDLE session);
QOR_EXPORT ULONG MAPILogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG reserved);
QOR_EXPORT ULONG MAPISendDocuments() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIFindNext() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIReadMail() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPISaveMail() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIDeleteMail() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIFreeBuffer() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIAddress() { return MAPI_E_NOT_SUPPORTED; }
QOR_EXPORT ULONG MAPIDetails() { return MAPI_E_NOT_SUPPORTED; }
#ifndef QOR_RECORDER_WITHOUT_RESOLVE_NAME
QOR_EXPORT ULONG MAPIResolveName() { return MAPI_E_NOT_SUPPORTED; }
#endif
// The test's side: the transcript so far (taken and cleared), the results
// of the following calls, and a fresh start (sessions from 100, results 0).
QOR_EXPORT const char* RecorderTakeTranscript();
QOR_EXPORT void RecorderSetResults(ULONG logon, ULONG logoff, ULONG send);
QOR_EXPORT void RecorderReset();
// clang-format on

ULONG MAPILogon(ULONG_PTR uiParam, LPSTR profileName, LPSTR password, FLAGS flags, ULONG reserved,
                LPLHANDLE session) {
  std::lock_guard<std::mutex> hold(gLock);
  char line[512];
  std::snprintf(line, sizeof line, "logon %s profile=%s password=%s flags=%u reserved=%u",
                window(uiParam).c_str(), text(profileName).c_str(), text(password).c_str(), flags,
                reserved);
  gTranscript += std::string(line) + "\n";
  appendToFile(std::string(line) + "\n");
  if (gLogonResult == SUCCESS_SUCCESS) *session = gNextSession++;
  return gLogonResult;
}

ULONG MAPILogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved) {
  record("logoff session=" + std::to_string(session) + " " + window(uiParam) +
         " flags=" + std::to_string(flags) + " reserved=" + std::to_string(reserved));
  return gLogoffResult;
}

ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage m, FLAGS flags,
                   ULONG reserved) {
  std::string line = "send session=" + std::to_string(session) + " " + window(uiParam) +
                     " flags=" + std::to_string(flags) + " reserved=" + std::to_string(reserved);
  line += " subject=" + text(m->lpszSubject) + " text=" + text(m->lpszNoteText) +
          " type=" + text(m->lpszMessageType) + " conversation=" + text(m->lpszConversationID) +
          " messageFlags=" + std::to_string(m->flFlags) +
          " recipients=" + std::to_string(m->nRecipCount) + (m->lpRecips ? "+" : "") +
          " files=" + std::to_string(m->nFileCount) + (m->lpFiles ? "+" : "");
  if (m->lpOriginator == nullptr) {
    line += " originator=(none)";
  } else {
    line += " originator.class=" + std::to_string(m->lpOriginator->ulRecipClass) +
            " originator.name=" + text(m->lpOriginator->lpszName) +
            " originator.address=" + text(m->lpOriginator->lpszAddress);
  }
  record(line);
  record("date " + text(m->lpszDateReceived));
  return gSendResult;
}

const char* RecorderTakeTranscript() {
  static std::string taken;
  std::lock_guard<std::mutex> hold(gLock);
  taken = gTranscript;
  gTranscript.clear();
  return taken.c_str();
}

void RecorderSetResults(ULONG logon, ULONG logoff, ULONG send) {
  std::lock_guard<std::mutex> hold(gLock);
  gLogonResult = logon;
  gLogoffResult = logoff;
  gSendResult = send;
}

void RecorderReset() {
  RecorderSetResults(SUCCESS_SUCCESS, SUCCESS_SUCCESS, SUCCESS_SUCCESS);
  std::lock_guard<std::mutex> hold(gLock);
  gTranscript.clear();
  gNextSession = 100;
}
