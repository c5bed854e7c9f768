// The MLink receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 1 a file of that name already
// there, bit 2 it can be moved aside.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ml_context.h"
#include "scratch_folder.h"

namespace {

using namespace mlink;

struct FuzzHost {
  std::deque<BYTE> incoming;
  TransferStatus* status = nullptr;
  std::string folder;
  bool canMoveAside = false;

  LRESULT answer(UINT id, LPARAM lParam) {
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) return 1;
    switch (id) {
      case XFER_SEND_128:
      case XFER_SEND_1024:
      case XFER_SEND_CHAR:
        return 1;
      case XFER_MAKE_PATH:
        lstrcpyn(status->localPath, (folder + "/received").c_str(), sizeof status->localPath);
        lstrcpyn(status->displayName, "received", sizeof status->displayName);
        return 0;
      case XFER_BACKUP_FILE:
        if (!canMoveAside) return 0;
        std::rename(reinterpret_cast<const char*>(lParam), (folder + "/aside").c_str());
        return 1;
      case XFER_RECV_COUNT:
        return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
      case XFER_RECV_CHAR: {
        if (incoming.empty()) return 0;  // a time-out at once
        const BYTE byte = incoming.front();
        incoming.pop_front();
        return 0x10000 | byte;
      }
      case XFER_RECV_128:
      case XFER_RECV_1024: {
        const size_t n = id == XFER_RECV_128 ? 128 : 1024;
        if (incoming.size() < n) return 0;
        for (size_t i = 0; i < n; ++i) {
          reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
          incoming.pop_front();
        }
        return 1;
      }
      case XFER_FILE_INFO:
        lstrcpyn(status->displayName, "upload.bin", sizeof status->displayName);
        status->fileSize = 3000;
        status->fileTime = 1000000000;
        return 1;
      case XFER_WAIT:
        return 1;
      default:
        return 0;
    }
  }
};

FuzzHost* current = nullptr;
LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choices = data[0];
  const std::string folder = qor::fuzz::scratchFolder();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  FuzzHost host;
  host.folder = folder;
  host.canMoveAside = (choices & 0x04) != 0;
  host.incoming.assign(data + 1, data + size);
  if (choices & 0x02) std::ofstream(folder + "/received", std::ios::binary) << "old contents";
  auto context = std::make_unique<MLinkContext>();
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  host.status = &context->status;
  current = &host;
  hostlink::setRequestRoute(route);
  if (choices & 0x01) {
    const std::string path = folder + "/upload.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'u');
    lstrcpyn(context->status.localPath, path.c_str(), sizeof context->status.localPath);
    upload(*context);
  } else {
    download(*context);
  }
  hostlink::setRequestRoute(nullptr);
  current = nullptr;
  return 0;
}
