// The desktop's mail composer (xdg-email): the message as its command line,
// and the composer run on it.
#pragma once

#include <string>
#include <vector>

#include "win.h"
#include "win/mapi.h"

namespace qor::mapi {

inline constexpr char kComposer[] = "xdg-email";
// The longest text one argument may carry, its terminator included.
inline constexpr size_t kArgumentBytes = 128 * 1024;

// Whether the composer is in an absolute folder of PATH.
bool composerFound();

// Program text (CP932, any line ends) as the composer takes it: UTF-8
// with LF line ends.
std::string composerText(LPCSTR text);

// The composer's command line for the message: the subject and the note
// text, each only when present.  False when a text is too long for one
// argument.
bool composerWords(const MapiMessage& message, std::vector<std::string>* words);

// Runs the composer on the message and waits for it: SUCCESS_SUCCESS when
// it took the message, else a MAPI_E_ result.
ULONG runComposer(const MapiMessage& message);

}  // namespace qor::mapi
