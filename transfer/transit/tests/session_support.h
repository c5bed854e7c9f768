// A scripted host for the TransIt session: the line delivers the bytes the
// test puts there, and every line the plug-in sends is decoded into a
// transcript entry and may be answered.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ti_context.h"

namespace transit::test {

// One sent line as text: "C W4G1" a control packet (bytes below '0' shown
// as numbers), "A3"/"N3" an acknowledgement or a negative one, "E4" an
// empty sequenced packet, "S2:91" another sequenced packet; G lines start
// with "g ".  A line that decodes in neither encoding is "?".
struct SentLine {
  std::string text;
  bool g = false;
  Packet packet{};
};

// A line of the other side in the given encoding.
std::string line(bool g, uint8_t kind, uint8_t sequence, const std::string& payload);
std::string control(bool g, const std::string& payload);
std::string answer(bool g, char letter, uint8_t sequence);
std::string header(bool g, const std::string& name, size_t size, bool offerG);

struct ScriptedHost {
  std::deque<BYTE> incoming;
  std::vector<SentLine> sent;
  std::vector<int32_t> statuses;    // every status shown, in order
  std::vector<size_t> takenAtLine;  // bytes taken from the line when each line was sent
  size_t taken = 0;
  std::string partial;  // characters of a line not yet ended
  TransferStatus* status = nullptr;
  std::string folder;  // received files are made here
  bool backupWorks = true;
  int waitedSeconds = -1;
  std::vector<std::string> fileDone;  // display or local names at XFER_FILE_DONE
  // Called with each sent line; what it returns arrives on the line.
  std::function<std::string(const SentLine&)> respond;
  std::function<void(const SentLine&)> onSent;
  // When the line holds nothing else: these characters over and over, as
  // a 9600 bps line carries them in five minutes at most (then silence).
  std::string chatter;
  size_t chattered = 0;
  static constexpr size_t kChatterCap = 5 * 60 * 960;

  void feed(const std::string& bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  LRESULT answer(UINT id, LPARAM lParam);
  std::vector<std::string> transcript() const;
  bool showed(int32_t code) const;

 private:
  void send(const BYTE* data, size_t n);
  bool chattering() const {
    return incoming.empty() && !chatter.empty() && chattered < kChatterCap;
  }
};

// Routes the host link's requests to the host for the life of the object.
class Routed {
 public:
  explicit Routed(ScriptedHost& host);
  ~Routed();
};

}  // namespace transit::test
