// The message handed to the desktop's mail composer.  The composer cannot
// tell a mail the user sent from one the user dropped: its exit status
// only says whether it took the message.  The originator, the profile and
// the password never reach its command line: the desktop's mail program
// sends with its own account, and a password would show in the process
// list.
#include "composer.h"

#include "win/programs.h"

namespace qor::mapi {

bool composerFound() { return !QorFindProgram(kComposer).empty(); }

std::string composerText(LPCSTR text) {
  const std::string utf8 = Cp932ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      out += utf8[i];
    } else {
      out += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    }
  }
  return out;
}

namespace {

// Adds "option TEXT" when the text is present; false when it is too long.
bool addText(std::vector<std::string>* words, const char* option, LPCSTR text) {
  if (text == nullptr || text[0] == '\0') return true;
  std::string converted = composerText(text);
  if (converted.size() + 1 > kArgumentBytes) return false;
  words->push_back(option);
  words->push_back(std::move(converted));
  return true;
}

}  // namespace

bool composerWords(const MapiMessage& message, std::vector<std::string>* words) {
  words->assign({kComposer, "--utf8"});
  return addText(words, "--subject", message.lpszSubject) &&
         addText(words, "--body", message.lpszNoteText);
}

ULONG runComposer(const MapiMessage& message) {
  std::vector<std::string> words;
  if (!composerWords(message, &words)) return MAPI_E_TEXT_TOO_LARGE;
  // A composer that is gone or cannot start counts as a failing one.
  return QorRunProgram(words, QOR_PROGRAM_QUIET) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace qor::mapi
