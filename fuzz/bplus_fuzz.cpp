// The B Plus run against a scripted host: the fuzz input, after one byte of
// choices, is everything the host sends, waiting on the line from the
// start.  The file is made in a folder of the run's own under one fixed
// name.  The choice byte: bits 0-1 a file of that name is there (to send,
// or to receive into), bit 2 it can be moved aside, bit 3 framed input,
// bit 4 auto-started (no ENQ wait).
//
// Framed input is a list of frames the host side encodes with correct
// checks and sequence characters, so the fuzzer reaches past them: a kind
// byte (modulo 4: packet with the checksum, packet with CRC-16, the
// acknowledgement of our next packet, raw bytes), then for a packet its
// type, a length byte and the data, for raw bytes a length byte and the
// bytes.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bp_context.h"
#include "scratch_folder.h"
#include "scripted_host.h"

namespace {

using namespace bplus;

struct FuzzHost : qor::fuzz::ScriptedHost {
  BplusContext* context = nullptr;
  int idlePolls = 0;

  LRESULT answer(UINT id, LPARAM lParam) {
    status = &context->status;
    switch (id) {
      case XFER_MAKE_PATH:
        lstrcpyn(status->localPath, (folder + "/file").c_str(), sizeof status->localPath);
        return 0;
      case XFER_RECV_COUNT:
        // A quiet line while the run polls: the user gives up.
        if (incoming.empty() && ++idlePolls > 100) context->head.cancelFlag = 1;
        return answerCommon(id, lParam);
      case XFER_WAIT:
        return 0;
      case XFER_FILE_INFO:
      case XFER_DATA_NOTIFY:
        return 1;
      default:
        return answerCommon(id, lParam);
    }
  }
};

class Framer {
 public:
  explicit Framer(std::deque<BYTE>& out) : out_(out) { startingQuoteFlags(flags_); }

  void frames(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
      if (size - at < n) return nullptr;
      const uint8_t* p = data + at;
      at += n;
      return p;
    };
    while (at < size) {
      const uint8_t kind = *take(1) % 4;
      if (kind <= 1) {
        const uint8_t* head = take(2);
        if (head == nullptr) return;
        const uint8_t* bytes = take(head[1]);
        if (bytes == nullptr) return;
        sequence_ = nextSequence(sequence_);
        uint8_t wire[kMaxPacket];
        const size_t n = buildPacket(wire, sequence_, typeHasT(head[0]), head[0], bytes, head[1],
                                     kind == 1, flags_);
        out_.insert(out_.end(), wire, wire + n);
      } else if (kind == 2) {
        sequence_ = nextSequence(sequence_);
        out_.insert(out_.end(), {DLE, sequence_});
      } else {
        const uint8_t* length = take(1);
        if (length == nullptr) return;
        const uint8_t* bytes = take(*length);
        if (bytes == nullptr) return;
        out_.insert(out_.end(), bytes, bytes + *length);
      }
    }
  }

 private:
  std::deque<BYTE>& out_;
  uint8_t sequence_ = '0';
  int32_t flags_[256];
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
  auto context = std::make_unique<BplusContext>();
  context->head.hostWindow = reinterpret_cast<HWND>(1);
  FuzzHost host;
  host.context = context.get();
  host.folder = folder;
  host.canMoveAside = (choices & 0x04) != 0;
  if (choices & 0x08) {
    Framer(host.incoming).frames(data + 1, size - 1);
  } else {
    host.incoming.assign(data + 1, data + size);
  }
  if (choices & 0x03) {
    std::ofstream(folder + "/file", std::ios::binary) << std::string(1500, 'o');
  }
  current = &host;
  hostlink::setRequestRoute(route);
  Session(*context).run((choices & 0x10) != 0);
  hostlink::setRequestRoute(nullptr);
  current = nullptr;
  return 0;
}
