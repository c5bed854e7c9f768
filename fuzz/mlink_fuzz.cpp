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
#include "scripted_host.h"

namespace {

using namespace mlink;

struct FuzzHost : qor::fuzz::ScriptedHost {
  LRESULT answer(UINT id, LPARAM lParam) {
    switch (id) {
      case XFER_MAKE_PATH:
        lstrcpyn(status->displayName, "received", sizeof status->displayName);
        break;
      case XFER_FILE_INFO:
        lstrcpyn(status->displayName, "upload.bin", sizeof status->displayName);
        status->fileSize = 3000;
        status->fileTime = 1000000000;
        return 1;
      default:
        break;
    }
    return answerCommon(id, lParam);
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
