// The Windows Sockets stand-in against system-socket peers on loopback.
#include "win/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/loopback.h"
#include "win.h"

namespace ws = qor::winsock;
namespace peer = qor::testing;

namespace {

// Runs the socket calls against plain system sockets on the loopback interface, covering
// connection, data, closing, name lookup, error codes and the loadable module. Socket events
// arrive as window messages: the window procedure unpacks each into a shared list, and tests pump
// the message queue until the wanted event appears or a limit passes. Most tests start from a
// helper that returns a connected client and the server's descriptor, and the test must close
// both. Messages are dispatched only while a test pumps, so waiting without pumping would leave
// the list unchanged. Checks that nothing arrives pump for a fixed time instead.
constexpr UINT kNotice = WM_USER + 7;
constexpr int kLimitMs = 60000;  // a safety net for waits on loopback peers

// Waits (bounded) until the socket has bytes to read.
bool readable(SOCKET s) {
  // Built afresh on each call, because select changes the set it is given.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // The limit is converted to whole seconds, so 60000 ms becomes 60 s.
  timeval limit{kLimitMs / 1000, 0};
  return qor::winsock::select(0, &set, nullptr, nullptr, &limit) == 1;
}

// One socket event, unpacked from a message: the socket comes from wParam, the event and error
// codes from the two halves of lParam.
struct Notice {
  SOCKET s;
  WORD event;
  WORD error;
};
// Only ever grows until a test clears it, so an old notice can satisfy a later wait for the same
// event.
std::vector<Notice> notices;

LRESULT noticeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNotice) {
    notices.push_back(
        Notice{static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Gives each test a started socket library and a window to receive notices. The window belongs to
// the test's own thread, so that thread has to pump for notices to be delivered.
class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    WNDCLASS wc{};
    wc.lpfnWndProc = noticeProc;
    wc.lpszClassName = "WinsockTestNotices";
    RegisterClass(&wc);  // a second registration fails harmlessly
    window = CreateWindowEx(0, "WinsockTestNotices", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(window, nullptr);
    // Drops anything left by an earlier test, which would otherwise end the first wait too early.
    notices.clear();
  }
  // The cleanup pairs with the startup in SetUp, so a test that calls cleanup itself has to start
  // the library again.
  void TearDown() override {
    DestroyWindow(window);
    ws::WSACleanup();
  }

  // Dispatches messages until a notice of the event arrives (true) or the
  // limit passes.
  bool pumpUntil(WORD event) {
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // current 0x10 give 0x20, or 32 ms.
    while (GetTickCount() - start < static_cast<DWORD>(kLimitMs)) {
      // The list is searched before any message is taken, so a notice that has already been
      // dispatched counts.
      for (const Notice& n : notices) {
        if (n.event == event) return true;
      }
      MSG msg;
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
      } else {
        // Gives the processor away while the queue is empty instead of spinning.
        Sleep(2);
      }
    }
    return false;
  }
  // Pumps for the whole period whatever arrives; used to show that no notice comes.
  void pumpFor(int ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
      MSG msg;
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
      else
        Sleep(2);
    }
  }
  // Returns the earliest notice of the event, or one with INVALID_SOCKET if there is none, so a
  // missing notice fails a comparison with the real socket.
  Notice noticeOf(WORD event) {
    for (const Notice& n : notices) {
      if (n.event == event) return n;
    }
    return Notice{INVALID_SOCKET, 0, 0};
  }

  // A non-blocking client connected to a system listener: {client, server descriptor}.
  std::pair<SOCKET, int> connectedPair() {
    uint16_t port = 0;
    int listener = peer::listenLoopback(4, &port);
    // The fatal checks of the test library need a function returning void, so this helper uses the
    // non-fatal ones. Callers therefore test the server descriptor themselves before using it.
    EXPECT_GE(listener, 0);
    SOCKET s = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    // Requested before connecting, so the connect notice is covered from the start. The call also
    // makes the socket non-blocking.
    EXPECT_EQ(ws::WSAAsyncSelect(s, window, kNotice, FD_CONNECT | FD_READ | FD_CLOSE), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(port);
    to.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    int rc = ws::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    // Being non-blocking, the connect normally reports WSAEWOULDBLOCK and finishes later;
    // immediate success is accepted too.
    EXPECT_TRUE(rc == 0 || ws::WSAGetLastError() == WSAEWOULDBLOCK);
    int server = peer::acceptWithin(listener, kLimitMs);
    // Only one peer is needed, and the accepted connection stays open without its listener.
    peer::closeFd(listener);
    EXPECT_TRUE(pumpUntil(FD_CONNECT));
    EXPECT_EQ(noticeOf(FD_CONNECT).error, 0);
    EXPECT_EQ(noticeOf(FD_CONNECT).s, s);
    // No read or close notice for a socket before it is connected.
    EXPECT_EQ(notices.front().event, FD_CONNECT);
    return {s, server};
  }

  HWND window = nullptr;
};

TEST_F(WinsockTest, ConnectNoticeThenDataBothWays) {
  auto [s, server] = connectedPair();
  ASSERT_GE(server, 0);
  // Starts with two bytes that are not text, to check that data passes unchanged. The length 7 is
  // given explicitly, which leaves out the terminator.
  const char out[] = "\xff\x01hello";
  EXPECT_EQ(ws::send(s, out, 7, 0), 7);
  EXPECT_EQ(peer::readWithin(server, 7, kLimitMs), std::string(out, 7));

  ASSERT_TRUE(peer::writeAll(server, "abc"));
  ASSERT_TRUE(pumpUntil(FD_READ));
  ULONG waiting = 0;
  EXPECT_EQ(ws::ioctlsocket(s, FIONREAD, &waiting), 0);
  // Reports the bytes ready to read, the three just written, without consuming them.
  EXPECT_EQ(waiting, 3u);
  char in[16];
  EXPECT_EQ(ws::recv(s, in, sizeof(in), 0), 3);
  EXPECT_EQ(std::string(in, 3), "abc");
  // Nothing more: a non-blocking receive says so.
  EXPECT_EQ(ws::recv(s, in, sizeof(in), 0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(ws::closesocket(s), 0);
  peer::closeFd(server);
}

TEST_F(WinsockTest, PeerCloseIsNoticedAndSendNeverRaisesSigpipe) {
  auto [s, server] = connectedPair();
  ASSERT_GE(server, 0);
  peer::closeFd(server);
  ASSERT_TRUE(pumpUntil(FD_CLOSE));
  char in[4];
  // Zero means the peer closed in an orderly way, unlike the WSAEWOULDBLOCK error for an open
  // connection with no data.
  EXPECT_EQ(ws::recv(s, in, sizeof(in), 0), 0);
  // The first send may still be taken; later ones fail with a reset, and the
  // process lives on (no SIGPIPE).
  int failures = 0;
  // The pause in each round gives the peer's reset time to come back, so that a later send can
  // fail.
  for (int i = 0; i < 5; ++i) {
    if (ws::send(s, "x", 1, 0) == SOCKET_ERROR) {
      ++failures;
      int error = ws::WSAGetLastError();
      EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED) << error;
    }
    Sleep(10);
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(ws::closesocket(s), 0);
}

TEST_F(WinsockTest, RefusedConnectionIsReportedInTheNotice) {
  uint16_t port = 0;
  // Opened only to learn a port number; once it is closed, connecting to that port should be
  // refused.
  int listener = peer::listenLoopback(4, &port);
  ASSERT_GE(listener, 0);
  peer::closeFd(listener);  // nobody listens there now
  SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
  ULONG on = 1;
  // Makes the connect return at once, so that the refusal can be reported later through a notice.
  ASSERT_EQ(ws::ioctlsocket(s, FIONBIO, &on), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = ws::htons(port);
  to.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
  int rc = ws::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  if (rc == SOCKET_ERROR && ws::WSAGetLastError() == WSAECONNREFUSED) {
    ws::closesocket(s);
    return;  // refused at once: also a faithful outcome
  }
  ASSERT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
  // Asked for only after the connect has begun, so a refusal that has already happened must still
  // produce a notice.
  ASSERT_EQ(ws::WSAAsyncSelect(s, window, kNotice, FD_CONNECT), 0);
  ASSERT_TRUE(pumpUntil(FD_CONNECT));
  EXPECT_EQ(noticeOf(FD_CONNECT).error, WSAECONNREFUSED);
  ws::closesocket(s);
}

TEST_F(WinsockTest, CancelledNoticesAreNotPosted) {
  auto [s, server] = connectedPair();
  ASSERT_GE(server, 0);
  // An event mask of zero cancels all notices for the socket.
  ASSERT_EQ(ws::WSAAsyncSelect(s, window, 0, 0), 0);
  // The connect notice from the setup is still in the list and would spoil the check for
  // emptiness.
  notices.clear();
  ASSERT_TRUE(peer::writeAll(server, "late"));
  peer::closeFd(server);
  // Both the data and the close would have caused a notice within this time if the cancellation
  // had not worked.
  pumpFor(200);
  EXPECT_TRUE(notices.empty());
  ws::closesocket(s);
}

TEST_F(WinsockTest, SelectWithZeroTimeoutPolls) {
  auto [s, server] = connectedPair();
  ASSERT_GE(server, 0);
  ws::WSAAsyncSelect(s, window, 0, 0);
  timeval zero{0, 0};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  EXPECT_EQ(ws::select(0, &set, nullptr, nullptr, &zero), 0);
  // When nothing is ready, select removes the socket from the set, which is why it has to be added
  // again before the next call.
  EXPECT_FALSE(FD_ISSET(s, &set));
  ASSERT_TRUE(peer::writeAll(server, "z"));
  // Waits for the byte to arrive, since the zero-timeout call after it would not.
  ASSERT_TRUE(readable(s));
  FD_SET(s, &set);
  EXPECT_EQ(ws::select(0, &set, nullptr, nullptr, &zero), 1);
  EXPECT_TRUE(FD_ISSET(s, &set));
  ws::closesocket(s);
  peer::closeFd(server);
}

TEST_F(WinsockTest, OutOfBandByteStaysInLineWhenAsked) {
  auto [s, server] = connectedPair();
  ASSERT_GE(server, 0);
  BOOL on = TRUE;
  // Keeps the urgent byte in the normal stream; otherwise it would be missing from what recv
  // returns.
  ASSERT_EQ(
      ws::setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&on), sizeof(on)),
      0);
  // A telnet Synch: IAC DM with the DM sent as urgent data.
  ASSERT_TRUE(peer::writeAll(server, "a\xff"));
  ASSERT_TRUE(peer::writeUrgent(server, "\xf2"));
  ASSERT_TRUE(peer::writeAll(server, "b"));
  ASSERT_TRUE(pumpUntil(FD_READ));
  std::string got;
  char in[8];
  // Four bytes are expected, 2 + 1 + 1 from the three writes. They may come in several pieces, so
  // reading goes on until all are there, the wait runs out or recv reports a close or an error.
  while (got.size() < 4 && readable(s)) {
    int n = ws::recv(s, in, sizeof(in), 0);
    if (n <= 0) break;
    got.append(in, static_cast<size_t>(n));
  }
  // The literal is split because "\xf2b" would be read as a single, longer hex escape.
  EXPECT_EQ(got,
            "a\xff\xf2"
            "b");
  ws::closesocket(s);
  peer::closeFd(server);
}

TEST_F(WinsockTest, ConnectByNameReachesIpv4AndIpv6Listeners) {
  struct Case {
    int family;
    const char* host;
  } cases[] = {{4, "127.0.0.1"}, {4, "localhost"}, {6, "::1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    uint16_t port = 0;
    int listener = peer::listenLoopback(c.family, &port);
    if (listener < 0) {
      // Leaves the test at once and marks it skipped, even if earlier cases have already passed.
      GTEST_SKIP() << "SKIPPED: no IPv" << c.family << " loopback here";
    }
    // Without this, the connect notice of the previous case would end the wait below immediately.
    notices.clear();
    SOCKET s = ws::QorAsyncConnectByName(window, kNotice, c.host, port);
    ASSERT_NE(s, INVALID_SOCKET);
    int server = peer::acceptWithin(listener, kLimitMs);
    // "localhost" may resolve to ::1 first; a v4 listener then sees the second try.
    ASSERT_GE(server, 0);
    ASSERT_TRUE(pumpUntil(FD_CONNECT));
    EXPECT_EQ(noticeOf(FD_CONNECT).s, s);
    EXPECT_EQ(noticeOf(FD_CONNECT).error, 0);
    EXPECT_EQ(ws::send(s, "ok", 2, 0), 2);
    EXPECT_EQ(peer::readWithin(server, 2, kLimitMs), "ok");
    ws::closesocket(s);
    peer::closeFd(server);
    peer::closeFd(listener);
  }
}

TEST_F(WinsockTest, ConnectByNameReportsAnUnknownHost) {
  // The .invalid domain is reserved and never resolves, so the failure does not depend on the
  // network.
  SOCKET s = ws::QorAsyncConnectByName(window, kNotice, "no-such-host.invalid", 23);
  // A socket is returned even though the name cannot be resolved; the failure appears only in the
  // notice, and the socket still has to be closed.
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_TRUE(pumpUntil(FD_CONNECT));
  EXPECT_EQ(noticeOf(FD_CONNECT).error, WSAHOST_NOT_FOUND);
  char in[2];
  EXPECT_EQ(ws::recv(s, in, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(ws::closesocket(s), 0);
}

TEST_F(WinsockTest, ClosingAConnectionByNameCancelsItsNotice) {
  // A listener that is never accepted from still completes the handshake, so
  // close at once and make sure nothing arrives afterwards.
  uint16_t port = 0;
  int listener = peer::listenLoopback(4, &port);
  ASSERT_GE(listener, 0);
  SOCKET s = ws::QorAsyncConnectByName(window, kNotice, "127.0.0.1", port);
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_EQ(ws::closesocket(s), 0);
  // Only a notice already queued before the close may arrive.
  MSG msg;
  // Messages taken here are counted but not dispatched, so they do not reach the list. Anything in
  // it after the pumping must have arrived later.
  int queued = 0;
  while (PeekMessage(&msg, nullptr, kNotice, kNotice, PM_REMOVE)) ++queued;
  pumpFor(300);
  EXPECT_TRUE(notices.empty());
  EXPECT_LE(queued, 1);
  peer::closeFd(listener);
}

TEST_F(WinsockTest, DatabaseCalls) {
  hostent* host = ws::gethostbyname("localhost");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_addrtype, AF_INET);
  EXPECT_EQ(host->h_length, 4);
  ULONG first;
  // The address is stored as raw bytes in network order. After conversion the top byte is the
  // first part of the address, 127 for the loopback network.
  std::memcpy(&first, host->h_addr, 4);
  EXPECT_EQ(ws::ntohl(first) >> 24, 127u);
  EXPECT_EQ(ws::gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_EQ(ws::WSAGetLastError(), WSAHOST_NOT_FOUND);

  servent* service = ws::getservbyname("telnet", "tcp");
  // The service and protocol databases may lack these entries on some systems, so a missing one is
  // accepted and only a present one is checked.
  if (service != nullptr) {
    EXPECT_EQ(ws::ntohs(static_cast<USHORT>(service->s_port)), 23);
  }
  EXPECT_EQ(ws::getservbyname("no-such-service", "tcp"), nullptr);
  protoent* tcp = ws::getprotobyname("tcp");
  if (tcp != nullptr) {
    EXPECT_EQ(tcp->p_proto, 6);
  }

  struct {
    const char* text;
    ULONG host;
  } addresses[] = {{"127.0.0.1", 0x7f000001},
                   {"10.1.2.3", 0x0a010203},
                   {"bogus", INADDR_NONE},
                   {"1.2.3.256", INADDR_NONE}};
  for (const auto& a : addresses) {
    ULONG got = ws::inet_addr(a.text);
    // The error value is compared as it is; valid addresses are converted from network order
    // first.
    EXPECT_EQ(got == INADDR_NONE ? got : ws::ntohl(got), a.host) << a.text;
  }
  in_addr address;
  address.s_addr = ws::htonl(0xc0a80001);
  // 0xc0, 0xa8, 0x00 and 0x01 are 192, 168, 0 and 1.
  EXPECT_STREQ(ws::inet_ntoa(address), "192.168.0.1");
  // Holds on a little-endian machine, where converting to network order swaps the two bytes.
  EXPECT_EQ(ws::htons(0x1234), 0x3412);
}

TEST_F(WinsockTest, BadSocketsAndUnstartedCalls) {
  EXPECT_EQ(ws::send(999, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(ws::closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
  EXPECT_FALSE(ws::WSAIsBlocking());
  EXPECT_EQ(ws::WSACancelBlockingCall(), SOCKET_ERROR);
  // Undoes the only startup, made in SetUp, so the next call must find the library not started.
  ws::WSACleanup();
  EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  // Starts it again so that the cleanup in TearDown has a startup to match.
  ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
  // Asks for version 0.9, the low byte being the major number; it is refused as too old.
  EXPECT_EQ(ws::WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
}

TEST_F(WinsockTest, ModuleExportsTheCallsByName) {
  // The module is found in the install folder of this build.
  char folder[8];
  // A result of zero means the variable is not set; a value already present is kept. The small
  // buffer is enough because only the result matters, not the text.
  if (GetEnvironmentVariable("QOR_BIN_DIR", folder, sizeof(folder)) == 0)
    SetEnvironmentVariable("QOR_BIN_DIR", QOR_BIN_DIR);
  HMODULE module = LoadLibrary("WSOCK32.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"WSAStartup",
                           "WSACleanup",
                           "WSAGetLastError",
                           "WSAIsBlocking",
                           "WSACancelBlockingCall",
                           "WSAAsyncSelect",
                           "socket",
                           "ioctlsocket",
                           "connect",
                           "select",
                           "recv",
                           "send",
                           "shutdown",
                           "closesocket",
                           "gethostbyname",
                           "inet_addr",
                           "getservbyname",
                           "getprotobyname",
                           "htons",
                           "setsockopt",
                           "QorAsyncConnectByName"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  auto htonsProc = reinterpret_cast<USHORT (*)(USHORT)>(GetProcAddress(module, "htons"));
  // Calls through the looked-up address, which shows that the export works and not merely that it
  // exists: 0x0017 becomes 0x1700.
  EXPECT_EQ(htonsProc(0x0017), 0x1700);
  // The module's select is the Windows one: a set of SOCKET values, nfds ignored.
  auto selectProc = reinterpret_cast<int (*)(int, fd_set*, fd_set*, fd_set*, const timeval*)>(
      GetProcAddress(module, "select"));
  // This socket is made by the directly linked calls, while the select below is the module's, so
  // both have to agree on what a socket value means.
  auto [s, server] = connectedPair();
  ws::WSAAsyncSelect(s, window, 0, 0);
  peer::writeAll(server, "q");
  ASSERT_TRUE(readable(s));
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval zero{0, 0};
  EXPECT_EQ(selectProc(0, &set, nullptr, nullptr, &zero), 1);
  ws::closesocket(s);
  peer::closeFd(server);
  // Released last, because the function pointers taken from the module are not to be used after
  // this.
  FreeLibrary(module);
}

}  // namespace
