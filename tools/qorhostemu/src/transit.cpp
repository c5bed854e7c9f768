// The host's side of TransIt: receives files into a folder or sends files,
// on standard input and output, with faults on request.
//
//   qorhostemu transit [FAULT...] send FILE...
//   qorhostemu transit [FAULT...] receive FOLDER
//
// Faults, each with the number of the data packet it acts on (counted
// from 1 over the whole run):
//   --damage N      send data packet N the first time with a broken check
//   --lose N        leave data packet N out the first time
//   --can N         put eight CAN bytes on the line before data packet N
//   --terminate N   send a terminate packet after data packet N and stop
//   --nak-silence N receiving: answer data packet N with a negative
//                   acknowledgement, then answer nothing more
//   --no-g          receiving: offer no G encoding
//   --g-at-header   sending: switch to G right after the header that asks
//                   for it, without waiting for its acknowledgement (which
//                   is then read in G as well)
//   --g-at-offer    sending: switch to G once the offer holds it, so that
//                   the header goes in G too
// One line per file goes to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "emulators.h"
#include "transit_wire.h"
#include "win.h"

namespace qorhostemu {

namespace {

using transit::decodeFrame;
using transit::encodeFrame;
using transit::Frame;
using transit::Wire;

// Runs either end of a windowed file transfer over standard input and output, breaking chosen
// packets when asked. The receiver repeats its offer until a header arrives, then takes data
// packets strictly in sequence and acknowledges them in groups. The sender waits for an offer
// before each file, keeps every packet queued in encoded form until a reply covers it, and resends
// from that queue. An empty packet ends a file, and an empty header ends the batch. Both
// directions share the encoding flag and the data packet count, which last for the whole run,
// while sequence numbers restart with each file.
constexpr int kTries = 10;
constexpr int kCharSeconds = 10;
constexpr int kWindow = 4;

// Zero leaves a numbered fault off, because the packet count is raised to at least 1 before it is
// compared.
struct Faults {
  long damage = 0;
  long lose = 0;
  long can = 0;
  long terminate = 0;
  long nakSilence = 0;
  bool noG = false;
  bool gAtHeader = false;
  bool gAtOffer = false;
};

Frame answer(char letter, uint8_t sequence) { return Frame{1, sequence, std::string(1, letter)}; }

// An offer is also kind 0 with sequence 0, so the first payload letter is what tells the two
// apart.
bool isTerminate(const Frame& frame) {
  return frame.kind == 0 && frame.sequence == 0 && !frame.payload.empty() &&
         frame.payload[0] == 'T';
}

class Side {
 public:
  explicit Side(const Faults& faults) : faults_(faults), wire_(0, 1) {}
  int receive(const std::string& folder);
  int send(const std::vector<std::string>& files);

 private:
  enum class Read { Frame, Bad, Closed };
  // Silence and an undecodable line both come back as Bad, so each costs the caller one try and
  // leads to the same repeat. Only a closed line ends the transfer at once.
  Read readFrame(Frame* frame) {
    std::string line;
    switch (wire_.readLine(&line, kCharSeconds)) {
      case Wire::Got::Closed:
        return Read::Closed;
      case Wire::Got::Silence:
        return Read::Bad;
      case Wire::Got::Line:
        break;
    }
    return decodeFrame(line, sixBit_, frame) ? Read::Frame : Read::Bad;
  }
  bool put(const Frame& frame) { return wire_.write(encodeFrame(frame, sixBit_)); }
  int terminate(const char* why) {
    put(Frame{0, 0, "T"});
    std::fprintf(stderr, "emu: %s\n", why);
    return 1;
  }
  // The sender's end of a file that did not go through.
  int giveUp(const char* why) {
    // When the other side has already terminated, no terminate packet is sent back.
    if (!remoteEnded_) return terminate(why);
    std::fprintf(stderr, "emu: terminated by the other side\n");
    return 1;
  }
  // Sender.
  bool awaitOffer();
  bool sendData(const std::string& payload, bool counted);
  bool takeReply();
  bool keepWindow();
  bool drainReplies();
  // Writes the stored characters, so a resend keeps the encoding the packet was first given, even
  // if sixBit_ has changed since, and is not counted as another data packet.
  bool resendOldest() { return outstanding_.empty() || wire_.write(outstanding_.front().second); }

  // Held by reference, so the Faults object must outlive the Side.
  const Faults& faults_;
  Wire wire_;
  bool sixBit_ = true;
  long dataPackets_ = 0;
  // Sender state.
  int window_ = kWindow;
  bool gOffered_ = false;
  uint32_t next_ = 0;                                         // sequence of the next packet
  std::deque<std::pair<uint32_t, std::string>> outstanding_;  // sequence, characters
  bool remoteEnded_ = false;
};

std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Side::receive(const std::string& folder) {
  bool allOk = true;
  const std::string offer = faults_.noG ? std::string("W\x04", 2) : std::string("W\x04G\x01", 4);
  for (;;) {
    Frame first;
    bool got = false;
    // Each try sends the offer again, so a lost offer or a damaged header is repaired by
    // repetition. A frame that is no header also uses up a try.
    for (int tries = 0; tries < kTries && !got; ++tries) {
      if (!put(Frame{0, 0, offer})) return 1;
      const Read read = readFrame(&first);
      if (read == Read::Closed) return 1;
      if (read != Read::Frame) continue;
      if (first.kind == 1 && first.sequence == 0) got = true;
      if (isTerminate(first)) {
        std::fprintf(stderr, "emu: terminated by the other side\n");
        return 1;
      }
    }
    if (!got) return terminate("no file header");
    // This must go out before sixBit_ can change below, since a sender that waits for the
    // acknowledgement still reads it in the old encoding.
    put(answer('A', 0));
    if (first.payload.empty()) {
      std::fprintf(stderr, "emu: end of batch\n");
      wire_.drain(5);
      return allOk ? 0 : 1;
    }
    // Name, NUL, size, NUL, 'b' or 't', and 'G' for the G encoding.
    const std::string name = first.payload.substr(0, first.payload.find('\0'));
    // For "A.TXT", NUL, "12", NUL, "bG" the size starts at 6, the loop stops on the NUL at 8, and
    // the 'G' is found at 10. The bounds tests cover a header that ends early.
    size_t at = name.size() + 1;
    unsigned long size = 0;
    while (at < first.payload.size() && first.payload[at] >= '0' && first.payload[at] <= '9') {
      size = size * 10 + static_cast<unsigned>(first.payload[at++] - '0');
    }
    // Nothing here sets the flag back, so later offers, headers and files stay in G once one
    // header has asked for it.
    if (at + 2 < first.payload.size() && first.payload[at + 2] == 'G') sixBit_ = false;
    // Only the part after the last slash is kept, so "a/b.txt" is written as b.txt in the folder.
    const std::string local = lastComponent(Cp932ToUtf8(name));
    std::ofstream out(folder + "/" + local, std::ios::binary | std::ios::trunc);
    unsigned long received = 0;
    // The header was packet 0, so data starts at 1. The eight-bit counter wraps from 255 to 0
    // along with the sequence on the line.
    uint8_t base = 1;
    int sinceAnswer = 0;
    for (;;) {
      Frame frame;
      bool accepted = false;
      for (int failures = 0; failures < kTries && !accepted;) {
        const Read read = readFrame(&frame);
        if (read == Read::Closed) return 1;
        if (read == Read::Frame && frame.kind == 1) {
          if (frame.sequence == base) {
            accepted = true;
          } else {
            // A repeated packet, or one that follows a gap, is dropped without an answer. It shows
            // that the line is alive, so the failure count starts again; the missing packet is
            // asked for at the next silence or bad frame.
            failures = 0;
          }
          continue;
        }
        if (read == Read::Frame && isTerminate(frame)) {
          std::fprintf(stderr, "emu: terminated by the other side in %s\n", local.c_str());
          return 1;
        }
        ++failures;
        put(answer('N', base));
      }
      if (!accepted) return terminate("too many retries");
      if (!frame.payload.empty()) {
        out.write(frame.payload.data(), static_cast<std::streamsize>(frame.payload.size()));
        received += frame.payload.size();
        ++dataPackets_;
        if (dataPackets_ == faults_.nakSilence) {
          put(answer('N', base));
          std::fprintf(stderr, "emu: silent after packet %ld\n", dataPackets_);
          wire_.drain(3600);
          return 1;
        }
        if (dataPackets_ == faults_.terminate) {
          // Closed first, so that the data received so far is in the file before the wait.
          out.close();
          const int status = terminate("terminating");
          wire_.drain(5);
          return status;
        }
      }
      // An acknowledgement covers all packets up to its number, so one for every third is enough:
      // after 1, 2 and 3 only 3 is answered, before a sender with a window of 4 has to stop. The
      // empty end packet is answered at once because the sender waits for it.
      if (++sinceAnswer == kWindow - 1 || frame.payload.empty()) {
        sinceAnswer = 0;
        put(answer('A', base));
      }
      ++base;
      if (frame.payload.empty()) break;
    }
    out.close();
    const bool ok = received == size;
    allOk = allOk && ok;
    std::fprintf(stderr, "emu: %s received %s %lu bytes\n", ok ? "ok" : "FAILED", local.c_str(),
                 received);
  }
}

bool Side::awaitOffer() {
  // Numbering restarts for each file, so the header is always packet 0. Clearing the queue loses
  // nothing because the previous file ended with all its replies read.
  next_ = 0;
  outstanding_.clear();
  for (int tries = 0; tries < kTries; ++tries) {
    Frame frame;
    const Read read = readFrame(&frame);
    if (read == Read::Closed) return false;
    if (read != Read::Frame || frame.kind != 0) continue;
    if (isTerminate(frame)) {
      remoteEnded_ = true;
      return false;
    }
    // An offer is a row of letter and value pairs, so an odd length cannot be one.
    if (frame.payload.size() % 2 != 0) continue;
    for (size_t at = 0; at < frame.payload.size(); at += 2) {
      const int value = static_cast<uint8_t>(frame.payload[at + 1]);
      // The window only ever shrinks, and the smaller value stays in force for later files. An
      // offer of 0 is ignored.
      if (frame.payload[at] == 'W' && value >= 1 && value < window_) window_ = value;
      if (frame.payload[at] == 'G') gOffered_ = value != 0;
    }
    return true;
  }
  return false;
}

bool Side::sendData(const std::string& payload, bool counted) {
  const uint32_t sequence = next_++;
  const std::string chars = encodeFrame(Frame{1, static_cast<uint8_t>(sequence), payload}, sixBit_);
  // The intact characters are queued before any fault acts, so a resend delivers a good copy of a
  // packet that was damaged or left out.
  outstanding_.emplace_back(sequence, chars);
  // Headers and end packets are not counted, so fault numbers refer to file data only.
  if (!counted) return wire_.write(chars);
  ++dataPackets_;
  if (dataPackets_ == faults_.can && !wire_.write(std::string(8, '\x18'))) return false;
  if (dataPackets_ == faults_.lose) return true;
  if (dataPackets_ == faults_.damage) {
    std::string broken = chars;
    // The replacement always differs from the character it overwrites.
    broken[broken.size() / 2] = broken[broken.size() / 2] == '0' ? '1' : '0';
    return wire_.write(broken);
  }
  return wire_.write(chars);
}

// Returns true once at least one packet has left the queue. Each silence, bad frame or unusable
// reply resends the oldest packet and costs a try.
bool Side::takeReply() {
  for (int tries = 0; tries < kTries; ++tries) {
    Frame frame;
    const Read read = readFrame(&frame);
    if (read == Read::Closed) return false;
    if (read == Read::Frame && frame.kind == 0) {
      if (isTerminate(frame)) {
        remoteEnded_ = true;
        return false;
      }
      // A repeated offer can still arrive after the header was sent; it uses a try but causes no
      // resend.
      continue;
    }
    if (read == Read::Frame && !outstanding_.empty() && !frame.payload.empty()) {
      // The difference is cut to eight signed bits, so it survives the wrap of the sequence: with
      // 254 at the front, a reply for 1 gives offset 3. A negative offset is a reply to a packet
      // that has already left the queue.
      const int offset = static_cast<int8_t>(frame.sequence - outstanding_.front().first);
      const int count = static_cast<int>(outstanding_.size());
      if (frame.payload[0] == 'A' && offset >= 0 && offset < count) {
        outstanding_.erase(outstanding_.begin(), outstanding_.begin() + offset + 1);
        return true;
      }
      // An old acknowledgement says nothing about the packets still waiting, so it prompts no
      // resend.
      if (frame.payload[0] == 'A' && offset < 0) continue;
      // A refusal of a later packet implies that those before it arrived, so they are removed and
      // the refused one goes out again. A refusal of the oldest packet falls through to the resend
      // below.
      if (frame.payload[0] == 'N' && offset > 0 && offset < count) {
        outstanding_.erase(outstanding_.begin(), outstanding_.begin() + offset);
        return resendOldest();
      }
    }
    if (!resendOldest()) return false;
  }
  return false;
}

bool Side::keepWindow() {
  // Replies stay unread until the window is full, so packets go out without a pause up to that
  // point.
  if (static_cast<int>(outstanding_.size()) < window_) return true;
  return takeReply();
}

bool Side::drainReplies() {
  while (!outstanding_.empty()) {
    if (!takeReply()) return false;
  }
  return true;
}

int Side::send(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "emu: cannot open %s\n", path.c_str());
      return 1;
    }
    // The file is opened before this wait, so a missing file ends the run without anything being
    // sent for it.
    if (!awaitOffer()) return giveUp("no window offer");
    if (faults_.gAtOffer) sixBit_ = !gOffered_;
    const std::string name = nameOnLine(Utf8ToCp932(lastComponent(path)));
    in.seekg(0, std::ios::end);
    const long size = static_cast<long>(in.tellg());
    in.seekg(0);
    std::string header = name + '\0' + std::to_string(size) + '\0' + 'b';
    if (gOffered_) header += 'G';
    if (!sendData(header, false)) return 1;
    if (faults_.gAtHeader) {
      sixBit_ = !gOffered_;
    } else {
      // The switch has to wait for the acknowledgement, which the other side sends before it
      // changes its own encoding. With gAtHeader the header stays queued instead and takes up one
      // place in the window.
      if (!drainReplies()) return giveUp("no answer to the header");
      sixBit_ = !gOffered_;
    }
    // Chosen after the switch, because the piece size depends on the encoding in use.
    const size_t piece = sixBit_ ? 91 : 106;
    std::string data(piece, '\0');
    long sent = 0;
    for (;;) {
      in.read(data.data(), static_cast<std::streamsize>(piece));
      const size_t n = static_cast<size_t>(in.gcount());
      // An empty file goes straight to the end packet. With pieces of 91, a file of 250 bytes is
      // sent as 91, 91 and 68.
      if (n == 0) break;
      if (!sendData(data.substr(0, n), true)) return 1;
      sent += static_cast<long>(n);
      if (dataPackets_ == faults_.terminate) return terminate("terminating");
      if (!keepWindow()) return giveUp("too many retries");
    }
    if (!sendData(std::string(), false) || !drainReplies()) {
      return giveUp("no answer to the end of the file");
    }
    std::fprintf(stderr, "emu: ok sent %s %ld bytes\n", lastComponent(path).c_str(), sent);
  }
  // The other side offers again after the last file, and the empty packet 0 sent in reply is the
  // header that ends the batch.
  if (!awaitOffer()) return giveUp("no window offer");
  if (!sendData(std::string(), false) || !drainReplies()) return 1;
  std::fprintf(stderr, "emu: end of batch\n");
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: qorhostemu transit [--damage N] [--lose N] [--can N] [--terminate N]\n"
               "                          [--nak-silence N] [--no-g] [--g-at-header|--g-at-offer] "
               "send FILE... | receive "
               "FOLDER\n");
  return 2;
}

}  // namespace

int runTransIt(int argc, char** argv) {
  Faults faults;
  int arg = 0;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    const std::string option = argv[arg];
    if (option == "--no-g") {
      faults.noG = true;
      continue;
    }
    if (option == "--g-at-header") {
      faults.gAtHeader = true;
      continue;
    }
    if (option == "--g-at-offer") {
      faults.gAtOffer = true;
      continue;
    }
    if (arg + 1 >= argc) return usage();
    // Text that is not a number gives 0, which leaves the fault off.
    const long value = std::atol(argv[++arg]);
    if (option == "--damage") {
      faults.damage = value;
    } else if (option == "--lose") {
      faults.lose = value;
    } else if (option == "--can") {
      faults.can = value;
    } else if (option == "--terminate") {
      faults.terminate = value;
    } else if (option == "--nak-silence") {
      faults.nakSilence = value;
    } else {
      return usage();
    }
  }
  // A direction and at least one operand must remain.
  if (argc - arg < 2) return usage();
  const std::string direction = argv[arg];
  std::vector<std::string> operands(argv + arg + 1, argv + argc);
  Side side(faults);
  if (direction == "receive" && operands.size() == 1) return side.receive(operands[0]);
  if (direction == "send") return side.send(operands);
  return usage();
}

}  // namespace qorhostemu
