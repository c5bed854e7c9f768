// The scripted host of the session tests.
#include "session_support.h"

#include <cstdio>
#include <filesystem>

namespace transit::test {

namespace {

// Plays the host and the far end of the line for a session under test. Requests enter through
// route, go to the one current host and are answered from its members. Bytes sent are gathered
// into lines, decoded, recorded and handed to respond, whose result joins incoming, where later
// receive requests find it. A Routed object has to be alive while requests are made, because
// current is null outside its life.
ScriptedHost* current = nullptr;

LRESULT route(HWND, UINT id, LPARAM lParam) { return current->answer(id, lParam); }

std::string describe(const Packet& packet) {
  std::string text;
  // The order of the tests decides the text: a sequenced packet whose single byte is 'A' or 'N'
  // always reads as an acknowledgement, even if that byte was file data.
  if (packet.kind == kControl) {
    text = "C ";
    for (size_t i = 0; i < packet.length; ++i) {
      const uint8_t c = packet.payload[i];
      // Byte 4 and the character '4' both come out as 4, so the text alone does not tell them
      // apart.
      text += c < '0' ? std::to_string(c) : std::string(1, static_cast<char>(c));
    }
    return text;
  }
  const std::string sequence = std::to_string(packet.sequence);
  if (packet.length == 0) return "E" + sequence;
  if (packet.length == 1 && (packet.payload[0] == 'A' || packet.payload[0] == 'N')) {
    return std::string(1, static_cast<char>(packet.payload[0])) + sequence;
  }
  return "S" + sequence + ":" + std::to_string(packet.length);
}

}  // namespace

std::string line(bool g, uint8_t kind, uint8_t sequence, const std::string& payload) {
  uint8_t out[kSlotChars];
  const size_t n = encodePacket(out, g, kind, sequence,
                                reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string control(bool g, const std::string& payload) { return line(g, kControl, 0, payload); }

std::string answer(bool g, char letter, uint8_t sequence) {
  return line(g, kSequenced, sequence, std::string(1, letter));
}

std::string header(bool g, const std::string& name, size_t size, bool offerG) {
  // The NULs are added as characters, since a literal "\0" would append nothing. Name "a.txt" and
  // size 91 give 10 bytes: 5 + 1 + 2 + 1 + 1.
  std::string payload = name + '\0' + std::to_string(size) + '\0' + 'b';
  if (offerG) payload += 'G';
  return line(g, kSequenced, 0, payload);
}

// A line may be spread over several requests, and one request may end several lines: partial keeps
// the rest between calls.
void ScriptedHost::send(const BYTE* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != kCR) {
      partial.push_back(static_cast<char>(data[i]));
      continue;
    }
    SentLine sentLine;
    const auto* chars = reinterpret_cast<const uint8_t*>(partial.data());
    // The plain encoding is tried first, so a line that decodes in both is recorded without the g
    // mark.
    if (decodeLine(chars, partial.size(), false, &sentLine.packet)) {
      sentLine.text = describe(sentLine.packet);
    } else if (decodeLine(chars, partial.size(), true, &sentLine.packet)) {
      sentLine.g = true;
      sentLine.text = "g " + describe(sentLine.packet);
    } else {
      sentLine.text = "?";
    }
    partial.clear();
    sent.push_back(sentLine);
    // Taken before respond can feed an answer, at the same index as the line in sent.
    takenAtLine.push_back(taken);
    if (onSent) onSent(sentLine);
    if (respond) feed(respond(sentLine));
  }
}

LRESULT ScriptedHost::answer(UINT id, LPARAM lParam) {
  // The request number carries the length: XFER_SEND_BLOCK + 5 sends 5 bytes.
  if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) {
    send(reinterpret_cast<const BYTE*>(lParam), id - XFER_SEND_BLOCK);
    return 1;
  }
  switch (id) {
    case XFER_SEND_128:
      send(reinterpret_cast<const BYTE*>(lParam), 128);
      return 1;
    case XFER_SEND_1024:
      send(reinterpret_cast<const BYTE*>(lParam), 1024);
      return 1;
    case XFER_SHOW_STATUS:
      // The status comes from the member, not from lParam, so a test must set it before any
      // request that uses it.
      statuses.push_back(status->statusCode);
      return 0;
    case XFER_MAKE_PATH: {
      const std::string path = folder + "/" + status->remoteName;
      lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
      lstrcpyn(status->displayName, status->remoteName, sizeof status->displayName);
      return 0;
    }
    case XFER_FILE_INFO: {
      const std::string path = status->localPath;
      const std::string name = std::filesystem::path(path).filename().string();
      lstrcpyn(status->displayName, name.c_str(), sizeof status->displayName);
      // With an error code a missing file does not throw; its size is reported as 0.
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      status->fileSize = error ? 0 : static_cast<uint32_t>(size);
      return 1;
    }
    case XFER_BACKUP_FILE:
      if (!backupWorks) return 0;
      std::filesystem::rename(reinterpret_cast<const char*>(lParam),
                              std::string(reinterpret_cast<const char*>(lParam)) + ".000");
      return 1;
    case XFER_FILE_DONE:
      fileDone.push_back(status->displayName);
      return 0;
    case XFER_WAIT:
      // Only recorded; the call returns at once.
      waitedSeconds = static_cast<int>(lParam);
      return 1;
    case XFER_RECV_COUNT:
      if (chattering()) return 1;
      return static_cast<LRESULT>(incoming.size() < 0xFFFF ? incoming.size() : 0xFFFF);
    case XFER_RECV_CHAR: {
      // The 0x10000 bit tells a received zero byte from the plain 0 of a time-out: 'A' arrives as
      // 0x10041. Chatter is not counted in taken.
      if (chattering()) return 0x10000 | static_cast<BYTE>(chatter[chattered++ % chatter.size()]);
      if (incoming.empty()) return 0;  // a time-out at once: no clock here
      const BYTE byte = incoming.front();
      incoming.pop_front();
      ++taken;
      return 0x10000 | byte;
    }
    case XFER_RECV_128:
    case XFER_RECV_1024: {
      const size_t n = id == XFER_RECV_128 ? 128 : 1024;
      // All or nothing: with too few bytes queued none is removed, and they can still be read
      // singly.
      if (incoming.size() < n) return 0;
      for (size_t i = 0; i < n; ++i) {
        reinterpret_cast<BYTE*>(lParam)[i] = incoming.front();
        incoming.pop_front();
      }
      taken += n;
      return 1;
    }
    default:
      return 0;
  }
}

std::vector<std::string> ScriptedHost::transcript() const {
  std::vector<std::string> lines;
  for (const SentLine& sentLine : sent) lines.push_back(sentLine.text);
  return lines;
}

bool ScriptedHost::showed(int32_t code) const {
  for (int32_t shown : statuses) {
    if (shown == code) return true;
  }
  return false;
}

Routed::Routed(ScriptedHost& host) {
  // Set before the route is installed, and cleared only after it is removed, so route does not
  // meet a null host. The host must outlive this object.
  current = &host;
  hostlink::setRequestRoute(route);
}

Routed::~Routed() {
  hostlink::setRequestRoute(nullptr);
  current = nullptr;
}

}  // namespace transit::test
