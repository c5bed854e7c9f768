// Internal: whole-file reads and crash-safe replacement of settings files.
#pragma once

#include <sys/types.h>

#include <string>

namespace qor::platform {

// Reads a whole file of at most maxBytes.  False with errno set when it
// cannot be read (ENOENT when missing, EFBIG when larger than maxBytes).
bool readWholeFile(const std::string& path, std::string& contents, size_t maxBytes);

// Replaces a file's contents through a temporary file in the same folder
// (".NAME.XXXXXX", locked while it lives), renamed over the file, so
// readers see either the old or the new contents.  Durable: the data and
// the folder are flushed to disk as well, so a crash too leaves one or the
// other; otherwise the file system's ordering of a replacing rename is
// relied on (ext4, xfs and btrfs write the data first).  kKeep: an
// existing file keeps its mode, a new one gets newMode; kPrivate: the file
// ends mode 0600 whatever it had (it may hold passwords).  A symbolic link
// is followed.  False with errno set on failure (the old file is then
// untouched).
enum class Durability { kFlushed, kOrdered };
enum class FileMode { kKeep, kPrivate };
bool replaceFileAtomically(const std::string& path, const std::string& contents, mode_t newMode,
                           Durability durability = Durability::kFlushed,
                           FileMode fileMode = FileMode::kKeep);

// Removes the temporary files of the file's replacements that a killed
// process left behind; a replacement still in progress (its temporary file
// locked) is left alone.  The number removed.
int removeLeftoverTemporaries(const std::string& path);
// The same, once a process for each path (the first call for a path
// sweeps, later ones do nothing).
void removeLeftoverTemporariesOnce(const std::string& path);

// The per-user configuration folder: $XDG_CONFIG_HOME/qor, by default
// ~/.config/qor (no trailing '/').
std::string configFolder();

// Makes a folder and the missing folders above it, each mode 0700; true
// when the folder is there afterwards, else false with errno set (ENOTDIR
// when a file stands in its place).
bool createFolderPath(const std::string& folder);
// The same for the folder of a file's path (not the last component).
bool createParentFolders(const std::string& path);

}  // namespace qor::platform
