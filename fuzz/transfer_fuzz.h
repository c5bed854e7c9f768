// One transfer plug-in's run against the plug-ins' host over a scripted
// line, the piece every protocol's fuzz target shares: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start (as it is, or as frames the target encodes
// with correct checks so that the fuzzer reaches past them).  The host
// keeps its own clock: a wait for the line moves it on at once, and the
// line ends once its bytes are used up and it has been quiet for a minute,
// so a wait without a time limit ends too.  A run that polls a quiet line
// is given up as a user would, with a cancel.  Received files are made in
// a folder of the run's own under one fixed name, whatever name the other
// side offers; an upload sends a file of 3000 bytes.
//
// A protocol is a struct with the context's type, the file's fixed name,
// the bits of the choice byte (upload, framed input, a file of that name
// already there, it can be moved aside; 0 for a choice it does not have)
// and:
//   static void prepare(Context&, uint8_t choices);  // before either run
//   static void frames(std::deque<BYTE>& out, const Context&, const uint8_t*, size_t);
//   static void download(Context&, uint8_t choices);
//   static void upload(Context&, uint8_t choices);
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hostlink.h"
#include "scratch_folder.h"
#include "transfer_host.h"

namespace qor::fuzz {

class ScriptedLine : public hostlink::HostLine {
 public:
  static constexpr DWORD kQuietLimitMs = 60000;
  std::deque<BYTE> incoming;
  DWORD clock = 0;
  DWORD quietSince = 0;

  int read(uint8_t* into, size_t most, DWORD waitMs) override {
    if (incoming.empty()) {
      clock += waitMs;
      return clock - quietSince > kQuietLimitMs ? -1 : 0;
    }
    size_t n = 0;
    for (; n < most && !incoming.empty(); ++n) {
      into[n] = incoming.front();
      incoming.pop_front();
    }
    quietSince = clock;
    return static_cast<int>(n);
  }
  int write(const uint8_t*, size_t length, DWORD) override { return static_cast<int>(length); }
  int waiting() override { return static_cast<int>(incoming.size()); }
  void discardInput() override { incoming.clear(); }
};

class ScriptedHost : public hostlink::TransferHost {
 public:
  ScriptedHost(ScriptedLine& line, std::string folder, const char* fileName, bool canMoveAside)
      : hostlink::TransferHost(line, true),
        line_(line),
        folder_(std::move(folder)),
        fileName_(fileName),
        canMoveAside_(canMoveAside) {}
  TransferContextHead* head = nullptr;

 protected:
  DWORD now() override { return line_.clock; }
  void idle(DWORD ms) override { line_.clock += ms; }
  // A quiet line while the run polls: the user gives up.
  void pump() override {
    if (line_.incoming.empty() && ++idlePolls_ > 100) ++interrupts_;
  }
  int interrupts() override { return interrupts_; }
  void cancelPlugin() override {
    if (head != nullptr) head->cancelFlag = 1;
  }
  std::string transferFolder(bool) override { return folder_; }
  void pathMade(TransferStatus* status, const char*) override { fixedPath(status); }
  LRESULT chooseSave(TransferStatus* status) override {
    fixedPath(status);
    return 1;
  }
  LRESULT backup(const char* path) override {
    if (!canMoveAside_) return 0;
    std::rename(path, (folder_ + "/aside").c_str());
    return 1;
  }

 private:
  void fixedPath(TransferStatus* status) {
    lstrcpyn(status->localPath, (folder_ + "/" + fileName_).c_str(), sizeof status->localPath);
    lstrcpyn(status->displayName, fileName_, sizeof status->displayName);
  }

  ScriptedLine& line_;
  std::string folder_;
  const char* fileName_;
  bool canMoveAside_;
  int idlePolls_ = 0;
  int interrupts_ = 0;
};

inline ScriptedHost* currentHost = nullptr;
inline LRESULT routeToHost(HWND, UINT id, LPARAM lParam) { return currentHost->serve(id, lParam); }

template <class Protocol>
int runTransfer(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choices = data[0];
  const std::string& folder = scratchFolder();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  auto context = std::make_unique<typename Protocol::Context>();
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  Protocol::prepare(*context, choices);
  ScriptedLine line;
  if (choices & Protocol::kFramed) {
    Protocol::frames(line.incoming, *context, data + 1, size - 1);
  } else {
    line.incoming.assign(data + 1, data + size);
  }
  const bool upload = (choices & Protocol::kUpload) != 0;
  ScriptedHost host(line, folder, Protocol::kFileName, (choices & Protocol::kMoveAside) != 0);
  host.head = &context->head;
  if (choices & Protocol::kExisting) {
    std::ofstream(folder + "/" + Protocol::kFileName, std::ios::binary) << std::string(1500, 'o');
  }
  if (upload) {
    const std::string path = folder + "/upload.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'u');
    lstrcpyn(context->status.localPath, path.c_str(), sizeof context->status.localPath);
    lstrcpyn(context->status.displayName, "upload.bin", sizeof context->status.displayName);
    context->status.fileSize = 3000;
  }
  currentHost = &host;
  hostlink::setRequestRoute(routeToHost);
  if (upload) {
    Protocol::upload(*context, choices);
  } else {
    Protocol::download(*context, choices);
  }
  if (context->status.fileHandle != 0) hostlink::closeFile(context->status.fileHandle);
  hostlink::setRequestRoute(nullptr);
  currentHost = nullptr;
  return 0;
}

}  // namespace qor::fuzz
