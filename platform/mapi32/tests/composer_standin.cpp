/*
 * Puts a shell script in the mail composer's place, so that code which runs the composer can be
 * tested by what it passed. Each run of the script records its arguments, environment and open
 * descriptors in a folder of its own, which is read back into ComposerCall values; mailtoFields
 * then decodes the recorded URI. The script and the test share only files: the record folders and
 * the status to exit with. PATH and the current folder are changed for the whole process and put
 * back by the destructors.
 */
#include "composer_standin.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files.h"

namespace qor::mailtest {
namespace {

// The shell's descriptors are listed first, by a child that writes the
// list itself (a redirection would open one in the shell); then its
// environment, and the arguments, each ended by a NUL byte.
std::string script(const std::string& record, const std::string& statusFile) {
  // The shell expands $$ to its own process id even in the find command, so the listing is of the
  // shell's descriptors and each run gets its own call folder. Without a status file the script
  // exits 0.
  return "#!/bin/sh\n"
         "call='" +
         record +
         "'/call-$$\n"
         "/bin/mkdir \"$call\"\n"
         "/usr/bin/find /proc/$$/fd/ -mindepth 1 -fprintf \"$call/fds\" '%f %l\\n'\n"
         "/usr/bin/env > \"$call/env\"\n"
         "for word in \"$@\"; do printf '%s\\0' \"$word\"; done > \"$call/args\"\n"
         "status=0\n"
         "if [ -f '" +
         statusFile + "' ]; then read status < '" + statusFile +
         "'; fi\n"
         "exit \"$status\"\n";
}

bool writeProgram(const std::string& path, const std::string& text) {
  {
    // The inner block closes the file before anyone runs it: Linux refuses to execute a file still
    // open for writing.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) return false;
  }
  return chmod(path.c_str(), 0755) == 0;
}

std::vector<std::string> splitOn(const std::string& text, char end) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The end character closes a part rather than separating two, so "a", NUL, NUL gives "a" and an
  // empty part, with nothing after the last NUL. Empty arguments therefore survive.
  while (start < text.size()) {
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    parts.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return parts;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are not what the program writes
}

}  // namespace

// Returns names and values in turn. On refusal the list holds a marker and then the arguments, so
// a failed comparison shows what was received.
std::vector<std::string> mailtoFields(const std::vector<std::string>& arguments) {
  std::vector<std::string> refused{"not a mailto: URI"};
  refused.insert(refused.end(), arguments.begin(), arguments.end());
  const std::string scheme = "mailto:";
  if (arguments.size() != 1 || arguments[0].rfind(scheme, 0) != 0) return refused;
  const std::string& uri = arguments[0];
  std::vector<std::string> fields;
  if (uri.size() == scheme.size()) return fields;
  if (uri[scheme.size()] != '?') return refused;
  for (const std::string& field : splitOn(uri.substr(scheme.size() + 1), '&')) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos) return refused;
    fields.push_back(field.substr(0, equals));
    std::string value;
    for (size_t i = equals + 1; i < field.size(); ++i) {
      const char c = field[i];
      if (c == '%') {
        // Both digits must lie inside the field: "%5C" gives 5 * 16 + 12 = 92, a backslash, while
        // a field ending in "%5" is refused.
        const int high = i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
        if (low < 0) return refused;
        value += static_cast<char>(high * 16 + low);
        i += 2;
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~') {
        value += c;
      } else {
        return refused;
      }
    }
    fields.push_back(value);
  }
  return fields;
}

ComposerStandIn::ComposerStandIn() : folder_("qorcomposer") {
  if (!folder_.ok()) return;
  const char* path = getenv("PATH");
  savedPath_ = path != nullptr ? path : "";
  std::filesystem::create_directory(folder_ / "bin");
  std::filesystem::create_directory(folder_ / "record");
  if (!writeProgram(folder_ / "bin/xdg-email", script(folder_ / "record", folder_ / "status")))
    return;
  putFirstOnPath("");
  ok_ = true;
}

ComposerStandIn::~ComposerStandIn() { setenv("PATH", savedPath_.c_str(), 1); }

void ComposerStandIn::exitWith(int status) { std::ofstream(folder_ / "status") << status << "\n"; }

// Directory order is unspecified, so the calls need not come in the order they ran.
std::vector<ComposerCall> ComposerStandIn::calls() const {
  std::vector<ComposerCall> calls;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "record")) {
    ComposerCall call;
    call.arguments = splitOn(qor::testing::contentsOf(entry.path() / "args"), '\0');
    call.descriptors = splitOn(qor::testing::contentsOf(entry.path() / "fds"), '\n');
    call.environment = splitOn(qor::testing::contentsOf(entry.path() / "env"), '\n');
    calls.push_back(call);
  }
  return calls;
}

// The folder is made again because the script's mkdir creates only the last level.
void ComposerStandIn::clear() {
  std::filesystem::remove_all(folder_ / "record");
  std::filesystem::create_directory(folder_ / "record");
}

void ComposerStandIn::remove() { setenv("PATH", (folder_ / "empty").c_str(), 1); }

// The former PATH is left out, so an installed composer cannot be found. An empty entry is
// skipped, as it would mean the current folder.
void ComposerStandIn::putFirstOnPath(const std::string& entry) {
  std::string path = folder_ / "bin";
  if (!entry.empty()) path = entry + ":" + path;
  setenv("PATH", path.c_str(), 1);
}

RelativeDecoy::RelativeDecoy() : folder_("qordecoy") {
  if (!folder_.ok()) return;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return;
  savedCwd_ = cwd;
  std::filesystem::create_directory(folder_ / relativeFolder());
  const std::string mark = folder_ / "decoy-ran";
  // One in a relative folder, one in the current folder itself.
  const std::string decoy = "#!/bin/sh\n: > '" + mark + "'\nexit 0\n";
  if (!writeProgram(folder_ / (relativeFolder() + "/xdg-email"), decoy) ||
      !writeProgram(folder_ / "xdg-email", decoy))
    return;
  if (chdir(folder_.path().c_str()) != 0) return;
  ok_ = true;
}

// The current folder is left before folder_ is destroyed.
RelativeDecoy::~RelativeDecoy() {
  if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) {
  }
}

bool RelativeDecoy::ran() const { return std::filesystem::exists(folder_ / "decoy-ran"); }

}  // namespace qor::mailtest
