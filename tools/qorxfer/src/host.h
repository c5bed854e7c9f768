// The test host: serves a plug-in's requests over a Line, the way the
// transfer window serves them over a port, and keeps one report per file.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "line.h"
#include "xfer_contract.h"

namespace qorxfer {

struct FileReport {
  std::string name;
  uint32_t bytes = 0;
  bool ok = false;
  std::string reason;
};

class TransferHost {
 public:
  // Time limits the transfer window does not have: a line that takes no
  // byte, or delivers none to a block receive, for this long ends the wait.
  static constexpr DWORD kStallMs = 10000;
  static constexpr DWORD kDrainQuietMs = 5000;
  static constexpr DWORD kDrainMaxMs = 30000;
  static constexpr DWORD kSliceMs = 100;
  // Bytes to send are held up to this many before they are written; every
  // request that reads from the other side writes them first (without
  // waiting for the line when bytes are already here to be read).
  static constexpr size_t kTransmitBuffer = 16384;
  // Held bytes fewer than kAnswerMax are an answer: it goes out as soon as
  // the plug-in reads, unless kDataBatch bytes or more are still here to be
  // handed out (it then goes with the answers to those, a moment later).
  // More are data (blocks of a window): while bytes already here are read
  // they wait until kDataBatch are held, so a window goes out in a few
  // writes, not one block at a time.
  static constexpr size_t kAnswerMax = 128;
  static constexpr size_t kDataBatch = 1024;
  // How often a query of waiting bytes reads the line (more often while
  // bytes keep arriving).
  static constexpr DWORD kCountPollMs = 2;
  // Queries of waiting bytes per message pumped.
  static constexpr unsigned kPumpEvery = 32;
  // The largest block a plug-in takes in one receive request.
  static constexpr size_t kBlockMax = 1024;

  TransferHost(Line& line, bool receiving) : line_(line), receiving_(receiving) {}

  void setFolders(std::string download, std::string upload);
  void setFilesToSend(const std::vector<std::string>& files);
  // The name in the download folder given to a plug-in that asks where to
  // save (none: the question is answered "cancelled").
  void setSaveName(std::string name) { saveName_ = std::move(name); }
  // Called to pass a cancel on to the plug-in (its Cancel export).
  void setCancelHook(std::function<void()> hook) { cancelHook_ = std::move(hook); }
  // Called to process one queued message; returns after at most one.
  void setPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // Polled while waiting: how many times the user has asked to stop.  The
  // first request cancels the transfer; the abort run's draining of the
  // line stops only at a further one.
  void setInterruptCount(std::function<int()> count) { interruptCount_ = std::move(count); }

  // The plug-in's status block, read for the bytes of the file under way
  // whenever it shows its status; null after the run (the bytes are read
  // once more then, so a file cut off reports what arrived).
  void watchStatus(const TransferStatus* status);

  LRESULT serve(UINT id, LPARAM lParam);
  void cancel();
  // Writes what is held for sending; false when the line took nothing for
  // the stall limit or is gone (the transfer is then cancelled).
  bool flush();
  // Writes what is held for sending as far as the line takes it at once,
  // an answer or a batch of data (above): a plug-in that turns to reading
  // has ended what it had to say (an acknowledgement, a part of a window),
  // so the other side hears it while the bytes already here are served.
  void sendWaiting();

  // After the run: the files with their results, those never started last.
  std::vector<FileReport> finish();
  bool lineEnded() const { return line_.ended(); }

 private:
  LRESULT recvChar(LPARAM seconds);
  LRESULT recvBlock(BYTE* buffer, size_t length);
  LRESULT sendBytes(const BYTE* data, size_t length);
  LRESULT wait(LPARAM seconds);
  LRESULT drain();
  LRESULT recvCount();
  void makePath(TransferStatus* status);
  void fileInfo(TransferStatus* status);
  LRESULT chooseSend(TransferStatus* status);
  LRESULT chooseSave(TransferStatus* status);
  LRESULT fileDone(TransferStatus* status);
  void setFileTime(TransferStatus* status);
  // A report for the file `name` at local path `path` (empty when not known).
  void startFile(const std::string& name, const std::string& path = std::string());
  void endOpenFile(const char* reason);
  void noteProgress();
  void pump();
  bool stopRequested();  // cancelled, interrupted or the line gone
  bool readLine(DWORD timeoutMs);

  Line& line_;
  bool receiving_;
  bool cancelled_ = false;
  bool stopped_ = false;  // cancelled at some time in this run
  std::string downloadFolder_ = ".";
  std::string uploadFolder_ = ".";
  std::deque<std::string> toSend_;
  std::string saveName_;
  std::vector<FileReport> reports_;
  bool fileOpen_ = false;
  std::string openPath_;  // the local path of the open report's file
  const TransferStatus* status_ = nullptr;
  DWORD lastCountPoll_ = 0;
  bool lastReadGot_ = false;  // the last read of the line found bytes
  bool charRead_ = false;     // the last request was XFER_RECV_CHAR and gave a byte
  unsigned countQueries_ = 0;
  std::function<void()> cancelHook_;
  std::function<void()> pump_;
  std::function<int()> interruptCount_;
  int interruptsSeen_ = 0;
  int interrupts();
};

}  // namespace qorxfer
