// The local file a plug-in's Initialize starts with.
#include "plugin_exports.h"

namespace hostlink {

StartFile noStartFile(const PluginStart&) { return StartFile::kNone; }

StartFile senderOpensFile(const PluginStart& start) {
  return start.receiving ? StartFile::kNone : StartFile::kOpen;
}

StartFile senderGivenFile(const PluginStart& start) {
  return start.receiving ? StartFile::kNone : StartFile::kGiven;
}

bool takeStartFile(TransferStatus* status, StartFile file, const PluginStart& start) {
  if (file == StartFile::kNone) return true;
  // Cleared only past the kNone exit, so a plug-in that starts without a file keeps its status
  // record as it was.
  resetStatus(status);
  if (start.fileName) {
    lstrcpyn(status->localPath, start.fileName, sizeof status->localPath);
    return true;
  }
  // Without a name, kGiven still succeeds and leaves localPath empty; the other kinds ask the
  // host, and its reply of 0 fails the start.
  if (file == StartFile::kGiven) return true;
  return requestChooseFile(start.hostWindow, status, file == StartFile::kSave ? 1 : 0) != 0;
}

}  // namespace hostlink
