// qormail [--from ADDRESS] [--] SUBJECT: sends a mail through the core's
// SendMail as the terminal window's mail command does: the configured
// address (or ADDRESS), user name and password, the subject, and the body
// read from standard input.  Texts on the command line and the input are
// UTF-8.  Exit 0 when SendMail returned 1, 1 when it returned 0 (or the
// core could not be loaded), 2 on bad arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/home.h"
#include "shell/settings.h"
#include "win.h"

namespace {

constexpr int kExitSent = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;
// More input than this could never pass as one argument of the composer.
constexpr size_t kBodyLimit = 1024 * 1024;

int usage() {
  std::fprintf(stderr, "usage: qormail [--from ADDRESS] [--] SUBJECT < BODY\n");
  return kExitBadArguments;
}

// Error boxes of the libraries go to standard error.
int boxToStandardError(HWND, LPCSTR text, LPCSTR, UINT) {
  std::fprintf(stderr, "qormail: %s\n", Cp932ToUtf8(text != nullptr ? text : "").c_str());
  return IDOK;
}

// All of standard input; false when it holds more than the limit.
bool readBody(std::string* body) {
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) {
    body->append(block, n);
    if (body->size() > kBodyLimit) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* from = nullptr;
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--from") == 0) {
    if (next + 1 >= argc) return usage();
    from = argv[next + 1];
    next += 2;
  }
  // "--" lets a subject begin with a minus sign; otherwise it is an
  // option qormail does not know.
  const bool optionsEnded = next < argc && std::strcmp(argv[next], "--") == 0;
  if (optionsEnded) ++next;
  if (argc - next != 1 || (!optionsEnded && argv[next][0] == '-')) return usage();
  const char* subjectText = argv[next];

  std::string body;
  if (!readBody(&body)) {
    std::fprintf(stderr, "qormail: the body is longer than %zu bytes\n", kBodyLimit);
    return kExitFailed;
  }

  SetMessageBoxPresenter(boxToStandardError);
  if (!loadResourceLibrary()) return kExitFailed;
  readDriverName();
  if (!bindCoreDriver()) {
    unloadLibraries();
    return kExitFailed;
  }
  computeHomeDirectory();
  loadSettings();
  const std::string address = from != nullptr ? Utf8ToCp932(from) : Settings.Mail.Address;
  const std::string subject = Utf8ToCp932(subjectText);
  const std::string text = Utf8ToCp932(body);
  const BOOL sent = core.SendMail(nullptr, address.c_str(), Settings.Mail.UserName,
                                  Settings.Mail.Password, subject.c_str(), text.c_str());
  if (!sent) std::fprintf(stderr, "qormail: the mail was not sent\n");
  unloadLibraries();
  return sent ? kExitSent : kExitFailed;
}
