// Numbered backups of the test host (received names become paths through
// hostlink::receivedFilePath).
#pragma once

namespace qorxfer {

// Moves an existing file aside to NAME.000 ... NAME.997 (the extension of
// the last component replaced).  True when it was moved or there was no
// file; false when no free name was found or the move failed.
bool renameToNumberedBackup(const char* path);

}  // namespace qorxfer
