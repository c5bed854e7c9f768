// The TransIt receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting
// on the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 1 framed input, bit 2 a file
// of that name already there, bit 3 it can be moved aside.
//
// Framed input is a list of packets that the host side encodes with valid
// checks, so the fuzzer reaches past them: a flags byte (bit 0 the G
// encoding, bit 1 a control packet), the sequence, a length byte and the
// payload.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scratch_folder.h"
#include "scripted_host.h"
#include "ti_context.h"

namespace {

using namespace transit;

struct FuzzHost : qor::fuzz::ScriptedHost {
  LRESULT answer(UINT id, LPARAM lParam) {
    switch (id) {
      case XFER_SEND_CHAR:
        return 0;  // the plug-in sends packets only
      case XFER_FILE_INFO:
        lstrcpyn(status->displayName, "upload.bin", sizeof status->displayName);
        status->fileSize = 3000;
        return 1;
      default:
        return answerCommon(id, lParam);
    }
  }
};

void frames(std::deque<BYTE>& out, const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t flags = data[at];
    const uint8_t sequence = data[at + 1];
    const size_t length = data[at + 2];
    at += 3;
    if (size - at < length) return;
    uint8_t chars[kSlotChars];
    const size_t n = encodePacket(chars, (flags & 1) != 0, (flags & 2) ? kControl : kSequenced,
                                  sequence, data + at, length);
    out.insert(out.end(), chars, chars + n);
    at += length;
  }
}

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
  host.canMoveAside = (choices & 0x08) != 0;
  if (choices & 0x02) {
    frames(host.incoming, data + 1, size - 1);
  } else {
    host.incoming.assign(data + 1, data + size);
  }
  if (choices & 0x04) std::ofstream(folder + "/received", std::ios::binary) << "old contents";
  auto context = std::make_unique<TransitContext>();
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  host.status = &context->status;
  current = &host;
  hostlink::setRequestRoute(route);
  if (choices & 0x01) {
    const std::string path = folder + "/upload.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'u');
    lstrcpyn(context->status.localPath, path.c_str(), sizeof context->status.localPath);
    Session(*context).upload();
  } else {
    Session(*context).download();
  }
  if (context->status.fileHandle != 0) hostlink::closeFile(context->status.fileHandle);
  hostlink::setRequestRoute(nullptr);
  current = nullptr;
  return 0;
}
