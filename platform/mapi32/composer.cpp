// The message handed to the desktop's mail composer as one percent-encoded
// mailto: URI (RFC 6068): the composer is a shell script that passes its
// arguments through echo, which would take a backslash in the text (the
// yen sign of Shift-JIS) for an escape.  The composer cannot
// tell a mail the user sent from one the user dropped: its exit status
// only says whether it took the message.  The originator, the profile and
// the password never reach its command line: the desktop's mail program
// sends with its own account, and a password would show in the process
// list.
#include "composer.h"

#include "win/programs.h"

namespace qor::mapi {

bool composerFound() { return !QorFindProgram(kComposer).empty(); }

std::string mailtoValue(LPCSTR text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string utf8 = Cp932ToUtf8(text);
  std::string out;
  out.reserve(utf8.size() * 3);
  const auto encode = [&out](unsigned char byte) {
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~';
    if (kept) {
      out += static_cast<char>(byte);
      return;
    }
    out += '%';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\r' || byte == '\n') {
      // CR, LF and CR LF alike: one line break, written as the URI's CR LF.
      if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      out += "%0D%0A";
      continue;
    }
    encode(byte);
  }
  return out;
}

bool composerWords(const MapiMessage& message, std::vector<std::string>* words) {
  std::string uri = "mailto:";
  char separator = '?';
  const auto add = [&](const char* name, LPCSTR text) {
    if (text == nullptr || text[0] == '\0') return;
    uri += separator;
    uri += name;
    uri += '=';
    uri += mailtoValue(text);
    separator = '&';
  };
  add("subject", message.lpszSubject);
  add("body", message.lpszNoteText);
  if (uri.size() + 1 > kArgumentBytes) return false;
  words->assign({kComposer, std::move(uri)});
  return true;
}

ULONG runComposer(const MapiMessage& message) {
  std::vector<std::string> words;
  if (!composerWords(message, &words)) return MAPI_E_TEXT_TOO_LARGE;
  // A composer that is gone or cannot start counts as a failing one.
  return QorRunProgram(words, QOR_PROGRAM_QUIET) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace qor::mapi
