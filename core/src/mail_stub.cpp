// Mail through a mail system's send dialog: none is available on this
// system, so logon and sending fail.
#include "core_internal.h"

namespace qor::core {

void mailLoad() {}
void mailUnload() {}

}  // namespace qor::core

using namespace qor::core;

BOOL LogOnMail(HWND, LPCSTR, LPCSTR) { return FALSE; }

BOOL SendMail(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR) { return FALSE; }
