// A host that names its files to get out of the download folder: absolute
// paths, "../", "..\\", names through a folder (also through a lead byte
// that '/' cannot follow), control bytes, the name of a folder and a name
// longer than any path.  The scene lays out the folders such a host aims
// at, the files it sends, and tells afterwards whether anything but the
// download folder's own files changed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qor::testing {

struct HostileFile {
  std::string onLine;     // the name the host gives (Shift-JIS bytes)
  std::string stored;     // the file it becomes in the download folder (system
                          // name); empty: refused
  std::string content;    // what the host sends
  bool longName = false;  // the name longer than a path: refused, or cut by
                          // the protocol into a name in the download folder
};

class HostileScene {
 public:
  // root: the folder the others are in (it is searched for files the
  // names aim at); outside: a folder no transfer may touch (absolute names
  // point into it), made; download and upload: the transfer folders, the
  // download folder with the folders the names aim at made in it; host:
  // the host's own folder, left out of the checks.  longName: the bytes of
  // the over-long name (300, or fewer for a host whose names are its own
  // files' paths, at most 255 bytes each).
  HostileScene(std::string root, std::string outside, std::string download, std::string upload,
               std::string host, size_t longName = 300);

  // The files in the order the host sends them: names that leave a file
  // in the download folder first, then refused names.
  const std::vector<HostileFile>& files() const { return files_; }
  // The file's name as an "--as NAME" option of qorhostemu ("\xHH" for
  // every byte not a letter or digit), and those of all files.
  std::string emulatorName(size_t index) const;
  std::string emulatorNames() const;
  // Writes each file's content to folder/fileN (N its index); returns the
  // names written, as qorhostemu send's operands.
  std::string writeNumberedFiles(const std::string& folder) const;
  // Writes each file at the path its name gives, taken from folder (a
  // folder under the host's own), as a host that sends paths as names
  // (sz -f) needs; absolute names are files in outside.  The operands,
  // shell-quoted.
  std::string writeFilesAtTheirNames(const std::string& folder) const;

  // Upload requests: the name the host asks for, and what the file in the
  // upload folder holds (the file outside of the same name holds other
  // bytes).
  std::vector<std::string> uploadRequests() const;
  static std::string uploadContent() { return "the upload folder's secret\n"; }

  // Empty when, since the scene was laid out, nothing changed in outside,
  // the upload folder and the folders made in the download folder, and no
  // file of a name aimed at is anywhere under root but in the download
  // folder or the host's.  Otherwise what is wrong, one line a finding.
  std::string untouched() const;
  // untouched(), and the download folder holds exactly the stored files
  // with their contents (and at most a file named by a cut of the long
  // name).
  std::string check() const;

 private:
  using Snapshot = std::map<std::string, std::string>;
  Snapshot snapshot() const;

  std::string root_, outside_, download_, upload_, host_;
  std::vector<HostileFile> files_;
  Snapshot before_;
};

}  // namespace qor::testing
