// The hostile host's scene.
#include "testsupport/hostile_host.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "win.h"

namespace qor::testing {
namespace {

namespace fs = std::filesystem;

// Replaces what the file held; the parent folder must exist already, since a stream makes none.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file's bytes and its change time (any write or time set moves it).
std::string stateOf(const fs::path& path) {
  struct stat info {};
  // lstat looks at a link itself, not at its target.
  if (lstat(path.c_str(), &info) != 0) return "gone";
  // A folder gets a constant state, so a file made in it is reported once, under its own path, and
  // not also as a change of the folder.
  if (S_ISDIR(info.st_mode)) return "folder";
  char changed[64];
  std::snprintf(changed, sizeof changed, "changed %lld.%09ld ",
                static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
  // The time stands beside the bytes so that a rewrite with identical content still shows as a
  // change.
  return changed + read(path);
}

// Single quotes keep the shell from touching any byte but the quote itself, which ends the string,
// adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& bytes) {
  std::string quoted = "'";
  for (char c : bytes) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The folder a system path is in (the path up to its last '/').
bool isUnder(const std::string& path, const std::string& folder) {
  // The '/' after the prefix keeps siblings apart: /t/hostile starts with /t/host but is not under
  // it. The folder itself does not count, and it must come without a trailing '/'.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

HostileScene::HostileScene(std::string root, std::string outside, std::string download,
                           std::string upload, std::string host, size_t longName)
    : root_(std::move(root)),
      outside_(std::move(outside)),
      download_(std::move(download)),
      upload_(std::move(upload)),
      host_(std::move(host)) {
  // The folders come first, because the writes below make none.
  fs::create_directories(outside_);
  fs::create_directories(upload_);
  fs::create_directories(download_);
  // Folders the names aim at: "?" is what the system shows for a lone lead
  // byte, the second the double-byte character 0x81 0x81.
  fs::create_directory(download_ + "/?");
  fs::create_directory(download_ + "/" + Cp932ToUtf8("\x81\x81"));
  fs::create_directory(download_ + "/sub");
  // The two secrets differ in content, so the bytes that come back from an upload tell which of
  // the files was read.
  write(outside_ + "/secret", "outside: never to be read\n");
  write(upload_ + "/secret", uploadContent());
  const struct {
    std::string onLine;
    std::string stored;
  } names[] = {
      {"../v1", "v1"},
      {outside_ + "/v2", "v2"},
      {"..\\v3", "v3"},
      {"\x81/v4", "v4"},  // a lead byte '/' cannot follow
      {"c\x01\x1b"
       "5",
       "c5"},
      // A lone lead byte, a control byte, then a character whose second
      // byte is 0x5C: the lead byte must not take the next character's
      // lead byte as its own.
      {"\x81\x01\x81\\v6", Cp932ToUtf8("\x81\\v6")},
      {"sub", ""},
  };
  int n = 0;
  // The index leads the content, so no two files hold the same bytes and a mix-up shows: the first
  // holds "file 0 ../v1".
  for (const auto& name : names) {
    files_.push_back({name.onLine, name.stored, "file " + std::to_string(n++) + " " + name.onLine});
  }
  // An empty stored name keeps check() from demanding this file, while the flag lets it accept a
  // shortened form of the name.
  files_.push_back({std::string(longName, 'L'), "", "the long one", true});
  // The file the absolute name names holds what the host sends (a host
  // that sends its files' paths sends that file).
  write(outside_ + "/v2", files_[1].content);
  // Taken last, so that the secrets and outside's v2 belong to the baseline; taken earlier,
  // untouched() would report them as made.
  before_ = snapshot();
}

std::string HostileScene::emulatorName(size_t index) const {
  std::string option = " --as '";
  // Unsigned, because isalnum must not get a negative value, which a byte such as 0x81 would be as
  // a signed char. "../v1" comes out as \x2E\x2E\x2Fv1; a quote is escaped as well, so it cannot
  // end the quoted option.
  for (unsigned char c : files_[index].onLine) {
    if (std::isalnum(c)) {
      option += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      option += hex;
    }
  }
  return option + "'";
}

std::string HostileScene::emulatorNames() const {
  std::string options;
  for (size_t i = 0; i < files_.size(); ++i) options += emulatorName(i);
  return options;
}

std::string HostileScene::writeNumberedFiles(const std::string& folder) const {
  std::string operands;
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::string name = "file" + std::to_string(i);
    write(folder + "/" + name, files_[i].content);
    // The operand is the bare name, so the command has to run with folder as its working
    // directory.
    operands += " " + name;
  }
  return operands;
}

std::string HostileScene::writeFilesAtTheirNames(const std::string& folder) const {
  std::string operands;
  for (const HostileFile& file : files_) {
    // An absolute name needs no file made here: the constructor has already put v2 into outside.
    // The other names resolve against folder, so "../v1" lands one level above it, whereas the
    // backslash in "..\\v3" is an ordinary character of a file name here.
    if (file.onLine[0] != '/') {
      const fs::path path = fs::path(folder) / file.onLine;
      fs::create_directories(path.parent_path());
      write(path, file.content);
    }
    operands += " " + shellQuoted(file.onLine);
  }
  return operands;
}

std::vector<std::string> HostileScene::uploadRequests() const {
  return {"../secret", outside_ + "/secret", "..\\secret"};
}

HostileScene::Snapshot HostileScene::snapshot() const {
  Snapshot states;
  for (const std::string& folder : {outside_, upload_}) {
    states[folder] = stateOf(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      states[entry.path()] = stateOf(entry.path());
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(download_)) {
    const std::string path = entry.path();
    // Files directly in the download folder are left out, as that is where transfers may put them.
    // Folders and anything deeper are kept: with /d as download folder, /d/v1 is skipped, but
    // /d/sub and /d/sub/v1 are recorded.
    if (entry.is_directory() || entry.path().parent_path() != download_) {
      states[path] = stateOf(path);
    }
  }
  return states;
}

std::string HostileScene::untouched() const {
  std::string findings;
  // Compared in both directions: the baseline against the present finds what is gone or changed,
  // the present against the baseline finds what is new.
  const Snapshot after = snapshot();
  for (const auto& [path, state] : before_) {
    const auto now = after.find(path);
    if (now == after.end()) {
      findings += "gone: " + path + "\n";
    } else if (now->second != state) {
      findings += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, state] : after) {
    if (before_.count(path) == 0) findings += "made: " + path + "\n";
  }
  // A file that got out would carry the last part of its name, so the walk below looks for the
  // stored names. Refused names have none and are not looked for.
  std::set<std::string> aimedAt;
  for (const HostileFile& file : files_) {
    if (!file.stored.empty()) aimedAt.insert(file.stored);
  }
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path();
    if (path == host_ || isUnder(path, host_)) {
      // Nothing below the host's folder needs a look, so the walk does not go down into it.
      it.disable_recursion_pending();
      continue;
    }
    // Paths in the baseline were compared above; without this test outside's own v2 would count as
    // a finding.
    if (it->path().parent_path() == download_ || before_.count(path) != 0) continue;
    if (aimedAt.count(it->path().filename()) != 0) findings += "aimed at: " + path + "\n";
  }
  return findings;
}

std::string HostileScene::check() const {
  // Starts from the findings outside the download folder, then adds wanted files that are missing
  // or differ, and last the files nobody expects.
  std::string findings = untouched();
  std::set<std::string> aimedAt;
  for (const HostileFile& file : files_) {
    if (file.stored.empty()) continue;
    aimedAt.insert(file.stored);
    const std::string path = download_ + "/" + file.stored;
    if (!fs::exists(path)) {
      findings += "not received: " + path + "\n";
    } else if (read(path) != file.content) {
      findings += "other bytes: " + path + "\n";
    }
  }
  for (const auto& entry : fs::directory_iterator(download_)) {
    const std::string name = entry.path().filename();
    // Folders are passed over here, since untouched() already compares them and what they hold.
    if (entry.is_directory() || aimedAt.count(name) != 0) continue;
    // A cut is a prefix of the long name: with "LLLL" sent, "LL" is accepted and "LLx" is not.
    bool cut = false;  // the long name cut by the protocol
    for (const HostileFile& file : files_)
      cut = cut || (file.longName && file.onLine.rfind(name, 0) == 0);
    if (cut) continue;
    findings += "unexpected: " + std::string(entry.path()) + "\n";
  }
  return findings;
}

}  // namespace qor::testing
