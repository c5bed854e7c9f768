// The host's side of Quick-VAN: sends a batch of files or receives one, on
// standard input and output, and can be told to get things wrong.
//
//   qorhostemu quickvan [OPTIONS] send FILE... | receive FOLDER
//
//   --window N          offer (send) or answer (receive) this window
//   --damage-block N    send: block N goes out with a bad sum the first time
//   --lose-block N      send: block N is left out the first time
//   --damage-packet     send: the first header has a bad check;
//                       receive: the first 'A' has a bad check
//   --lose-packet       receive: the first 'A' is not sent
//   --nak-silence       receive: the first parameters get NAK and silence
//   --ack-after-header  receive: an 'A' before the resume point
//   --cancel-after N    CAN after N blocks, then the end
//   --quit-after N      the program ends at once after N blocks
//   --resume-in-bytes   send: the receiver's resume point is taken as a byte
//                       offset rather than a count of blocks (block 1 starts
//                       there, and blocks asked for again count from it)
//
// One line per file goes to standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "emulators.h"
#include "quickvan_line.h"

namespace qorhostemu {
namespace {

using namespace quickvan;

// Plays either end of a batch transfer, with faults on request. runQuickVan reads the options into
// one Faults and runs a Sender or a Receiver over a Line. The sender waits for NAK, trades
// parameters for an 'R' answer that sets the window, then for each file sends a header, starts at
// the block named by 'P', streams numbered blocks of 128 bytes and closes with a '2' command
// answered by 'T'; EOT ends the batch. The receiver takes blocks strictly in order, and its 'A'
// and 'N' both name the next block it wants. A file that fails ends the batch on either side.
constexpr int kAnswerMs = 30000;  // waiting for the other side's answer
constexpr int kBlockMs = 20000;   // waiting for the next packet of a file
constexpr int kTries = 10;

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Callers close their file first and return -1, which both run methods turn into exit status 1.
void cancelAndEnd(Line& line) {
  line.put(kCan);
  line.quietFor(2000);
  std::fprintf(stderr, "qorhostemu: cancelled the transfer\n");
}

// ---- Sending ---------------------------------------------------------------

struct Sender {
  Line& line;
  const Faults& faults;
  int window = 30;
  long blocksSent = 0;  // over the whole run, for the faults
  // Set once the fault has been used, so that the repeat goes out intact and the transfer can
  // recover.
  bool damagedBlock = false, lostBlock = false, damagedPacket = false;

  // Sends a command until an answer of the type comes: NAK and silence, or
  // a repeated earlier answer, sends it again.
  bool exchange(const std::vector<uint8_t>& text, uint8_t answer, Control& got, bool damage) {
    for (int tries = 0; tries < kTries; ++tries) {
      putCommand(line, text, damage && tries == 0);
      for (;;) {
        const int result = getControl(line, got, kAnswerMs);
        if (result == -2) return false;
        if (result <= 0) break;
        // Other types are dropped and the wait goes on, so an 'A' that arrives ahead of the
        // awaited 'P' does no harm.
        if (got.type == answer) return true;
        if (got.type == 'R' || got.type == 'T') break;  // our command was not taken
      }
    }
    return false;
  }

  // Blocks count from 1 at base, so block 3 starts at base + 256. False means that nothing could
  // be read there; a block left out on purpose still returns true, so the caller counts it as sent
  // and the receiver meets a gap.
  bool sendBlock(int fd, off_t base, long number) {
    // The zeros pad a short last block, and the sum covers them too.
    uint8_t data[128] = {};
    const ssize_t got = pread(fd, data, sizeof data, base + (number - 1) * 128);
    if (got <= 0) return false;
    ++blocksSent;
    // The count already includes this block, so with quitAfter 5 five blocks go out and the sixth
    // call ends the program. Repeated and left-out blocks count as well.
    if (faults.quitAfter > 0 && blocksSent > faults.quitAfter) _exit(1);
    // Only the low byte of the number travels, followed by its complement: block 257 goes out as
    // 0x01 0xFE.
    uint8_t packet[132] = {kSoh, static_cast<uint8_t>(number), static_cast<uint8_t>(~number)};
    std::memcpy(packet + 3, data, 128);
    unsigned sum = 0;
    for (uint8_t b : data) sum += b;
    packet[131] = static_cast<uint8_t>(sum);
    if (number == faults.damageBlock && !damagedBlock) {
      damagedBlock = true;
      packet[131] ^= 0x5A;
    }
    if (number == faults.loseBlock && !lostBlock) {
      lostBlock = true;
      return true;
    }
    line.put(packet, sizeof packet);
    return true;
  }

  // 1 sent, 0 failed, -1 cancelled on purpose.
  int sendFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      std::fprintf(stderr, "FAILED sent %s: cannot open\n", path.c_str());
      return 0;
    }
    char when[32];
    struct tm local {};
    localtime_r(&info.st_mtime, &local);
    std::snprintf(when, sizeof when, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The text is "101" and then name, size and time, each closed by a zero byte; receiveFile
    // relies on that order and on the zeros.
    std::vector<uint8_t> header = {'1', '0', '1'};
    const std::string name = nameOnLine(baseName(path));
    header.insert(header.end(), name.begin(), name.end());
    header.push_back(0);
    const std::string size = std::to_string(static_cast<long long>(info.st_size));
    header.insert(header.end(), size.begin(), size.end());
    header.push_back(0);
    header.insert(header.end(), when, when + std::strlen(when));
    header.push_back(0);
    Control got;
    const bool damage = faults.damagePacket && !damagedPacket;
    damagedPacket = damagedPacket || damage;
    if (!exchange(header, 'P', got, damage)) {
      close(fd);
      std::fprintf(stderr, "FAILED sent %s: no resume point\n", path.c_str());
      return 0;
    }
    const off_t resume = static_cast<off_t>(std::atol(got.text.c_str()));
    const off_t base = faults.resumeInBytes ? resume : resume * 128;
    // Rounds up, so a short tail gets its own block: 1000 bytes resumed at block 2 leave 744 from
    // offset 256, which is 6 blocks. A base at or past the end gives 0, and only the end command
    // is sent.
    const long blocks =
        info.st_size > base ? static_cast<long>((info.st_size - base + 127) / 128) : 0;
    // Both count blocks of this file from base, and acked never passes sent.
    long acked = 0, sent = 0;
    bool endSent = false;
    for (int quiet = 0;;) {
      // The burst stops at a full window or once line.waiting() holds, so an 'N' is acted on
      // before more blocks follow. The end command needs room in the window too.
      while (!endSent && sent - acked < window && !line.waiting()) {
        if (sent < blocks) {
          if (faults.cancelAfter > 0 && blocksSent >= faults.cancelAfter) {
            close(fd);
            cancelAndEnd(line);
            return -1;
          }
          if (!sendBlock(fd, base, sent + 1)) break;
          ++sent;
        } else {
          // Carries the low byte of the block count, which the receiver compares with what it has
          // taken.
          putCommand(line, {'2', static_cast<uint8_t>(sent), '0'});
          endSent = true;
        }
      }
      Control answer;
      const int result = getControl(line, answer, kBlockMs);
      if (result == -2) {
        close(fd);
        std::fprintf(stderr, "FAILED sent %s: cancelled by the other side\n", path.c_str());
        return 0;
      }
      if (result <= 0) {
        // Nothing is sent again after silence alone; the receiver's 'N' has to ask. Ten silent or
        // unusable answers in a row give the file up.
        if (++quiet >= kTries) break;
        continue;
      }
      quiet = 0;
      // The answer holds seven bits of the wanted block's number; this finds the first number past
      // acked that fits them. With acked 248 and sequence 0x81, (129 - 249) & 0x7F is 8, so next
      // is 257 and blocks up to 256 are confirmed. An outdated number lands far ahead, where the
      // test against sent rejects it.
      const long next = acked + 1 + ((answer.sequence - (acked + 1)) & 0x7F);
      if (answer.type == 'A' && (answer.sequence & 0x80) && next - 1 <= sent) {
        acked = next - 1;
      } else if (answer.type == 'N' && (answer.sequence & 0x80) && next - 1 <= sent) {
        // Goes back to the wanted block: it and all after it are sent again, and so is the end
        // command.
        acked = sent = next - 1;
        endSent = false;
      } else if (answer.type == 'T' && endSent) {
        close(fd);
        std::fprintf(stderr, "ok sent %s %lld bytes\n", path.c_str(),
                     static_cast<long long>(info.st_size));
        return 1;
      }
    }
    close(fd);
    std::fprintf(stderr, "FAILED sent %s: no answer\n", path.c_str());
    return 0;
  }

  int run(const std::vector<std::string>& files) {
    for (;;) {
      const int byte = line.get(60000);
      if (byte < 0 || byte == kCan) return 1;
      if (byte == kNak) break;
    }
    // A negative faults.window means that none was given.
    const int offered = faults.window >= 0 ? faults.window : 30;
    const std::vector<uint8_t> parameters = {'0',
                                             '1',
                                             '0',
                                             static_cast<uint8_t>('0' + offered / 10 % 10),
                                             static_cast<uint8_t>('0' + offered % 10),
                                             '0'};
    Control answer;
    // The window is read from the third and fourth characters, so a shorter answer cannot be used.
    if (!exchange(parameters, 'R', answer, false) || answer.text.size() < 4) return 1;
    window = (answer.text[2] - '0') * 10 + (answer.text[3] - '0');
    // The answer may lower the offered window but not raise it; at least 1 is kept, since with 0
    // the sending loop would never send a block.
    if (window > offered) window = offered;
    if (window < 1) window = 1;
    int status = 0;
    for (const std::string& file : files) {
      const int sent = sendFile(file);
      if (sent < 0) return 1;
      if (sent == 0) return 1;
    }
    for (int tries = 0; tries < kTries; ++tries) {
      line.put(kEot);
      for (;;) {
        const int byte = line.get(10000);
        if (byte == kAck) return status;
        if (byte < 0) break;
      }
    }
    return 1;
  }
};

// ---- Receiving -------------------------------------------------------------

struct Receiver {
  Line& line;
  const Faults& faults;
  std::string folder;
  // Set in run from the sender's offer before the first file.
  int window = 30;     // the window answered: blocks between acknowledgements at most
  long lastBlock = 0;  // the last block of the last file taken, for 'T'
  // Counted over the whole run, for quitAfter and cancelAfter.
  long blocksTaken = 0;
  bool damagedAck = false, lostAck = false;

  // next is the first block still wanted, so one 'A' confirms everything before it and a later one
  // makes up for one that was lost. With both faults set, the first 'A' is simply not sent and
  // uses up both.
  void acknowledge(long next) {
    const bool damage = faults.damagePacket && !damagedAck;
    const bool lose = faults.losePacket && !lostAck;
    damagedAck = damagedAck || damage;
    lostAck = lostAck || lose;
    if (!lose) putControl(line, 'A', static_cast<uint8_t>(next | 0x80), "", damage);
  }

  // 1 taken, 0 failed, -1 cancelled on purpose.
  int receiveFile(const uint8_t* text) {
    // Skips the three characters in front of the name; size and time follow, each found by the
    // zero that ends the string before it.
    const std::string name(reinterpret_cast<const char*>(text) + 3);
    const char* sizeText = reinterpret_cast<const char*>(text) + 3 + name.size() + 1;
    const long long size = std::atoll(sizeText);
    const char* timeText = sizeText + std::strlen(sizeText) + 1;
    const std::string path = folder + "/" + baseName(name);
    struct stat existing {};
    off_t resumeBlocks = 0;
    if (stat(path.c_str(), &existing) == 0) {
      // A file longer than the one announced cannot be its beginning, so it is moved to the first
      // free name of path.1, path.2 and so on, and the transfer starts from nothing.
      if (existing.st_size > size) {
        for (int n = 1;; ++n) {
          const std::string aside = path + "." + std::to_string(n);
          if (access(aside.c_str(), F_OK) != 0) {
            rename(path.c_str(), aside.c_str());
            break;
          }
        }
      } else {
        // Only whole blocks are kept: 300 bytes give 2, and writing resumes at offset 256 over the
        // partial block. The contents are not compared with the sender's.
        resumeBlocks = existing.st_size / 128;
      }
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | (resumeBlocks == 0 ? O_TRUNC : 0), 0644);
    if (fd < 0) return 0;
    // 0x81 names block 1 as the next one wanted, so this early 'A' confirms nothing.
    if (faults.ackAfterHeader) putControl(line, 'A', 0x81, "");
    putControl(line, 'P', 0x80, std::to_string(static_cast<long long>(resumeBlocks)));
    const off_t base = resumeBlocks * 128;
    long next = 1;
    long held = 0;
    for (int failures = 0; failures < kTries;) {
      const Incoming in = getIncoming(line, kBlockMs);
      if (in.kind == Incoming::Cancelled) {
        close(fd);
        std::fprintf(stderr, "FAILED received %s: cancelled by the other side\n", name.c_str());
        return 0;
      }
      if (in.kind == Incoming::Eot) continue;
      if (in.kind == Incoming::Command && in.data[0] == '2') {
        // A count that disagrees means that blocks are missing; the 'N' makes the sender go back
        // to next and send its end command again.
        if (static_cast<uint8_t>(in.data[1]) != static_cast<uint8_t>(next - 1)) {
          putControl(line, 'N', static_cast<uint8_t>(next | 0x80), "");
          ++failures;
          continue;
        }
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) return 0;
        close(fd);
        if (*timeText) {
          struct tm local {};
          std::sscanf(timeText, "%4d%2d%2d%2d%2d%2d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                      &local.tm_hour, &local.tm_min, &local.tm_sec);
          // sscanf stores the year and month as written, while mktime wants years since 1900 and
          // months from 0. The -1 lets mktime work out daylight saving time.
          local.tm_year -= 1900;
          local.tm_mon -= 1;
          local.tm_isdst = -1;
          utimbuf times{mktime(&local), mktime(&local)};
          utime(path.c_str(), &times);
        }
        std::fprintf(stderr, "ok received %s %lld bytes\n", name.c_str(), size);
        lastBlock = next - 1;
        return 1;
      }
      if (in.kind == Incoming::Block) {
        failures = 0;
        // Repeats and blocks behind a gap are dropped without an answer. The gap is reported
        // later, when the end command's count disagrees or the line falls quiet.
        if (in.number != static_cast<uint8_t>(next)) continue;
        const off_t at = base + (next - 1) * 128;
        // Cuts the padding off the last block: with size 1000 and at 896, 104 bytes are written.
        // Past the announced size the length is 0, but the block still counts.
        const off_t length = size - at < 128 ? (size - at > 0 ? size - at : 0) : 128;
        if (pwrite(fd, in.data, static_cast<size_t>(length), at) != length) return 0;
        ++next;
        ++blocksTaken;
        // Tested after the block is written, so block N itself is in the file when the program
        // ends.
        if (faults.quitAfter > 0 && blocksTaken >= faults.quitAfter) _exit(1);
        if (faults.cancelAfter > 0 && blocksTaken >= faults.cancelAfter) {
          close(fd);
          cancelAndEnd(line);
          return -1;
        }
        // Every eight blocks, or sooner when the window answered is
        // smaller: the sender waits once it holds that many.
        if (++held >= (window < 8 ? window : 8)) {
          held = 0;
          acknowledge(next);
        }
        continue;
      }
      // The sender repeats its header when 'P' did not reach it, so the same resume point is given
      // again and no failure is counted.
      if (in.kind == Incoming::Command && in.data[0] == '1') {  // the header again
        putControl(line, 'P', 0x80, std::to_string(static_cast<long long>(resumeBlocks)));
        continue;
      }
      // Silence, a damaged packet or an unexpected command ends up here; the 'N' asks for
      // everything from next on, and ten without a block in between give up.
      ++failures;
      putControl(line, 'N', static_cast<uint8_t>(next | 0x80), "");
    }
    close(fd);
    std::fprintf(stderr, "FAILED received %s: too many errors\n", name.c_str());
    return 0;
  }

  int run() {
    Incoming in;
    bool nakSent = false;
    int tries = 0;
    for (; tries < kTries; ++tries) {
      line.put(kNak);
      in = getIncoming(line, kBlockMs);
      if (in.kind == Incoming::Cancelled) return 1;
      if (in.kind == Incoming::Command && in.data[0] == '0') {
        if (faults.nakSilence && !nakSent) {
          nakSent = true;
          line.put(kNak);  // and silence: the sender sends its parameters again
          in = getIncoming(line, kBlockMs);
          // If the parameters do not come again, the loop starts over with a new NAK; nakSent
          // keeps the fault from striking twice.
          if (in.kind != Incoming::Command || in.data[0] != '0') continue;
        }
        break;
      }
    }
    if (tries == kTries) return 1;
    window = (in.data[3] - '0') * 10 + (in.data[4] - '0');
    // The offer is capped at 30, but a window given by option replaces it without that cap.
    if (window > 30) window = 30;
    if (faults.window >= 0) window = faults.window;
    if (window < 1) window = 1;
    char answer[8];
    // Lowers the first two parameters to at most '1' and '0' and puts the window where the sender
    // looks for it: an offer of '1', '0' and 30 is answered with "10300".
    std::snprintf(answer, sizeof answer, "%c%c%02d0", in.data[1] >= '2' ? '1' : in.data[1],
                  in.data[2] > '0' ? '0' : in.data[2], window % 100);
    bool first = true;
    for (int failures = 0; failures < kTries;) {
      // Until a file has been taken the parameters are answered again. After that 'T' both
      // confirms the last file and invites the next header or EOT, and each failed read repeats it
      // in case it was lost.
      if (first) {
        putControl(line, 'R', 0x80, answer);
      } else {
        putControl(line, 'T', static_cast<uint8_t>(lastBlock | 0x80), "0");
      }
      in = getIncoming(line, kBlockMs);
      if (in.kind == Incoming::Cancelled) return 1;
      // EOT counts only after at least one file.
      if (in.kind == Incoming::Eot && !first) {
        line.put(kAck);
        return 0;
      }
      if (in.kind == Incoming::Command && in.data[0] == '1') {
        const int taken = receiveFile(in.data);
        if (taken <= 0) return 1;
        first = false;
        failures = 0;
        continue;
      }
      ++failures;
    }
    return 1;
  }
};

int usage() {
  std::fprintf(stderr, "usage: qorhostemu quickvan [OPTIONS] send FILE... | receive FOLDER\n");
  return 2;
}

}  // namespace

int runQuickVan(int argc, char** argv) {
  Faults faults;
  int arg = 0;
  // Options must come before the direction. One that needs a value but stands last matches no
  // branch and ends in the usage text.
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    const std::string option = argv[arg];
    const bool hasValue = arg + 1 < argc;
    if (option == "--damage-packet") {
      faults.damagePacket = true;
    } else if (option == "--lose-packet") {
      faults.losePacket = true;
    } else if (option == "--nak-silence") {
      faults.nakSilence = true;
    } else if (option == "--ack-after-header") {
      faults.ackAfterHeader = true;
    } else if (option == "--resume-in-bytes") {
      faults.resumeInBytes = true;
    } else if (hasValue && option == "--window") {
      faults.window = std::atoi(argv[++arg]);
    } else if (hasValue && option == "--damage-block") {
      faults.damageBlock = std::atoi(argv[++arg]);
    } else if (hasValue && option == "--lose-block") {
      faults.loseBlock = std::atoi(argv[++arg]);
    } else if (hasValue && option == "--cancel-after") {
      faults.cancelAfter = std::atoi(argv[++arg]);
    } else if (hasValue && option == "--quit-after") {
      faults.quitAfter = std::atoi(argv[++arg]);
    } else {
      return usage();
    }
  }
  if (argc - arg < 2) return usage();
  const std::string direction = argv[arg];
  Line line;
  if (direction == "send") {
    // Both structs hold references to line and faults, which therefore have to outlive the run.
    Sender sender{line, faults};
    return sender.run(std::vector<std::string>(argv + arg + 1, argv + argc));
  }
  if (direction == "receive" && argc - arg == 2) {
    Receiver receiver{line, faults, argv[arg + 1]};
    return receiver.run();
  }
  return usage();
}

}  // namespace qorhostemu
