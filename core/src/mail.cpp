// Mail through Simple MAPI: one session for the whole library, opened by
// LogOnMail (or by the first SendMail) and kept until a new logon replaces
// it; SendMail opens the mail system's send dialog on the message.  Every
// failure is a result of 0; nothing is shown.
#include "core_internal.h"
#include "win/mapi.h"

namespace qor::core {
namespace {

constexpr char kMapiLibrary[] = "MAPI32.DLL";
constexpr char kDateFormat[] = "%04d/%02d/%02d %02d:%02d";
constexpr int kDateBytes = 32;  // five 16-bit fields at most, with the separators

struct Mapi {
  HMODULE module = nullptr;
  LPMAPILOGON MAPILogon = nullptr;
  LPMAPILOGOFF MAPILogoff = nullptr;
  LPMAPISENDMAIL MAPISendMail = nullptr;
};

Mapi gMapi;
LHANDLE gSession = 0;
bool gLoggedOn = false;
HWND gLogonWindow = nullptr;

template <class T>
bool bind(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return *slot != nullptr;
}

// All twelve must be there, though three are used.
bool bindAll(HMODULE module, Mapi* m) {
  static constexpr const char* kUnused[] = {
      "MAPISendDocuments", "MAPIFindNext", "MAPIReadMail", "MAPISaveMail",   "MAPIDeleteMail",
      "MAPIFreeBuffer",    "MAPIAddress",  "MAPIDetails",  "MAPIResolveName"};
  bool ok = bind(module, "MAPILogon", &m->MAPILogon) &&
            bind(module, "MAPILogoff", &m->MAPILogoff) &&
            bind(module, "MAPISendMail", &m->MAPISendMail);
  for (const char* name : kUnused) ok = ok && GetProcAddress(module, name) != nullptr;
  return ok;
}

LPSTR orEmpty(LPCSTR text) { return const_cast<LPSTR>(text != nullptr ? text : ""); }

// Ends the open session; false when MAPI refused.
bool logOff() {
  if (gMapi.module == nullptr) return false;
  if (gLoggedOn) {
    if (gMapi.MAPILogoff(gSession, reinterpret_cast<ULONG_PTR>(gLogonWindow), 0, 0) !=
        SUCCESS_SUCCESS)
      return false;
    gLoggedOn = false;
    gSession = 0;
  }
  return true;
}

}  // namespace

void mailLoad() {
  OFSTRUCT found{};
  if (OpenFile(kMapiLibrary, &found, OF_EXIST) == HFILE_ERROR) return;
  HMODULE module = LoadLibrary(found.szPathName);
  if (module == nullptr) return;
  Mapi bound;
  if (!bindAll(module, &bound)) {
    FreeLibrary(module);
    return;
  }
  bound.module = module;
  gMapi = bound;
}

// The session is left as it is: the library goes, the mail system stays.
void mailUnload() {
  if (gMapi.module != nullptr) FreeLibrary(gMapi.module);
  gMapi = Mapi{};
  gSession = 0;
  gLoggedOn = false;
  gLogonWindow = nullptr;
}

}  // namespace qor::core

using namespace qor::core;

// The program passes its mail user name as the profile.  Without a
// profile or a password the mail system is asked to show its logon dialog.
BOOL LogOnMail(HWND window, LPCSTR profile, LPCSTR password) {
  if (gMapi.module == nullptr) return FALSE;
  if (!logOff()) return FALSE;
  LPSTR profileText = orEmpty(profile);
  LPSTR passwordText = orEmpty(password);
  FLAGS flags = MAPI_NEW_SESSION;
  if (profileText[0] == '\0' || passwordText[0] == '\0') flags |= MAPI_LOGON_UI;
  LHANDLE session = 0;
  if (gMapi.MAPILogon(reinterpret_cast<ULONG_PTR>(window), profileText, passwordText, flags, 0,
                      &session) != SUCCESS_SUCCESS)
    return FALSE;
  gSession = session;
  gLogonWindow = window;
  gLoggedOn = true;
  return TRUE;
}

// Sent, or dropped by the user in the dialog: 1.
BOOL SendMail(HWND window, LPCSTR originator, LPCSTR profile, LPCSTR password, LPCSTR subject,
              LPCSTR text) {
  if (gMapi.module == nullptr) return FALSE;
  if (!gLoggedOn && !LogOnMail(window, profile, password)) return FALSE;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char date[kDateBytes];
  wsprintf(date, kDateFormat, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
  MapiRecipDesc from{};
  from.ulRecipClass = MAPI_ORIG;
  from.lpszAddress = const_cast<LPSTR>(originator);
  MapiMessage message{};
  message.lpszSubject = const_cast<LPSTR>(subject);
  message.lpszNoteText = const_cast<LPSTR>(text);
  message.lpszDateReceived = date;
  message.flFlags = MAPI_UNREAD;
  message.lpOriginator = &from;
  const ULONG result =
      gMapi.MAPISendMail(gSession, reinterpret_cast<ULONG_PTR>(window), &message, MAPI_DIALOG, 0);
  return result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT ? TRUE : FALSE;
}
