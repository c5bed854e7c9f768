// qorxfer's host: folders, files to send, reports.
#include "host.h"

#include "received_name.h"

namespace qorxfer {

void TransferHost::setFolders(std::string download, std::string upload) {
  downloadFolder_ = std::move(download);
  uploadFolder_ = std::move(upload);
}

void TransferHost::setFilesToSend(const std::vector<std::string>& files) {
  toSend_.assign(files.begin(), files.end());
  if (!toSend_.empty()) toSend_.pop_front();  // the first goes to Initialize
}

// Closing the previous report first leaves at most one open, and it is the last in reports_. The
// new one starts as not ok, and only fileDone changes that.
void TransferHost::startFile(const std::string& name, const std::string& path) {
  endOpenFile("not finished");
  reports_.push_back(FileReport{name, 0, false, std::string()});
  fileOpen_ = true;
  openPath_ = path;
}

// The old status is read once more before it is replaced, so the open file keeps its last byte
// count. The pointer is kept for later reads, so its target must stay alive until another, or
// null, is set.
void TransferHost::watchStatus(const TransferStatus* status) {
  noteProgress();
  status_ = status;
}

void TransferHost::noteProgress() {
  if (fileOpen_ && status_ != nullptr) reports_.back().bytes = status_->bytesDone;
}

// Does nothing when no file is open, so callers need not check. The bytes counted so far stay in
// the report.
void TransferHost::endOpenFile(const char* reason) {
  if (!fileOpen_) return;
  reports_.back().reason = reason;
  fileOpen_ = false;
}

void TransferHost::pathMade(TransferStatus* status, const char* remote) {
  const std::string name = status->displayName;
  startFile(name.empty() ? std::string(remote) : name, status->localPath);
  // An empty local path means the name was refused. The report is opened first so that the refusal
  // is still listed.
  if (status->localPath[0] == '\0') endOpenFile("refused name");
}

void TransferHost::fileAskedAbout(const TransferStatus& status) {
  // The file whose path was just made (a receive asking about a file it
  // will resume or move aside) or named keeps its one report.
  const bool known = fileOpen_ && !reports_.empty() &&
                     (reports_.back().name == status.localPath || openPath_ == status.localPath);
  if (!known) startFile(status.localPath, status.localPath);
}

LRESULT TransferHost::chooseSend(TransferStatus* status) {
  if (toSend_.empty()) return 0;
  // A file still open when the next is requested never reached fileDone, so it is reported as one
  // that could not be opened.
  endOpenFile("cannot open");
  lstrcpyn(status->localPath, toSend_.front().c_str(), sizeof status->localPath);
  toSend_.pop_front();
  return 1;
}

LRESULT TransferHost::chooseSave(TransferStatus* status) {
  if (saveName_.empty()) return 0;  // no one to ask
  const std::string path = hostlink::receivedFilePath(downloadFolder_.c_str(), saveName_.c_str());
  const std::string name = hostlink::receivedFileName(saveName_.c_str());
  lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
  lstrcpyn(status->displayName, name.c_str(), sizeof status->displayName);
  startFile(name, path);
  if (path.empty()) endOpenFile("refused name");
  return 1;
}

LRESULT TransferHost::fileDone(TransferStatus* status) {
  // A file can finish without having been announced; it gets its report here, so that back() below
  // is its own.
  if (!fileOpen_) startFile(receiving() ? status->displayName : status->localPath);
  FileReport& report = reports_.back();
  report.bytes = status->bytesDone;
  report.ok = true;
  // The cancel is tested before the size, so a skipped file is not called incomplete. Only sends
  // compare sizes: 600 of 1000 bytes sent is "incomplete", while a receive with the same counts
  // stays ok.
  if (status->statusCode == XST_REMOTE_CANCEL) {
    report.ok = false;
    report.reason = "skipped by the other side";
  } else if (!receiving() && status->bytesDone != status->fileSize) {
    report.ok = false;
    report.reason = "incomplete";
  }
  fileOpen_ = false;
  // A sender with more files in this run is told to ask for the next.
  return !receiving() && !toSend_.empty() ? 1 : 0;
}

std::vector<FileReport> TransferHost::finish() {
  if (!cancelled()) flush();
  endOpenFile(stopped() || lineGone() ? "cut off" : "not finished");
  for (const std::string& name : toSend_)
    reports_.push_back(FileReport{name, 0, false, "not sent"});
  // Emptying the queue keeps a second call from listing the same files as unsent again.
  toSend_.clear();
  return reports_;
}

}  // namespace qorxfer
