// Telnet throughput on loopback: bytes handed out by RecvBlock and taken by
// SendBlock per second, beside a plain socket read/write loop on the same
// data in the same run.  Usage: telnet_bench [megabytes]
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core.h"

namespace {

// Drives the core library at run time through a table of its exports, with a loopback peer made
// here. main loads the library, binds the table, starts the timer, opens one network slot and runs
// the measurements in turn. Each telnet run connects the slot through connectSlot, keeps the
// core's end on the main thread and the peer's on a second one, then closes the slot and opens it
// again for the next run. The slot and the connection answer are globals shared by the window
// procedure and the runs.
struct Calls {
  decltype(&::InitTimer) InitTimer;
  decltype(&::EndTimer) EndTimer;
  decltype(&::InitSerial) InitSerial;
  decltype(&::CloseSerial) CloseSerial;
  decltype(&::RecvBlock) RecvBlock;
  decltype(&::SendBlock) SendBlock;
  decltype(&::CallHost) CallHost;
  decltype(&::DoneCallHost) DoneCallHost;
  decltype(&::CDCheck) CDCheck;
  decltype(&::SetTerminalType) SetTerminalType;
  decltype(&::GetMaxSerialPort) GetMaxSerialPort;
} core;

PortRecord* port = nullptr;
// Set by diallerProc and polled by connectSlot. Both run on the main thread, because the message
// is dispatched from connectSlot's own loop.
bool answered = false;

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

LRESULT diallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CORE_CONNECT_RESULT) {
    // Success needs low word 0x10 and high word 0. CORE_CONNECT_FAILED (0xFFFFFFEF) has low word
    // 0xFFEF, so it is passed on as a failure. Either outcome sets answered and ends the wait.
    core.DoneCallHost(hwnd, port, LOWORD(lParam) == 0x10 && HIWORD(lParam) == 0);
    answered = true;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// T is deduced from the slot, so the cast follows the declaration in core.h. A missing export ends
// the program here, not at a later call through null.
template <class T>
void bind(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  if (*slot == nullptr) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::exit(1);
  }
}

// The port is left 0 in the bind, so the system picks a free one, and getsockname reads it back
// for the caller.
int listenLoopback(uint16_t* tcpPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(a);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 2) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  *tcpPort = ntohs(a.sin_port);
  return fd;
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would kill the program.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The payload as data bytes and as the telnet stream that carries it.
std::string payload(size_t size, bool withIac) {
  std::string data(size, '\0');
  // The fixed seed gives the same bytes on every run. The text and binary payloads differ only
  // where a 255 became 'x'.
  uint32_t seed = 7;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    unsigned char b = static_cast<unsigned char>(seed >> 16);
    if (!withIac && b == 255) b = 'x';
    c = static_cast<char>(b);
  }
  return data;
}

std::string escaped(const std::string& data) {
  std::string wire;
  // Uniform bytes hold one 255 in 256, so 1/128 leaves about twice the room needed: for 32,000,000
  // bytes, 250,000 spare against some 125,000 doubled.
  wire.reserve(data.size() + data.size() / 128);
  for (char c : data) {
    wire.push_back(c);
    if (static_cast<unsigned char>(c) == 255) wire.push_back(c);
  }
  return wire;
}

// A connected slot and the server's descriptor.
int connectSlot(HWND window) {
  uint16_t tcpPort = 0;
  int listener = listenLoopback(&tcpPort);
  char service[8];
  std::snprintf(service, sizeof service, "%u", tcpPort);
  // Must be cleared before CallHost, or the previous run's answer would end the wait at once.
  answered = false;
  core.CallHost(window, port, "127.0.0.1", service);
  double start = now();
  while (!answered && now() - start < 5) {
    MSG msg;
    // The outcome is posted to the window, so it reaches diallerProc only if messages are
    // dispatched here.
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  int server = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  if (!core.CDCheck(port) || server < 0) {
    std::fprintf(stderr, "no connection\n");
    std::exit(1);
  }
  // Takes the nine bytes the core sends on connecting off the stream. Left there, they would count
  // towards telnetSend's expected total.
  char greeting[9];
  if (::recv(server, greeting, sizeof greeting, MSG_WAITALL) != 9) std::exit(1);
  return server;
}

double telnetReceive(HWND window, const std::string& data) {
  int server = connectSlot(window);
  const std::string wire = escaped(data);
  double start = now();
  // A payload larger than the socket buffers would block a single thread, which could not write
  // and read at once.
  std::thread writer([&] { writeAll(server, wire); });
  static BYTE buffer[4096];
  size_t got = 0;
  // Counts against the payload, not the longer wire form, since RecvBlock hands out a doubled 255
  // as one byte.
  while (got < data.size() && now() - start < 60) {
    int n = core.RecvBlock(port, buffer, sizeof buffer);
    if (n > 0) got += static_cast<size_t>(n);
  }
  double seconds = now() - start;
  writer.join();
  ::close(server);
  core.CloseSerial(port);
  // The first network slot is numbered just above the last serial port. The global is replaced
  // because the closed record is finished with.
  port = core.InitSerial(core.GetMaxSerialPort() + 1, window, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  if (got != data.size()) std::fprintf(stderr, "short receive: %zu of %zu\n", got, data.size());
  return static_cast<double>(data.size()) / seconds / 1e6;
}

double telnetSend(HWND window, const std::string& data) {
  int server = connectSlot(window);
  // The peer sees the wire form, so the reader has to wait for the doubled bytes too.
  const size_t expected = escaped(data).size();
  double start = now();
  std::thread reader([&] {
    static char buffer[65536];
    size_t got = 0;
    while (got < expected) {
      ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  });
  size_t sent = 0;
  while (sent < data.size() && now() - start < 60) {
    // The last piece is what remains: 1,000,000 bytes go as 976 pieces of 1024 and one of 576.
    size_t piece = data.size() - sent < 1024 ? data.size() - sent : 1024;
    int n = core.SendBlock(port, reinterpret_cast<const BYTE*>(data.data() + sent),
                           static_cast<int>(piece));
    // Advances only by what SendBlock took; the rest is offered again on the next pass.
    if (n > 0) sent += static_cast<size_t>(n);
  }
  reader.join();
  // Read after the join, so the time runs until the peer has the last byte, not until the core
  // accepted it.
  double seconds = now() - start;
  ::close(server);
  core.CloseSerial(port);
  port = core.InitSerial(core.GetMaxSerialPort() + 1, window, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  return static_cast<double>(data.size()) / seconds / 1e6;
}

// Plain sockets on both ends, 1024-byte reads: the ceiling.
double plainReceive(const std::string& data) {
  uint16_t tcpPort = 0;
  int listener = listenLoopback(&tcpPort);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(tcpPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting before accept works on one thread because the system completes the connection in
  // the listen queue.
  if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::exit(1);
  int server = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  double start = now();
  std::thread writer([&] { writeAll(server, data); });
  static char buffer[1024];
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  double seconds = now() - start;
  writer.join();
  ::close(server);
  ::close(client);
  return static_cast<double>(data.size()) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 32;
  const size_t size = megabytes * 1000 * 1000;
  char folder[8];
  // Only asks whether the variable is set. A value too long for the buffer still returns a nonzero
  // length, so the user's folder is kept.
  if (GetEnvironmentVariable("QOR_BIN_DIR", folder, sizeof folder) == 0)
    SetEnvironmentVariable("QOR_BIN_DIR", QOR_BIN_DIR);
  HMODULE module = LoadLibrary("QORCORE32.DLL");
  if (module == nullptr) {
    std::fprintf(stderr, "QORCORE32 not found\n");
    return 1;
  }
  bind(module, "InitTimer", &core.InitTimer);
  bind(module, "EndTimer", &core.EndTimer);
  bind(module, "InitSerial", &core.InitSerial);
  bind(module, "CloseSerial", &core.CloseSerial);
  bind(module, "RecvBlock", &core.RecvBlock);
  bind(module, "SendBlock", &core.SendBlock);
  bind(module, "CallHost", &core.CallHost);
  bind(module, "DoneCallHost", &core.DoneCallHost);
  bind(module, "CDCheck", &core.CDCheck);
  bind(module, "SetTerminalType", &core.SetTerminalType);
  bind(module, "GetMaxSerialPort", &core.GetMaxSerialPort);
  // Has to come before InitSerial, since InitTimer creates the port table.
  if (!core.InitTimer()) return 1;
  WNDCLASS wc{};
  wc.lpfnWndProc = diallerProc;
  wc.lpszClassName = "TelnetBenchDialler";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "TelnetBenchDialler", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
  port = core.InitSerial(core.GetMaxSerialPort() + 1, window, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  if (port == nullptr) {
    std::fprintf(stderr, "network slot did not open\n");
    return 1;
  }
  const std::string text = payload(size, false);
  const std::string binary = payload(size, true);
  std::printf("payload %zu MB per run\n", megabytes);
  std::printf("receive, plain socket recv(1024):        %8.1f MB/s\n", plainReceive(text));
  std::printf("receive, RecvBlock, text:                %8.1f MB/s\n", telnetReceive(window, text));
  std::printf("receive, RecvBlock, binary (255 doubled): %7.1f MB/s\n",
              telnetReceive(window, binary));
  std::printf("send, SendBlock(1024), text:             %8.1f MB/s\n", telnetSend(window, text));
  std::printf("send, SendBlock(1024), binary:           %8.1f MB/s\n", telnetSend(window, binary));
  // Closes the slot the last run reopened, before EndTimer frees the port table and while the
  // library is still loaded.
  core.CloseSerial(port);
  core.EndTimer();
  DestroyWindow(window);
  FreeLibrary(module);
  return 0;
}
