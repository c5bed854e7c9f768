// The home directory: where the user's files live (QOR.INI, QOR.KEY,
// QOR.TEL, and by default the logs, downloads and the directory file).
//
// It is the folder named by the environment variable QORDIR (exact,
// case-sensitive name), else the per-user data folder
// $XDG_DATA_HOME/qor/ (by default ~/.local/share/qor/).  Never the install
// folder: the program's libraries live there, the user's data does not.
#pragma once

#include "win.h"

inline constexpr int kHomeDirectoryBytes = 257;
// With a trailing separator; empty until computeHomeDirectory runs.
extern char homeDirectory[kHomeDirectoryBytes];

// Computes homeDirectory (and returns it).
LPCSTR computeHomeDirectory();
// Makes the home directory and its parents when they are missing (as
// ensureFolder does); 1 when it exists afterwards.
int ensureHomeDirectory();

// The folder a transfer uses (with a trailing separator): the download or
// upload setting, or for the default, the data folder itself, its
// subfolder "Download" or "Upload".  Only computed: nothing is made.
void transferFolderPath(bool receiving, LPSTR folder, int size);

// The connection directory's file: Settings.Directory.NetData followed by
// Settings.FileName.Net, within size bytes (cut at a whole character).
void makeNetFilePath(LPSTR buffer, int size);
