// The telnet tests' harness (no test cases of its own).
#include "telnet_harness.h"
#include "telnet_peer.h"

#include "win/testing.h"
#include "win/winsock.h"

namespace qor::telnettest {

// Drives a dynamically loaded core library as a terminal window would, on the test's own thread.
// SetUp loads the library, binds its exports, creates a hidden window and opens the network slot
// for it; TearDown releases them even after a SetUp that stopped halfway. A connection's outcome
// reaches the window procedure only while messages are dispatched, so connecting means pumping the
// queue until the results list has grown. The procedure finds the fixture through one global
// pointer, so only one harness can be live at a time.
const std::string kGreeting("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f", 9);

namespace {

// A window procedure carries no object pointer, hence this global. It is set first in SetUp and
// cleared last in TearDown, so it covers the window's whole life.
TelnetHarness* current = nullptr;

LRESULT diallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == CORE_CONNECT_RESULT && current != nullptr) {
    current->results.push_back(lParam);
    if (current->answerResults) {
      // The low word holds the socket event and the high word the error. An lParam of 0x00000010
      // is FD_CONNECT without error and counts as success; 0x274D0010 carries error 10061,
      // connection refused, and is answered with FALSE.
      const bool success = LOWORD(lParam) == FD_CONNECT && HIWORD(lParam) == 0;
      current->core.DoneCallHost(hwnd, current->port, success ? TRUE : FALSE);
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// T is deduced from the field, so the cast follows the signature declared in core.h.
template <class T>
void bind(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  ASSERT_NE(*slot, nullptr) << name;
}

}  // namespace

std::string hex(const std::string& bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    // Two digits and the terminator take three of the four chars; c must be unsigned, or 0xFF
    // would print as a sign-extended FFFFFFFF.
    wsprintf(part, "%02X", c);
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

void TelnetHarness::SetUp() {
  current = this;
  // The libraries are found in the install folder of this build.
  char folder[8];
  // Only the return value matters: 0 means the variable is unset or empty. A longer value does not
  // fit the small buffer but still returns a nonzero size, so a folder chosen outside is kept.
  if (GetEnvironmentVariable("QOR_BIN_DIR", folder, sizeof(folder)) == 0)
    SetEnvironmentVariable("QOR_BIN_DIR", QOR_BIN_DIR);
  library = LoadLibrary("QORCORE32.DLL");
  ASSERT_NE(library, nullptr);
  bind(library, "InitTimer", &core.InitTimer);
  bind(library, "EndTimer", &core.EndTimer);
  bind(library, "InitSerial", &core.InitSerial);
  bind(library, "CloseSerial", &core.CloseSerial);
  bind(library, "RecvChr", &core.RecvChr);
  bind(library, "RecvBlock", &core.RecvBlock);
  bind(library, "GetRecvSize", &core.GetRecvSize);
  bind(library, "SendChr", &core.SendChr);
  bind(library, "SendBlock", &core.SendBlock);
  bind(library, "SendBreak", &core.SendBreak);
  bind(library, "OffSerialLine", &core.OffSerialLine);
  bind(library, "CDCheck", &core.CDCheck);
  bind(library, "DRCheck", &core.DRCheck);
  bind(library, "GetSerialSignal", &core.GetSerialSignal);
  bind(library, "SetTerminalType", &core.SetTerminalType);
  bind(library, "CallHost", &core.CallHost);
  bind(library, "DoneCallHost", &core.DoneCallHost);
  bind(library, "GetBinary", &core.GetBinary);
  bind(library, "SetBinary", &core.SetBinary);
  bind(library, "GetMaxSerialPort", &core.GetMaxSerialPort);
  bind(library, "GetPortWindow", &core.GetPortWindow);
  ASSERT_TRUE(core.InitTimer());
  WNDCLASS wc{};
  wc.lpfnWndProc = diallerProc;
  wc.lpszClassName = "TelnetTestDialler";
  RegisterClass(&wc);  // a second registration fails harmlessly
  window =
      CreateWindowEx(0, "TelnetTestDialler", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // Network slots are numbered straight after the serial ports.
  portNo = core.GetMaxSerialPort() + 1;
  ASSERT_LE(portNo, CORE_PORT_COUNT);
  port = core.InitSerial(portNo, window, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port, nullptr) << "network slot did not open (WSOCK32 missing?)";
  EXPECT_EQ(+port->kind, CORE_KIND_NETWORK);
  EXPECT_EQ(+port->lineFlags, CORE_LINE_DSR);
  // The protocol transcripts expect exactly these values on the wire: the name vt100, and 80 by 25
  // as the window size.
  core.SetTerminalType(port, "vt100", 80, 25);
  TakeMessageBoxRecords();
}

void TelnetHarness::TearDown() {
  // GoogleTest runs TearDown even when an assertion ended SetUp early, so each resource is tested
  // before its release. The library goes last, as the calls above run code inside it.
  if (port != nullptr && port->open) core.CloseSerial(port);
  if (core.EndTimer != nullptr) core.EndTimer();
  if (window != nullptr) DestroyWindow(window);
  // Notices still queued for the gone window are dropped here.
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  if (library != nullptr) FreeLibrary(library);
  TakeMessageBoxRecords();
  current = nullptr;
}

void TelnetHarness::pumpOnce() {
  MSG msg;
  if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessage(&msg);
  } else {
    Sleep(1);
  }
}

void TelnetHarness::pumpFor(int ms) {
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps to zero.
  DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) pumpOnce();
}

int TelnetHarness::connectLoopback(int family, const char* host) {
  uint16_t tcpPort = 0;
  int listener = qor::telnetpeer::listenLoopback(family, &tcpPort);
  if (listener < 0) return -1;
  char service[8];
  wsprintf(service, "%u", tcpPort);
  // No second thread is needed: the system completes the handshake from the listen backlog, and
  // the connection waits there until it is accepted below.
  bool ok = connectTo(host, service);
  int server = ok ? qor::telnetpeer::acceptWithin(listener, 30000) : -1;
  qor::telnetpeer::closeFd(listener);
  EXPECT_TRUE(ok);
  return server;
}

bool TelnetHarness::connectTo(const char* host, const char* service) {
  // Outcomes of earlier connections stay in the list, so a new one shows only as growth beyond
  // this count.
  size_t before = results.size();
  if (!core.CallHost(window, port, host, service)) {
    pumpUntil([&] { return results.size() > before; });
    return false;
  }
  EXPECT_TRUE(port->lineFlags & CORE_LINE_CONNECTING);
  if (!pumpUntil([&] { return results.size() > before; })) return false;
  return core.CDCheck(port) != 0;
}

std::string TelnetHarness::drain() {
  std::string got;
  BYTE buffer[4096];
  for (;;) {
    int n = core.RecvBlock(port, buffer, sizeof(buffer));
    if (n <= 0) break;
    got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
  }
  return got;
}

bool TelnetHarness::waitArrived(size_t n) {
  return pumpUntil([&] {
    ULONG waiting = 0;
    // A closed slot or a failed query ends the wait at once with true, so true alone does not
    // prove that n bytes are there. The count is of raw bytes, telnet commands included.
    if (port->socket == -1) return true;
    if (qor::winsock::ioctlsocket(static_cast<SOCKET>(port->socket), FIONREAD, &waiting) != 0)
      return true;
    return waiting >= n;
  });
}

std::vector<std::string> TelnetHarness::boxes() {
  std::vector<std::string> texts;
  for (const MessageBoxRecord& record : TakeMessageBoxRecords()) {
    EXPECT_EQ(record.caption, "Caution");
    EXPECT_EQ(record.type & MB_SYSTEMMODAL, static_cast<UINT>(MB_SYSTEMMODAL));
    EXPECT_EQ(record.owner, nullptr);
    texts.push_back(record.text);
  }
  return texts;
}

}  // namespace qor::telnettest
