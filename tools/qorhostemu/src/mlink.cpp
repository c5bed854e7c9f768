// The host's side of MLink on standard input and output.
//
//   qorhostemu mlink [FAULT] send FILE...
//   qorhostemu mlink [FAULT] receive FOLDER
//
// Sending: each file waits for the receiver's 'M', goes out as a header
// line ("name size y/m/d h:m:s" and CR, the name in Shift-JIS with blanks
// written as '_'), waits for 'M' (or 'A'), then its bytes, then waits for
// 'E'; after the last file the next 'M' gets the empty line that ends the
// batch.  While its bytes go out the line back is watched: the receiver's
// 'A' (or CAN) stops the file there.  Receiving: 'M' asks for a header line (ten tries, six seconds
// per byte), 'M' for the data, 'E' confirms; the empty line ends the batch. Files are named by the
// last component of the name sent and get its time.
//
// FAULT, one of:
//   --lose OFFSET  sending: the piece of 1024 bytes of the first file that
//                  holds OFFSET is never sent (a lost packet)
//   --nak-silence  receiving: the first header is answered with 'A', then
//                  nothing more is said; sending: the first header goes
//                  out, then nothing more
//   --can          sending: halfway through the first file, eight CAN and
//                  eight BS instead of the rest; receiving: the first header
//                  is answered with the abandoning run ('A' twice, CAN, BS)
//   --terminate    halfway through the first file the program ends
//   --no-blank     sending: the first header is the name alone, without
//                  its size and time, and no data follows it
//   --no-end-line  sending: the batch ends after the last file's 'E'
//                  without the empty line
// After a fault the line is read and left unanswered until it closes or
// falls quiet.  One line per file goes to standard error; the exit status
// is 0 only when every file went through.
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
#include "win.h"

namespace qorhostemu {
namespace {

constexpr BYTE kAsk = 'M';
constexpr BYTE kEnd = 'E';
constexpr BYTE kAbandon = 'A';
constexpr BYTE kCr = 0x0D;
constexpr int kLineMax = 1024;
constexpr DWORD kFirstAskMs = 60000;
constexpr DWORD kAnswerMs = 10000;
constexpr DWORD kHeaderByteMs = 6000;
constexpr DWORD kDataByteMs = 5000;
constexpr DWORD kQuietMs = 20000;
constexpr int kHeaderAttempts = 10;

enum class Fault { None, Lose, NakSilence, Can, Terminate, NoBlank, NoEndLine };

// The line: standard input and output, read in blocks.
class Line {
 public:
  // A byte within timeoutMs; -1 on a time-out or at the end of the line.
  int get(DWORD timeoutMs) {
    if (head_ == tail_ && !fill(timeoutMs)) return -1;
    return buffer_[head_++];
  }
  // Up to n bytes within timeoutMs; 0 on a time-out or at the end.
  size_t take(BYTE* out, size_t n, DWORD timeoutMs) {
    if (head_ == tail_ && !fill(timeoutMs)) return 0;
    const size_t count = n < tail_ - head_ ? n : tail_ - head_;
    std::memcpy(out, buffer_ + head_, count);
    head_ += count;
    return count;
  }
  bool put(const void* data, size_t length) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    while (length > 0) {
      const int n = QorStreamWrite(1, bytes, static_cast<int>(length), kAnswerMs);
      if (n <= 0) return false;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }
  bool putByte(BYTE byte) { return put(&byte, 1); }
  // Reads and drops until the line ends or stays quiet for kQuietMs.
  void ignoreRest() {
    head_ = tail_;
    while (fill(kQuietMs)) head_ = tail_;
  }
  bool ended() const { return ended_; }

 private:
  bool fill(DWORD timeoutMs) {
    if (ended_) return false;
    const int n = QorStreamRead(0, buffer_, sizeof buffer_, timeoutMs);
    if (n < 0) ended_ = true;
    if (n <= 0) return false;
    head_ = 0;
    tail_ = static_cast<size_t>(n);
    return true;
  }
  BYTE buffer_[65536];
  size_t head_ = 0;
  size_t tail_ = 0;
  bool ended_ = false;
};

// Waits for one of two bytes (0: none), dropping others; the byte or -1.
int await(Line& line, BYTE first, BYTE second, DWORD timeoutMs) {
  for (;;) {
    const int byte = line.get(timeoutMs);
    if (byte < 0) return -1;
    if (byte == first || (second != 0 && byte == second)) return byte;
  }
}

void report(bool ok, const char* direction, const std::string& name, uint64_t bytes,
            const char* reason) {
  std::fprintf(stderr, "%s %s %s %llu bytes%s%s\n", ok ? "ok" : "FAILED", direction, name.c_str(),
               static_cast<unsigned long long>(bytes), reason[0] ? ": " : "", reason);
}

void abandon(Line& line) {
  line.putByte(kAbandon);
  line.putByte(kAbandon);
  const std::string run = std::string(8, '\x18') + std::string(8, '\x08');
  line.put(run.data(), run.size());
}

// ---- Sending -----------------------------------------------------------------

// True when the receiver has given up while data goes out: its 'A' or CAN
// is among the bytes already waiting (nothing is waited for).
bool abandoned(Line& line) {
  for (;;) {
    const int byte = line.get(0);
    if (byte < 0) return false;
    if (byte == kAbandon || byte == 0x18) return true;
  }
}

std::string headerLine(const std::string& path, uint64_t size, time_t modified) {
  const size_t slash = path.rfind('/');
  std::string name = Utf8ToCp932(slash == std::string::npos ? path : path.substr(slash + 1));
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  name = nameOnLine(name);
  std::tm local{};
  localtime_r(&modified, &local);
  char rest[96];
  std::snprintf(rest, sizeof rest, " %llu %d/%d/%d %d:%d:%d\r",
                static_cast<unsigned long long>(size), local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name + rest;
}

// One file; true when the receiver confirmed it.
bool sendFile(Line& line, const std::string& path, Fault fault, uint64_t loseAt, bool first) {
  FILE* file = std::fopen(path.c_str(), "rb");
  struct stat info {};
  if (!file || fstat(fileno(file), &info) != 0) {
    if (file) std::fclose(file);
    report(false, "sent", path, 0, "cannot open");
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  bool ok = false;
  const char* reason = "";
  uint64_t done = 0;
  std::string header = headerLine(path, size, info.st_mtime);
  const bool noBlank = first && fault == Fault::NoBlank;
  if (noBlank) header = header.substr(0, header.find(' ')) + "\r";
  if (await(line, kAsk, 0, kFirstAskMs) != kAsk) {
    reason = "no request for the header";
  } else if (!line.put(header.data(), header.size())) {
    reason = "line gone";
  } else if (first && fault == Fault::NakSilence) {
    reason = "fault: silent after the header";
  } else {
    const int answer = await(line, kAsk, kAbandon, kAnswerMs);
    if (answer != kAsk) {
      reason = answer == kAbandon ? "abandoned by the receiver" : "no request for the data";
    } else {
      const uint64_t toSend = noBlank ? 0 : size;
      const uint64_t half = toSend / 2;
      static char piece[1024];
      ok = true;
      while (done < toSend) {
        size_t n = toSend - done < sizeof piece ? toSend - done : sizeof piece;
        if (first && (fault == Fault::Can || fault == Fault::Terminate) && done + n > half) {
          n = half - done;
        }
        if (n > 0 && std::fread(piece, 1, n, file) != n) {
          reason = "read error";
          ok = false;
          break;
        }
        if (abandoned(line)) {
          reason = "abandoned by the receiver";
          ok = false;
          break;
        }
        bool lost = first && fault == Fault::Lose && done <= loseAt && loseAt < done + n;
        if (n > 0 && !lost && !line.put(piece, n)) {
          reason = "line gone";
          ok = false;
          break;
        }
        done += n;
        if (first && done == half && (fault == Fault::Can || fault == Fault::Terminate)) {
          if (fault == Fault::Can) {
            const std::string run = std::string(8, '\x18') + std::string(8, '\x08');
            line.put(run.data(), run.size());
          }
          std::fclose(file);
          report(false, "sent", path, done,
                 fault == Fault::Can ? "fault: cancelled" : "fault: terminated");
          if (fault == Fault::Terminate) std::exit(1);
          return false;
        }
      }
      if (ok) {
        const int end = await(line, kEnd, kAbandon, kAnswerMs);
        ok = end == kEnd;
        if (!ok) reason = end == kAbandon ? "abandoned by the receiver" : "no confirmation";
      }
    }
  }
  std::fclose(file);
  report(ok, "sent", path, done, reason);
  return ok;
}

int sendAll(Line& line, const std::vector<std::string>& files, Fault fault, uint64_t loseAt) {
  bool allOk = true;
  bool lineOk = true;
  for (size_t i = 0; i < files.size() && lineOk; ++i) {
    if (access(files[i].c_str(), R_OK) != 0) {  // skipped: the line is not touched
      report(false, "sent", files[i], 0, "cannot open");
      allOk = false;
      continue;
    }
    lineOk = sendFile(line, files[i], fault, loseAt, i == 0);
    allOk = allOk && lineOk;
  }
  if (lineOk && fault == Fault::NoEndLine) return allOk ? 0 : 1;
  if (lineOk) {
    // The empty line ends the batch; its 'E' is taken off the line.
    if (await(line, kAsk, 0, kAnswerMs) == kAsk && line.putByte(kCr)) {
      await(line, kEnd, 0, kAnswerMs);
    }
    return allOk ? 0 : 1;
  }
  line.ignoreRest();
  return 1;
}

// ---- Receiving -----------------------------------------------------------------

struct Header {
  std::string name;  // Shift-JIS, as sent
  uint64_t size = 0;
  int fields[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
};

Header parse(const std::string& text) {
  Header header;
  const size_t blank = text.find(' ');
  header.name = text.substr(0, blank);
  if (blank == std::string::npos) return header;
  size_t pos = blank;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  auto number = [&]() {
    uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && value < (1ull << 40)) {
      value = value * 10 + static_cast<uint64_t>(text[pos++] - '0');
    }
    if (pos < text.size()) ++pos;
    return value;
  };
  header.size = number();
  for (int& field : header.fields) field = static_cast<int>(number() % 100000);
  return header;
}

// The last component of a Shift-JIS name (a trail byte is no separator), as
// a file name of this system.
std::string localName(const std::string& cp932) {
  size_t start = 0;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(cp932[i]);
    if (QorIsLeadByte(c)) {
      ++i;
    } else if (c == '/' || c == '\\') {
      start = i + 1;
    }
  }
  std::string name = Cp932ToUtf8(cp932.substr(start));
  if (name.empty() || name == "." || name == "..") name = "unnamed";
  return name;
}

void setTime(const std::string& path, const int fields[6]) {
  if (fields[0] < 1970 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1) return;
  std::tm local{};
  local.tm_year = fields[0] - 1900;
  local.tm_mon = fields[1] - 1;
  local.tm_mday = fields[2];
  local.tm_hour = fields[3];
  local.tm_min = fields[4];
  local.tm_sec = fields[5];
  local.tm_isdst = -1;
  const time_t seconds = std::mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return;
  utimbuf times{seconds, seconds};
  utime(path.c_str(), &times);
}

// Asks for a header line: 1 with it, 0 after ten failures, -1 when the line
// has ended.
int askHeader(Line& line, std::string& text) {
  for (int attempt = 0; attempt < kHeaderAttempts; ++attempt) {
    if (!line.putByte(kAsk)) return -1;
    text.clear();
    for (;;) {
      const int byte = line.get(kHeaderByteMs);
      if (byte < 0) break;
      if (byte == kCr) return 1;
      if (text.size() == kLineMax) break;
      text.push_back(static_cast<char>(byte));
    }
    if (line.ended()) return -1;
  }
  return 0;
}

int receiveAll(Line& line, const std::string& folder, Fault fault) {
  bool first = true;
  for (;;) {
    std::string text;
    const int asked = askHeader(line, text);
    if (asked != 1) {
      std::fprintf(stderr, "qorhostemu: %s\n", asked < 0 ? "the line ended" : "no header came");
      return 1;
    }
    if (text.empty()) {
      line.putByte(kEnd);
      return 0;
    }
    const Header header = parse(text);
    const std::string name = localName(header.name);
    if (first && fault == Fault::NakSilence) {
      line.putByte(kAbandon);
      report(false, "received", name, 0, "fault: refused the header");
      line.ignoreRest();
      return 1;
    }
    if (first && fault == Fault::Can) {
      abandon(line);
      report(false, "received", name, 0, "fault: cancelled");
      line.ignoreRest();
      return 1;
    }
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      abandon(line);
      report(false, "received", name, 0, "cannot create");
      line.ignoreRest();
      return 1;
    }
    line.putByte(kAsk);
    uint64_t done = 0;
    static BYTE piece[65536];
    bool ok = true;
    while (done < header.size) {
      if (first && fault == Fault::Terminate && done >= header.size / 2) {
        std::fclose(file);
        report(false, "received", name, done, "fault: terminated");
        std::exit(1);
      }
      const uint64_t left = header.size - done;
      const size_t got = line.take(piece, left < sizeof piece ? left : sizeof piece, kDataByteMs);
      if (got == 0 || std::fwrite(piece, 1, got, file) != got) {
        ok = false;
        break;
      }
      done += got;
    }
    std::fclose(file);
    if (!ok) {
      abandon(line);
      report(false, "received", name, done, line.ended() ? "line gone" : "data stopped");
      line.ignoreRest();
      return 1;
    }
    setTime(path, header.fields);
    line.putByte(kEnd);
    report(true, "received", name, done, "");
    first = false;
  }
}

// The line's descriptors are made non-blocking while the line is in use;
// whoever shares them afterwards (a shell's next command) gets them back as
// they were.
int savedFlags[2] = {-1, -1};

void restoreDescriptors() {
  for (int fd = 0; fd < 2; ++fd) {
    if (savedFlags[fd] >= 0) fcntl(fd, F_SETFL, savedFlags[fd]);
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: qorhostemu mlink [--lose OFFSET|--nak-silence|--can|--terminate|"
               "--no-blank|--no-end-line] send FILE... | receive FOLDER\n");
  return 2;
}

}  // namespace

int runMLink(int argc, char** argv) {
  Fault fault = Fault::None;
  uint64_t loseAt = 0;
  int arg = 0;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const std::string option = argv[arg];
    if (option == "--lose" && arg + 1 < argc) {
      fault = Fault::Lose;
      loseAt = std::strtoull(argv[++arg], nullptr, 10);
    } else if (option == "--nak-silence") {
      fault = Fault::NakSilence;
    } else if (option == "--can") {
      fault = Fault::Can;
    } else if (option == "--terminate") {
      fault = Fault::Terminate;
    } else if (option == "--no-blank") {
      fault = Fault::NoBlank;
    } else if (option == "--no-end-line") {
      fault = Fault::NoEndLine;
    } else {
      return usage();
    }
  }
  if (argc - arg < 2) return usage();
  const std::string direction = argv[arg];
  std::vector<std::string> operands(argv + arg + 1, argv + argc);
  savedFlags[0] = fcntl(0, F_GETFL);
  savedFlags[1] = fcntl(1, F_GETFL);
  std::atexit(restoreDescriptors);
  static Line line;
  if (direction == "send") return sendAll(line, operands, fault, loseAt);
  if (direction == "receive" && operands.size() == 1) return receiveAll(line, operands[0], fault);
  return usage();
}

}  // namespace qorhostemu
