// File names of the test host: the local path of a received file, the name
// shown for a file, and numbered backups.
#pragma once

#include <string>

namespace qorxfer {

constexpr size_t kMaxName = 256;

// 0 for control characters and " * , < = > ? |, else 1.
bool isFileNameChar(unsigned char c);
// The last component of a path ('/' and '\\' separate; the second byte of a
// double-byte character never does), without the characters isFileNameChar
// rejects, at most kMaxName bytes; double-byte characters stay whole.
std::string cleanFileName(const char* path);
// The local path for a name the other side gave: the folder (ending in a
// separator) and the cleaned last component.  Empty when nothing usable is
// left ("", "." or "..") or the path names a folder.
std::string makeLocalPath(const std::string& folder, const char* remoteName);
// Moves an existing file aside to NAME.000 ... NAME.997 (the extension of
// the last component replaced).  True when it was moved or there was no
// file; false when no free name was found or the move failed.
bool renameToNumberedBackup(const char* path);

}  // namespace qorxfer
