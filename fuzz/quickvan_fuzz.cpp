// The Quick-VAN receiver and sender against a scripted host: the fuzz input,
// after one byte of choices, is everything the other side sends, waiting on
// the line from the start.  Files are made in a folder of the run's own
// under one fixed name, whatever name the other side offers.  The choice
// byte: bit 0 upload instead of download, bit 3 a file of that name already
// there, bit 4 it can be moved aside, bit 6 framed input.
//
// Framed input is a list of frames that the host side encodes with correct
// sums, so the fuzzer reaches past the checks: a kind byte (modulo 4:
// command packet, data block, control packet, raw bytes), then for a
// command a length byte and its text, for a block its number and a length
// byte and the data (zero-filled to 128), for a control packet its type,
// sequence byte, a length byte and the text, for raw bytes a length byte
// and the bytes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "qv_context.h"
#include "scratch_folder.h"
#include "scripted_host.h"

namespace {

using namespace quickvan;

struct FuzzHost : qor::fuzz::ScriptedHost {
  LRESULT answer(UINT id, LPARAM lParam) {
    if (id == XFER_FILE_INFO) {
      std::error_code error;
      const auto size = std::filesystem::file_size(status->localPath, error);
      status->fileSize = error ? 0 : static_cast<uint32_t>(size);
      return 1;
    }
    return answerCommon(id, lParam);
  }
};

void frames(std::deque<BYTE>& out, const uint8_t* data, size_t size) {
  size_t at = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    if (size - at < n) return nullptr;
    const uint8_t* p = data + at;
    at += n;
    return p;
  };
  while (at < size) {
    const uint8_t kind = *take(1) % 4;
    if (kind == 0) {
      const uint8_t* length = take(1);
      const uint8_t* text = length ? take(*length % (kCommandText + 1)) : nullptr;
      if (!text) return;
      uint8_t packet[kCommandPacket];
      buildCommand(packet, text, *length % (kCommandText + 1));
      out.insert(out.end(), packet, packet + sizeof packet);
    } else if (kind == 1) {
      const uint8_t* head = take(2);
      const uint8_t* bytes = head ? take(head[1] % (kBlockSize + 1)) : nullptr;
      if (!bytes) return;
      uint8_t block[kBlockSize] = {};
      std::memcpy(block, bytes, head[1] % (kBlockSize + 1));
      uint8_t packet[kBlockPacket];
      buildBlock(packet, head[0], block);
      out.insert(out.end(), packet, packet + sizeof packet);
    } else if (kind == 2) {
      const uint8_t* head = take(3);
      const uint8_t* bytes = head ? take(head[2] % 16) : nullptr;
      if (!bytes) return;
      std::string text(reinterpret_cast<const char*>(bytes), head[2] % 16);
      text = text.c_str();  // up to the first NUL
      uint8_t packet[4 + kControlTextMax];
      const size_t length = buildControl(packet, head[0], head[1], text.c_str());
      out.insert(out.end(), packet, packet + length);
    } else {
      const uint8_t* length = take(1);
      const uint8_t* bytes = length ? take(*length) : nullptr;
      if (!bytes) return;
      out.insert(out.end(), bytes, bytes + *length);
    }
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
  host.canMoveAside = (choices & 0x10) != 0;
  if (choices & 0x40) {
    frames(host.incoming, data + 1, size - 1);
  } else {
    host.incoming.assign(data + 1, data + size);
  }
  if (choices & 0x08) std::ofstream(folder + "/received", std::ios::binary) << "old contents";
  auto context = std::make_unique<QuickVanContext>();
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  host.status = &context->status;
  current = &host;
  hostlink::setRequestRoute(route);
  if (choices & 0x01) {
    const std::string path = folder + "/upload.bin";
    std::ofstream(path, std::ios::binary) << std::string(3000, 'u');
    lstrcpyn(context->status.localPath, path.c_str(), sizeof context->status.localPath);
    lstrcpyn(context->status.displayName, "upload.bin", sizeof context->status.displayName);
    Session(*context).upload();
  } else {
    Session(*context).download();
  }
  hostlink::setRequestRoute(nullptr);
  current = nullptr;
  return 0;
}
