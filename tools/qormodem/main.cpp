// qormodem: a Hayes-style modem on the master of a pseudo-terminal pair.
//
// It prints the slave's path on standard output (one line) and then
// answers what the terminal writes to the slave: AT commands with echo and
// verbose or numeric results, scripted answers to each dialled number, and
// after a CONNECT the data path to a host (echo, a program or a TCP peer)
// until "+++" (with its guard times), the host's end or a hang-up, which
// closes the master (the terminal sees the carrier go) and ends the
// program; with --stay a hang-up by command (ATH) puts the modem back on
// hook in command mode instead, the line kept.  A dial ending in ';'
// answers OK and stays in command mode (more digits on a standing call;
// ATO goes back online).  Every command line is logged, one a line, to --log (else to
// standard error).
//
//   qormodem [--log FILE] [--reply R,R...] [--dial NUMBER=R,R...]...
//            [--host echo | --host tcp:HOST:PORT | --host exec] [--flood]
//            [--stay] [-- PROGRAM ARGS...]
//
// A reply R is OK, ERROR, BUSY, NO CARRIER, NO DIALTONE, NO ANSWER,
// CONNECT [speed], SILENT (no answer at all), optionally after "+MS "
// (a delay in milliseconds).  --reply answers the commands other than a
// dial (default OK); --dial answers the dials of one number ("*" any
// other; default CONNECT).  Successive commands take successive replies;
// the last one repeats.  --flood sends result lines without end after the
// first command.  Exit 0 after a hang-up, 2 on bad arguments.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Reply {
  int delayMs = 0;
  std::string text;  // empty: silent
};

struct Script {
  std::vector<Reply> replies;
  size_t next = 0;
  Reply take() {
    if (replies.empty()) return {};
    Reply r = replies[next < replies.size() ? next : replies.size() - 1];
    if (next < replies.size()) ++next;
    return r;
  }
};

bool parseReply(std::string token, Reply* out) {
  while (!token.empty() && token.front() == ' ') token.erase(0, 1);
  if (!token.empty() && token.front() == '+') {
    size_t end = token.find(' ');
    if (end == std::string::npos) return false;
    out->delayMs = atoi(token.substr(1, end - 1).c_str());
    token = token.substr(end + 1);
  }
  static const char* const kKnown[] = {"OK",          "ERROR",     "BUSY",   "NO CARRIER",
                                       "NO DIALTONE", "NO ANSWER", "SILENT", "CONNECT"};
  for (const char* known : kKnown) {
    if (token == known || (strcmp(known, "CONNECT") == 0 && token.rfind("CONNECT ", 0) == 0)) {
      out->text = token == "SILENT" ? "" : token;
      return true;
    }
  }
  return false;
}

bool parseScript(const std::string& text, Script* out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string token =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Reply r;
    if (!parseReply(token, &r)) return false;
    out->replies.push_back(r);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out->replies.empty();
}

int numericCode(const std::string& result) {
  if (result == "OK") return 0;
  if (result.rfind("CONNECT", 0) == 0) return 1;
  if (result == "NO CARRIER") return 3;
  if (result == "ERROR") return 4;
  if (result == "NO DIALTONE") return 6;
  if (result == "BUSY") return 7;
  if (result == "NO ANSWER") return 8;
  return 4;
}

class Modem {
 public:
  int master = -1;
  FILE* log = stderr;
  Script replies;
  std::map<std::string, Script> dials;
  std::string hostKind = "echo";
  std::vector<char*> program;
  bool flood = false;
  bool stay = false;

  int run() {
    const int rc = loop();
    stopHost();
    return rc;
  }

 private:
  int loop();
  void resetRegisters() {
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    for (int& r : s_) r = 0;
    s_[2] = '+';
    s_[3] = '\r';
    s_[4] = '\n';
    s_[5] = 8;
    s_[12] = 50;
  }
  void put(const std::string& bytes);
  void result(const std::string& text);
  void logLine(const std::string& what);
  // Runs a command line; false when the modem is to hang up.
  bool command(const std::string& line);
  bool startHost();
  void stopHost();
  bool dataFromTerminal(const char* bytes, size_t count);

  bool echo_ = true, verbose_ = true, quiet_ = false;
  int s_[100] = {};
  std::string line_;
  bool online_ = false;     // data mode
  bool connected_ = false;  // a call stands (online or escaped to commands)
  int hostIn_ = -1, hostOut_ = -1;
  pid_t child_ = -1;
  // +++ detection
  long long lastData_ = 0;
  int pluses_ = 0;
  long long plusesEnd_ = 0;
  bool flooding_ = false;
};

void Modem::put(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{master, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

void Modem::result(const std::string& text) {
  if (quiet_ || text.empty()) return;
  const std::string cr(1, static_cast<char>(s_[3])), lf(1, static_cast<char>(s_[4]));
  if (verbose_) {
    put(cr + lf + text + cr + lf);
  } else {
    put(std::to_string(numericCode(text)) + cr);
  }
}

void Modem::logLine(const std::string& what) {
  std::string shown;
  for (unsigned char c : what) {
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  fprintf(log, "%s\n", shown.c_str());
  fflush(log);
}

bool Modem::startHost() {
  if (hostKind == "echo") return true;
  if (hostKind == "exec") {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      close(master);
      execvp(program[0], program.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    hostIn_ = fromChild[0];
    hostOut_ = toChild[1];
    return true;
  }
  // tcp:HOST:PORT
  std::string rest = hostKind.substr(4);
  size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(rest.substr(0, colon).c_str(), rest.substr(colon + 1).c_str(), &hints, &found) !=
      0)
    return false;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return false;
  hostIn_ = fd;
  hostOut_ = fd;
  return true;
}

void Modem::stopHost() {
  if (hostOut_ >= 0 && hostOut_ != hostIn_) close(hostOut_);
  if (hostIn_ >= 0) close(hostIn_);
  hostIn_ = hostOut_ = -1;
  if (child_ > 0) {
    kill(child_, SIGTERM);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
}

bool Modem::command(const std::string& raw) {
  logLine(raw);
  std::string line;
  for (char c : raw) {
    if (c != ' ') line += c;
  }
  if (line.size() < 2 || toupper(static_cast<unsigned char>(line[0])) != 'A' ||
      toupper(static_cast<unsigned char>(line[1])) != 'T') {
    if (!line.empty()) result("ERROR");
    return true;
  }
  if (flood) flooding_ = true;
  size_t i = 2;
  auto number = [&](int fallback) {
    if (i >= line.size() || !isdigit(static_cast<unsigned char>(line[i]))) return fallback;
    int v = 0;
    while (i < line.size() && isdigit(static_cast<unsigned char>(line[i])))
      v = v * 10 + (line[i++] - '0');
    return v;
  };
  Reply reply{0, "OK"};
  bool scripted = false;
  while (i < line.size()) {
    const char c = static_cast<char>(toupper(static_cast<unsigned char>(line[i++])));
    switch (c) {
      case 'E':
        echo_ = number(0) != 0;
        break;
      case 'V':
        verbose_ = number(0) != 0;
        break;
      case 'Q':
        quiet_ = number(0) != 0;
        break;
      case 'Z':
        number(0);
        resetRegisters();
        break;
      case 'H':
        number(0);
        if (connected_) {
          result("OK");
          return false;
        }
        break;
      case 'O':
        number(0);
        if (!connected_) {
          result("NO CARRIER");
          return true;
        }
        result("CONNECT");
        online_ = true;
        lastData_ = nowMs();
        return true;
      case 'I':
        number(0);
        put(std::string("\r\nqormodem\r\n"));
        break;
      case 'S': {
        int reg = number(-1);
        if (reg < 0 || reg >= 100 || i >= line.size()) {
          result("ERROR");
          return true;
        }
        if (line[i] == '?') {
          ++i;
          char value[8];
          snprintf(value, sizeof value, "%03d", s_[reg]);
          put(std::string("\r\n") + value + "\r\n");
        } else if (line[i] == '=') {
          ++i;
          s_[reg] = number(0);
        } else {
          result("ERROR");
          return true;
        }
        break;
      }
      case 'D': {
        std::string dialled;
        if (i < line.size() && (toupper(line[i]) == 'T' || toupper(line[i]) == 'P')) ++i;
        dialled = line.substr(i);
        i = line.size();
        if (!dialled.empty() && dialled.back() == ';') {
          logLine("# digits " + dialled.substr(0, dialled.size() - 1));
          break;  // OK, still in command mode
        }
        auto it = dials.find(dialled);
        if (it == dials.end()) it = dials.find("*");
        reply = it != dials.end() ? it->second.take() : Reply{0, "CONNECT"};
        scripted = true;
        if (reply.text.rfind("CONNECT", 0) == 0) {
          if (reply.delayMs > 0) usleep(static_cast<useconds_t>(reply.delayMs) * 1000);
          if (!startHost()) {
            result("NO CARRIER");
            return true;
          }
          result(reply.text);
          logLine("# connected " + dialled);
          online_ = true;
          connected_ = true;
          lastData_ = nowMs();
          return true;
        }
        break;
      }
      default:
        // &F, X, L, M and the like: taken and ignored, with their digit.
        if (c == '&') ++i;
        number(0);
        break;
    }
  }
  if (!scripted) reply = replies.replies.empty() ? Reply{0, "OK"} : replies.take();
  if (reply.delayMs > 0) usleep(static_cast<useconds_t>(reply.delayMs) * 1000);
  result(reply.text);
  return true;
}

bool Modem::dataFromTerminal(const char* bytes, size_t count) {
  const long long now = nowMs();
  const int guard = s_[12] * 20;
  for (size_t k = 0; k < count; ++k) {
    const char c = bytes[k];
    if (c == static_cast<char>(s_[2]) && (pluses_ > 0 || now - lastData_ >= guard) && pluses_ < 3) {
      ++pluses_;
      if (pluses_ == 3) plusesEnd_ = now;
      continue;
    }
    // Not an escape after all: the held pluses go to the host first.
    std::string out(static_cast<size_t>(pluses_), static_cast<char>(s_[2]));
    pluses_ = 0;
    out += c;
    if (hostKind == "echo") {
      put(out);
    } else if (hostOut_ >= 0 && write(hostOut_, out.data(), out.size()) < 0) {
      return false;
    }
    lastData_ = now;
  }
  return true;
}

int Modem::loop() {
  resetRegisters();
  char buffer[4096];
  for (;;) {
    const int guard = s_[12] * 20;
    int timeout = -1;
    if (online_ && pluses_ == 3)
      timeout = static_cast<int>(std::max(0LL, plusesEnd_ + guard - nowMs()));
    if (flooding_) timeout = 0;
    pollfd fds[2] = {{master, POLLIN, 0}, {online_ ? hostIn_ : -1, POLLIN, 0}};
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return 1;
    if (flooding_) put("\r\nNO DIALTONE\r\n");
    if (online_ && pluses_ == 3 && nowMs() - plusesEnd_ >= guard) {
      pluses_ = 0;
      online_ = false;
      logLine("# escape");
      result("OK");
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(hostIn_, buffer, sizeof buffer);
      if (got <= 0) {
        logLine("# host ended");
        result("NO CARRIER");
        return 0;
      }
      put(std::string(buffer, static_cast<size_t>(got)));
    }
    if (fds[0].revents & POLLIN) {
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) continue;
      if (online_) {
        if (!dataFromTerminal(buffer, static_cast<size_t>(got))) {
          result("NO CARRIER");
          return 0;
        }
        continue;
      }
      for (ssize_t k = 0; k < got; ++k) {
        const char c = buffer[k];
        if (echo_) put(std::string(1, c));
        if (c == static_cast<char>(s_[3])) {
          std::string line = line_;
          line_.clear();
          if (!command(line)) {
            logLine("# hang-up");
            if (!stay) return 0;
            stopHost();
            online_ = false;
            connected_ = false;
            continue;
          }
          if (online_) {
            // Bytes after the dial's CR belong to the data path.
            if (k + 1 < got) dataFromTerminal(buffer + k + 1, static_cast<size_t>(got - k - 1));
            break;
          }
        } else if (c == static_cast<char>(s_[5])) {
          if (!line_.empty()) line_.pop_back();
        } else if (c != '\n' && line_.size() < 256) {
          line_ += c;
        }
      }
    }
  }
}

int usage() {
  fprintf(stderr,
          "usage: qormodem [--log FILE] [--reply R,R...] [--dial NUMBER=R,R...]... "
          "[--host echo|exec|tcp:HOST:PORT] [--flood] [--stay] [-- PROGRAM ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  Modem modem;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    auto value = [&]() -> const char* { return k + 1 < argc ? argv[++k] : nullptr; };
    if (a == "--log") {
      const char* path = value();
      if (path == nullptr || (modem.log = fopen(path, "w")) == nullptr) return usage();
    } else if (a == "--reply") {
      const char* v = value();
      modem.replies = Script{};
      if (v == nullptr || !parseScript(v, &modem.replies)) return usage();
    } else if (a == "--dial") {
      const char* v = value();
      const char* eq = v != nullptr ? strchr(v, '=') : nullptr;
      Script s;
      if (eq == nullptr || !parseScript(eq + 1, &s)) return usage();
      modem.dials[std::string(v, static_cast<size_t>(eq - v))] = s;
    } else if (a == "--host") {
      const char* v = value();
      if (v == nullptr) return usage();
      modem.hostKind = v;
      if (modem.hostKind != "echo" && modem.hostKind != "exec" &&
          modem.hostKind.rfind("tcp:", 0) != 0)
        return usage();
    } else if (a == "--stay") {
      modem.stay = true;
    } else if (a == "--flood") {
      modem.flood = true;
    } else if (a == "--") {
      for (++k; k < argc; ++k) modem.program.push_back(argv[k]);
    } else {
      return usage();
    }
  }
  if (modem.hostKind == "exec" && modem.program.empty()) return usage();
  modem.program.push_back(nullptr);

  int master = -1, slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    perror("qormodem: openpty");
    return 1;
  }
  // The slave stays open here as well, raw, so the master reads nothing
  // odd before the terminal opens it; only the master's close hangs up.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  modem.master = master;
  printf("%s\n", name);
  fflush(stdout);
  const int rc = modem.run();
  // What was sent last (NO CARRIER) is read before the line goes: a
  // hang-up drops the bytes the terminal has not read yet.
  // The pty moves written bytes to the slave's queue a little later, so
  // the queue must stay empty for a while.
  const long long drainEnd = nowMs() + 3000;
  long long emptySince = nowMs();
  for (int pending = 0; nowMs() < drainEnd && nowMs() - emptySince < 200; usleep(2000)) {
    if (ioctl(slave, FIONREAD, &pending) != 0) break;
    if (pending > 0) emptySince = nowMs();
  }
  modem.log != stderr ? fclose(modem.log) : 0;
  close(master);
  // The far end hangs up when the master closes; the slave kept here goes
  // with the process.
  close(slave);
  return rc;
}
