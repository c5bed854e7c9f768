// The host's side of B Plus: it opens the exchange with ENQ, offers its
// transport parameters, then either sends a file to the terminal or asks
// the terminal for one, on standard input and output.
//
//   qorhostemu bplus [OPTIONS] send FILE
//   qorhostemu bplus [OPTIONS] receive NAME FOLDER
//
// Options (N counts the data packets of the file from 1):
//   --cm 0|1          checksum or CRC-16 offered (default 1)
//   --bs N            block size offered, in 128-byte units (default 8)
//   --dr N            resume offered (default 2; 0 none)
//   --quote HEX16     the eight quote-set bytes offered (default all 0)
//   --params N        how many parameter bytes the '+' packet carries (17)
//   --autostart       LF before the opening ENQ, as the terminal's detector wants it
//   --damage-packet N data packet N arrives damaged once
//   --lose-packet N   data packet N is lost once
//   --damage-ack N    the acknowledgement of data packet N arrives damaged
//   --lose-ack N      the acknowledgement of data packet N is lost
//   --repeat N        data packet N is sent a second time after its acknowledgement
//   --refuse-resume   a resume request is refused
//   --fail N          a failure packet goes in place of data packet N
//   --no-info         no 'I' packet before the data
//   --wait S          seconds to wait for an answer before asking (default 4)
// One line per event goes to standard error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "bplus_link.h"
#include "emulators.h"

namespace qorhostemu {
namespace {

using namespace bplus;

struct Options {
  int cm = 1;
  int bs = 8;
  int dr = 2;
  uint8_t quote[8] = {};
  int params = 17;
  bool autostart = false;
  int damagePacket = 0;
  int losePacket = 0;
  int damageAck = 0;
  int loseAck = 0;
  int repeat = 0;
  bool refuseResume = false;
  int fail = 0;
  bool info = true;
  int waitMs = 4000;
};

constexpr int kRetries = 10;
constexpr int kSilenceMs = 60000;  // the terminal has gone

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  std::fprintf(stderr, "bplus: ");
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "\n");
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Host {
 public:
  Host(const Options& options) : options_(options), link_(0, 1) { link_.startingQuotes(); }

  bool open();
  bool sendFile(const std::string& path);
  bool receiveFile(const std::string& name, const std::string& folder);

 private:
  // Sends a packet and waits until the terminal has it; a packet the
  // terminal sends meanwhile is handed back in *other (and true).
  bool deliver(const std::vector<uint8_t>& wire, Event* other, int dataIndex);
  // ENQ ENQ: the sequence character of the answer, or -1.
  int query();
  bool acceptPacket(const Event& event) {
    if (event.kind != Event::Packet || event.sequence != following(link_.sequence)) return false;
    link_.sequence = event.sequence;
    return true;
  }
  bool remoteFailure(const Event& event) {
    if (event.type != 'F') return false;
    link_.acknowledge(event.sequence);
    note("the terminal failed: %c", event.data.empty() ? '?' : static_cast<char>(event.data[0]));
    return true;
  }

  Options options_;
  Link link_;
  int blockSize_ = 1024;
  bool resumeOffered_ = false;
};

int Host::query() {
  link_.send({kEnq, kEnq});
  for (;;) {
    const Event event = link_.next(options_.waitMs);
    if (event.kind == Event::Ack) return event.sequence;
    if (event.kind == Event::Timeout || event.kind == Event::End) return -1;
  }
}

bool Host::open() {
  std::vector<uint8_t> start;
  if (options_.autostart) start = {'\r', '\n'};
  start.push_back(kEnq);
  bool answered = false;
  for (int i = 0; i < 3 && !answered; ++i) {
    link_.send(start);
    answered = link_.expect({kDle, '+', '+', kDle, '0'}, 10000);
  }
  if (!answered) {
    note("no answer to ENQ");
    return false;
  }
  // WS WR BS CM DQ TL, eight quote sets, DR UR FI.
  std::vector<uint8_t> offer(static_cast<size_t>(options_.params > 17 ? options_.params : 17), 0);
  offer[0] = 1;
  offer[1] = 1;
  offer[2] = static_cast<uint8_t>(options_.bs);
  offer[3] = static_cast<uint8_t>(options_.cm);
  offer[4] = 1;
  for (size_t i = 0; i < 8; ++i) offer[6 + i] = options_.quote[i];
  offer[14] = static_cast<uint8_t>(options_.dr);
  offer[16] = 1;
  offer.resize(static_cast<size_t>(options_.params));
  const std::vector<uint8_t> wire = link_.packet('+', offer);
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    const Event event = link_.next(10000);
    if (event.kind == Event::End) return false;
    if (acceptPacket(event) && event.type == '+') {
      link_.acknowledge(event.sequence);
      // What the answer leaves out: no CRC, no resume, the quote sets
      // every B Plus line masks.
      std::vector<uint8_t> answer = event.data;
      const std::vector<uint8_t> least = {0, 0, 0, 0, 0, 0, 0x14, 0, 0xD4, 0, 0, 0, 0, 0, 0, 0, 0};
      for (size_t i = answer.size(); i < least.size(); ++i) answer.push_back(least[i]);
      link_.useCrc = answer[3] != 0;
      blockSize_ = answer[2] == 0 ? 512 : answer[2] * 128;
      resumeOffered_ = answer[14] != 0;
      link_.quoteSets(answer.data() + 6);
      std::string sets;
      char hex[3];
      for (int i = 6; i < 14; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", answer[i]);
        sets += hex;
      }
      note("answer cm=%d bs=%d dr=%d quote=%s length=%d", answer[3], answer[2], answer[14],
           sets.c_str(), static_cast<int>(event.data.size()));
      return true;
    }
    if (event.kind == Event::Nak || event.kind == Event::Timeout ||
        event.kind == Event::BadPacket) {
      link_.send(wire);
    }
  }
  note("no parameters from the terminal");
  return false;
}

bool Host::deliver(const std::vector<uint8_t>& wire, Event* other, int dataIndex) {
  const uint8_t mine = link_.sequence;
  int attempts = 0;
  bool damageAck = dataIndex > 0 && dataIndex == options_.damageAck;
  bool loseAck = dataIndex > 0 && dataIndex == options_.loseAck;
  for (;;) {
    const Event event = link_.next(options_.waitMs);
    bool ask = false;
    switch (event.kind) {
      case Event::End:
        note("the line ended");
        return false;
      case Event::Ack:
        if (event.sequence != mine) break;
        if (damageAck || loseAck) {
          note("acknowledgement %d %s", dataIndex, damageAck ? "damaged" : "lost");
          damageAck = loseAck = false;
          break;
        }
        return true;
      case Event::Packet:
        if (event.sequence != following(mine)) break;
        if (other) {
          *other = event;
          return true;
        }
        if (event.type == 'F') {  // the terminal gives up
          acceptPacket(event);
          remoteFailure(event);
          return false;
        }
        break;
      case Event::Nak:
        note("NAK");
        ask = true;
        break;
      case Event::Timeout:
        ask = true;
        break;
      case Event::BadPacket:
        break;
    }
    if (!ask) continue;
    // The terminal says which packet it has.
    while (ask) {
      if (++attempts > kRetries) {
        note("too many retries");
        return false;
      }
      const int answer = query();
      if (answer < 0) {
        note("query not answered");
      } else {
        note("query answered %c", static_cast<char>(answer));
      }
      if (answer == mine) return true;
      if (answer >= 0) {
        link_.send(wire);
        ask = false;
      }
    }
  }
}

bool Host::sendFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    note("cannot read %s", path.c_str());
    return false;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct stat info {};
  stat(path.c_str(), &info);
  const std::string name = nameOnLine(baseName(path));
  std::vector<uint8_t> transfer = {'B'};
  transfer.insert(transfer.end(), name.begin(), name.end());
  Event other;
  other.kind = Event::Timeout;
  if (!deliver(link_.packet('D', transfer), &other, 0)) return false;
  size_t offset = 0;
  if (other.kind == Event::Packet) {
    // The terminal has part of the file: a resume request.
    if (!acceptPacket(other)) return false;
    link_.acknowledge(other.sequence);
    if (remoteFailure(other)) return false;
    if (other.type != 'r') {
      note("unexpected packet %c", static_cast<char>(other.type));
      return false;
    }
    const std::string text(other.data.begin(), other.data.end());
    unsigned long length = 0;
    unsigned crc = 0;
    std::istringstream(text) >> length >> crc;
    const bool same = length <= content.size() &&
                      crc16(reinterpret_cast<const uint8_t*>(content.data()), length) == crc;
    if (!options_.refuseResume && same) {
      offset = length;
      note("resume taken at %lu", length);
    } else {
      note("resume refused at %lu", length);
      if (!deliver(link_.packet('f', {}), nullptr, 0)) return false;
    }
  }
  if (options_.info) {
    char text[64];
    std::snprintf(text, sizeof text, "BB%lu %lo", static_cast<unsigned long>(content.size()),
                  static_cast<unsigned long>(info.st_mtime));
    if (!deliver(link_.packet('I', std::vector<uint8_t>(text, text + std::strlen(text))), nullptr,
                 0)) {
      return false;
    }
  }
  int index = 0;
  while (offset < content.size()) {
    ++index;
    const size_t length = content.size() - offset < static_cast<size_t>(blockSize_)
                              ? content.size() - offset
                              : static_cast<size_t>(blockSize_);
    if (index == options_.fail) {
      link_.send({kDle, '+'});
      link_.packet('F', std::vector<uint8_t>{'A', 'E', 'r', 'r', 'o', 'r'});
      const bool acknowledged = link_.expect({kDle, link_.sequence}, 10000);
      note("sent a failure packet%s", acknowledged ? "" : ", not acknowledged");
      return false;
    }
    const std::vector<uint8_t> data(content.begin() + static_cast<long>(offset),
                                    content.begin() + static_cast<long>(offset + length));
    std::vector<uint8_t> wire = link_.packet('N', data, true);
    if (index == options_.losePacket) {
      note("packet %d lost", index);
    } else if (index == options_.damagePacket) {
      std::vector<uint8_t> damaged = wire;
      damaged.back() ^= 1;
      link_.send(damaged);
      note("packet %d damaged", index);
    } else {
      link_.send(wire);
    }
    if (!deliver(wire, nullptr, index)) return false;
    if (index == options_.repeat) {
      link_.send(wire);
      Event event = link_.next(10000);
      while (event.kind == Event::Ack) event = link_.next(10000);  // answers to an earlier query
      note("repeated packet %d %s", index, event.kind == Event::Nak ? "refused" : "not refused");
      if (event.kind != Event::Nak) return false;
    }
    offset += length;
  }
  if (!deliver(link_.packet('C', {}), nullptr, 0)) return false;
  note("sent %s %lu bytes", name.c_str(), static_cast<unsigned long>(content.size()));
  return true;
}

bool Host::receiveFile(const std::string& name, const std::string& folder) {
  std::vector<uint8_t> transfer = {'B'};
  transfer.insert(transfer.end(), name.begin(), name.end());
  Event other;
  other.kind = Event::Timeout;
  if (!deliver(link_.packet('U', transfer), &other, 0)) return false;
  const std::string path = folder + "/" + baseName(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    note("cannot create %s", path.c_str());
    return false;
  }
  long bytes = 0;
  int index = 0;
  bool pending = other.kind == Event::Packet;
  for (;;) {
    const Event event = pending ? other : link_.next(kSilenceMs);
    pending = false;
    if (event.kind == Event::End || event.kind == Event::Timeout) {
      note("the terminal went quiet");
      return false;
    }
    if (event.kind == Event::BadPacket) {
      link_.send({kNak});
      continue;
    }
    if (event.kind != Event::Packet) continue;
    if (event.sequence == link_.sequence) {  // seen before: our answer was lost
      link_.acknowledge(event.sequence);
      continue;
    }
    if (event.type == 'N' && index + 1 == options_.damagePacket) {
      options_.damagePacket = 0;
      note("packet %d damaged", index + 1);
      link_.send({kNak});
      continue;
    }
    if (event.type == 'N' && index + 1 == options_.losePacket) {
      options_.losePacket = 0;
      note("packet %d lost", index + 1);
      continue;
    }
    if (!acceptPacket(event)) {
      link_.send({kNak});
      continue;
    }
    if (remoteFailure(event)) return false;
    if (event.type == 'N') {
      ++index;
      out.write(reinterpret_cast<const char*>(event.data.data()),
                static_cast<std::streamsize>(event.data.size()));
      bytes += static_cast<long>(event.data.size());
      if (index == options_.damageAck) {
        link_.send({kDle, static_cast<uint8_t>(event.sequence ^ 0x40)});
        note("acknowledgement %d damaged", index);
        continue;
      }
      if (index == options_.loseAck) {
        note("acknowledgement %d lost", index);
        continue;
      }
      link_.acknowledge(event.sequence);
      continue;
    }
    link_.acknowledge(event.sequence);
    if (event.type == 'C') break;
    note("unexpected packet %c", static_cast<char>(event.type));
    return false;
  }
  out.close();
  note("received %s %ld bytes in %d data packets", baseName(name).c_str(), bytes, index);
  return true;
}

bool optionValue(int argc, char** argv, int* at, int* value) {
  if (*at + 1 >= argc) return false;
  *value = std::atoi(argv[++*at]);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: qorhostemu bplus [OPTIONS] send FILE\n"
               "       qorhostemu bplus [OPTIONS] receive NAME FOLDER\n");
  return 2;
}

}  // namespace

int runBplus(int argc, char** argv) {
  Options options;
  int at = 0;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at];
    bool ok = true;
    if (option == "--cm") {
      ok = optionValue(argc, argv, &at, &options.cm);
    } else if (option == "--bs") {
      ok = optionValue(argc, argv, &at, &options.bs);
    } else if (option == "--dr") {
      ok = optionValue(argc, argv, &at, &options.dr);
    } else if (option == "--params") {
      ok = optionValue(argc, argv, &at, &options.params) && options.params >= 0 &&
           options.params <= 1000;
    } else if (option == "--quote") {
      ok = at + 1 < argc && std::strlen(argv[at + 1]) == 16;
      if (ok) {
        const std::string hex = argv[++at];
        for (int i = 0; i < 8; ++i) {
          options.quote[i] =
              static_cast<uint8_t>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
        }
      }
    } else if (option == "--autostart") {
      options.autostart = true;
    } else if (option == "--damage-packet") {
      ok = optionValue(argc, argv, &at, &options.damagePacket);
    } else if (option == "--lose-packet") {
      ok = optionValue(argc, argv, &at, &options.losePacket);
    } else if (option == "--damage-ack") {
      ok = optionValue(argc, argv, &at, &options.damageAck);
    } else if (option == "--lose-ack") {
      ok = optionValue(argc, argv, &at, &options.loseAck);
    } else if (option == "--repeat") {
      ok = optionValue(argc, argv, &at, &options.repeat);
    } else if (option == "--refuse-resume") {
      options.refuseResume = true;
    } else if (option == "--fail") {
      ok = optionValue(argc, argv, &at, &options.fail);
    } else if (option == "--no-info") {
      options.info = false;
    } else if (option == "--wait") {
      int seconds = 0;
      ok = optionValue(argc, argv, &at, &seconds) && seconds > 0;
      options.waitMs = seconds * 1000;
    } else {
      ok = false;
    }
    if (!ok) return usage();
  }
  if (argc - at < 2) return usage();
  const std::string direction = argv[at];
  Host host(options);
  if (direction == "send" && argc - at == 2) {
    if (!host.open()) return 1;
    return host.sendFile(argv[at + 1]) ? 0 : 1;
  }
  if (direction == "receive" && argc - at == 3) {
    if (!host.open()) return 1;
    return host.receiveFile(argv[at + 1], argv[at + 2]) ? 0 : 1;
  }
  return usage();
}

}  // namespace qorhostemu
