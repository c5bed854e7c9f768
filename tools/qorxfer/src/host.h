// qorxfer's host: the plug-ins' host over a Line, with the folders, the
// files to send and the answer to a save question from the command line,
// the console's interrupts, and one report per file.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "line.h"
#include "transfer_host.h"

namespace qorxfer {

struct FileReport {
  std::string name;
  uint32_t bytes = 0;
  bool ok = false;
  std::string reason;
};

class TransferHost : public hostlink::TransferHost {
 public:
  TransferHost(hostlink::HostLine& line, bool receiving)
      : hostlink::TransferHost(line, receiving) {}

  void setFolders(std::string download, std::string upload);
  void setFilesToSend(const std::vector<std::string>& files);
  // The name in the download folder given to a plug-in that asks where to
  // save (none: the question is answered "cancelled").
  void setSaveName(std::string name) { saveName_ = std::move(name); }
  // Called to pass a cancel on to the plug-in (its Cancel export).
  void setCancelHook(std::function<void()> hook) { cancelHook_ = std::move(hook); }
  // Called to process one queued message; returns after at most one.
  void setPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // Polled while waiting: how many times the user has asked to stop.
  void setInterruptCount(std::function<int()> count) { interruptCount_ = std::move(count); }

  // The plug-in's status block, read for the bytes of the file under way
  // whenever it shows its status; null after the run (the bytes are read
  // once more then, so a file cut off reports what arrived).
  void watchStatus(const TransferStatus* status);

  // After the run: the files with their results, those never started last.
  std::vector<FileReport> finish();

 protected:
  void pump() override {
    if (pump_) pump_();
  }
  void cancelPlugin() override {
    if (cancelHook_) cancelHook_();
  }
  int interrupts() override { return interruptCount_ ? interruptCount_() : 0; }
  void showStatus() override { noteProgress(); }
  LRESULT fileDone(TransferStatus* status) override;
  std::string transferFolder(bool receiving) override {
    return receiving ? downloadFolder_ : uploadFolder_;
  }
  void pathMade(TransferStatus* status, const char* remote) override;
  void fileAskedAbout(const TransferStatus& status) override;
  LRESULT chooseSend(TransferStatus* status) override;
  LRESULT chooseSave(TransferStatus* status) override;

 private:
  // A report for the file `name` at local path `path` (empty when not known).
  void startFile(const std::string& name, const std::string& path = std::string());
  void endOpenFile(const char* reason);
  void noteProgress();

  std::string downloadFolder_ = ".";
  std::string uploadFolder_ = ".";
  std::deque<std::string> toSend_;
  std::string saveName_;
  std::vector<FileReport> reports_;
  bool fileOpen_ = false;
  std::string openPath_;  // the local path of the open report's file
  const TransferStatus* status_ = nullptr;
  std::function<void()> cancelHook_;
  std::function<void()> pump_;
  std::function<int()> interruptCount_;
};

}  // namespace qorxfer
