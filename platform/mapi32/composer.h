// The desktop's mail composer (xdg-email): the message as one mailto: URI,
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

// Program text (CP932, any line ends) as a mailto: header value: UTF-8
// with CR LF line ends, every byte but the letters, digits and "-._~"
// percent-encoded, so that no reader of the URI sees a space, a quote, a
// backslash or a byte above 0x7F.
std::string mailtoValue(LPCSTR text);

// The composer's command line for the message: the program and one
// argument, "mailto:?subject=...&body=..." (each field only when present).
// False when the URI is too long for one argument.
bool composerWords(const MapiMessage& message, std::vector<std::string>* words);

// Runs the composer on the message and waits for it: SUCCESS_SUCCESS when
// it took the message, else a MAPI_E_ result.
ULONG runComposer(const MapiMessage& message);

}  // namespace qor::mapi
