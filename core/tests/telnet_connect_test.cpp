// Connecting, sending, hanging up and losing the connection on a network
// slot, against loopback servers.
#include <cstring>
#include <string>

#include "telnet_harness.h"
#include "telnet_peer.h"
#include "win/winsock.h"

namespace qor::telnettest {
namespace {

namespace peer = qor::telnetpeer;

// Each test drives the core's network slot against a loopback socket whose server end the test
// holds itself, so it can compare exact bytes on the wire. Most tests connect, read the greeting
// away first so that later comparisons start clean, then act on the port and check both its record
// and what the server got. Bytes from the server take effect in two steps: waitArrived sees them
// come, and drain reads them through the core, which also carries out the telnet commands among
// them. A '#' sent as plain data marks the end of the output a test expects.
class TelnetConnectTest : public TelnetHarness {
 protected:
  // The stored address is copied into a sockaddr_in, so no alignment of the record's field is
  // assumed. The port number in it is in network order and is turned round before it is compared.
  USHORT addressPort() {
    sockaddr_in address;
    std::memcpy(&address, port->address, sizeof(address));
    return qor::winsock::ntohs(address.sin_port);
  }
};

TEST_F(TelnetConnectTest, ConnectedPeerReceivesTheGreetingExactly) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  EXPECT_EQ(hex(peer::readUntil(server, kGreeting, 30000)), hex(kGreeting));
  // The comparison is for equality, so a connecting flag left set would fail here too. The unary
  // plus hands the macro a value rather than a reference to the record's field.
  EXPECT_EQ(+port->lineFlags, CORE_LINE_CARRIER | CORE_LINE_DSR);
  EXPECT_EQ(+port->echoBits, 0x02);
  EXPECT_EQ(+port->sgaBits, 0x02);
  EXPECT_EQ(+port->binaryBits, 0);
  EXPECT_TRUE(core.DRCheck(port));
  EXPECT_EQ(core.GetPortWindow(portNo), window);
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, HostNamesAndIpv6AddressesConnect) {
  struct {
    int family;
    const char* host;
  } hosts[] = {{4, "localhost"}, {6, "::1"}};
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.host);
    uint16_t probe = 0;
    // This listener only finds out whether the machine has loopback for the family; without it the
    // row is skipped and the other one still runs.
    int check = peer::listenLoopback(h.family, &probe);
    if (check < 0) {
      std::printf("SKIPPED: no IPv%d loopback here\n", h.family);
      continue;
    }
    peer::closeFd(check);
    int server = connectLoopback(h.family, h.host);
    ASSERT_GE(server, 0);
    EXPECT_EQ(peer::readUntil(server, kGreeting, 30000), kGreeting);
    ASSERT_TRUE(peer::writeAll(server, "hi"));
    ASSERT_TRUE(waitArrived(2));
    EXPECT_EQ(drain(), "hi");
    // Hanging up leaves the slot open, so the next row can connect on the same port.
    EXPECT_EQ(core.OffSerialLine(port), 0);
    EXPECT_EQ(+port->socket, -1);
    EXPECT_FALSE(core.CDCheck(port));
    peer::closeFd(server);
  }
}

TEST_F(TelnetConnectTest, ServicePortChoice) {
  // Names match in either case, and a number may follow blanks and a plus sign. Zero and unknown
  // names both end as 65535.
  struct {
    const char* service;
    USHORT port;
  } services[] = {{"telnet", 23},     {"TELNET", 23}, {"12345", 12345},
                  {" \t+4711", 4711}, {"0", 65535},   {"no-such-service", 65535}};
  answerResults = true;
  for (const auto& s : services) {
    SCOPED_TRACE(s.service);
    // 127.0.0.2 refuses at once or after the notice; the address is chosen before.
    core.CallHost(window, port, "127.0.0.2", s.service);
    EXPECT_EQ(addressPort(), s.port);
    core.OffSerialLine(port);
  }
}

TEST_F(TelnetConnectTest, RefusedConnectionEndsTheAttempt) {
  uint16_t tcpPort = 0;
  int listener = peer::listenLoopback(4, &tcpPort);
  ASSERT_GE(listener, 0);
  // Closing the listener leaves a port number that was just free and that nobody listens on, so
  // the connect is refused.
  peer::closeFd(listener);
  char service[8];
  wsprintf(service, "%u", tcpPort);
  EXPECT_FALSE(connectTo("127.0.0.1", service));
  ASSERT_FALSE(results.empty());
  // A notice packs the event in its low word and the error in its high word, as WSAAsyncSelect
  // messages do.
  EXPECT_EQ(LOWORD(results.back()), FD_CONNECT);
  EXPECT_EQ(HIWORD(results.back()), WSAECONNREFUSED);
  EXPECT_EQ(+port->socket, -1);
  EXPECT_EQ(+port->lineFlags, CORE_LINE_DSR);
}

TEST_F(TelnetConnectTest, UnknownHostIsReportedInTheNotice) {
  EXPECT_FALSE(connectTo("no-such-host.invalid", "23"));
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(HIWORD(results.back()), WSAHOST_NOT_FOUND);
  EXPECT_EQ(+port->socket, -1);
  EXPECT_EQ(+port->lineFlags, CORE_LINE_DSR);
}

TEST_F(TelnetConnectTest, FailureAtOncePostsTheFailureNotice) {
  EXPECT_FALSE(core.CallHost(window, port, "", "23"));
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results.back(), CORE_CONNECT_FAILED);
  EXPECT_EQ(+port->lineFlags & CORE_LINE_CONNECTING, 0);
}

TEST_F(TelnetConnectTest, ClosingWhileConnectingCancelsTheAttempt) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    uint16_t tcpPort = 0;
    int listener = peer::listenLoopback(4, &tcpPort);
    ASSERT_GE(listener, 0);
    char service[8];
    wsprintf(service, "%u", tcpPort);
    // Notices of the first pass would otherwise count towards the limit of one checked below.
    results.clear();
    ASSERT_TRUE(core.CallHost(window, port, host, service));
    // The socket exists as soon as CallHost returns, for a name as well as for an address.
    EXPECT_NE(+port->socket, -1);
    EXPECT_TRUE(core.CloseSerial(port));  // the socket still connecting is closed
    EXPECT_EQ(+port->socket, -1);
    EXPECT_FALSE(port->open);
    // A notice already queued may still come: it changes nothing.
    pumpFor(200);
    EXPECT_LE(results.size(), 1u);
    EXPECT_EQ(+port->lineFlags & (CORE_LINE_CARRIER | CORE_LINE_CONNECTING), 0);
    EXPECT_EQ(core.GetPortWindow(portNo), nullptr);
    peer::closeFd(listener);
    // CloseSerial gave the slot up, unlike OffSerialLine, so it has to be opened again before the
    // next pass.
    port = core.InitSerial(portNo, window, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
    ASSERT_NE(port, nullptr);
  }
}

TEST_F(TelnetConnectTest, HangingUpWhileConnectingAbandonsTheAttempt) {
  uint16_t tcpPort = 0;
  int listener = peer::listenLoopback(4, &tcpPort);
  ASSERT_GE(listener, 0);
  char service[8];
  wsprintf(service, "%u", tcpPort);
  ASSERT_TRUE(core.CallHost(window, port, "localhost", service));
  EXPECT_EQ(core.OffSerialLine(port), 0);
  EXPECT_EQ(+port->socket, -1);
  pumpFor(200);
  EXPECT_EQ(+port->lineFlags, CORE_LINE_DSR);
  // The slot connects again afterwards.
  int server = peer::acceptWithin(listener, 0);
  peer::closeFd(server);
  peer::closeFd(listener);
  server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, ServerClosingFirstIsNoticedOnReceive) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  ASSERT_TRUE(peer::writeAll(server, "bye"));
  peer::closeFd(server);
  // The close is found by reading, so drain belongs inside the loop: it takes "bye" first and then
  // meets the end of the stream.
  ASSERT_TRUE(pumpUntil([&] {
    drain();
    return port->socket == -1;
  }));
  EXPECT_FALSE(core.CDCheck(port));
  // An orderly close is not an error.
  EXPECT_EQ(+port->lastError, 0u);
  EXPECT_FALSE(core.SendChr(port, 'x'));
  BYTE b = 0;
  EXPECT_EQ(core.RecvBlock(port, &b, 1), 0);
}

TEST_F(TelnetConnectTest, ResetConnectionIsFoundByTheSignalCheck) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  peer::resetFd(server);
  ASSERT_TRUE(pumpUntil([&] {
    drain();
    // The error may be recorded while the socket is still held, so either sign ends the wait;
    // after CDCheck the socket must be gone.
    return port->lastError != 0 || port->socket == -1;
  }));
  EXPECT_FALSE(core.CDCheck(port));
  EXPECT_EQ(+port->socket, -1);
}

TEST_F(TelnetConnectTest, SendingDoublesIacAndCountsDataBytes) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  EXPECT_TRUE(core.SendChr(port, 0xff));
  const BYTE block[] = {'a', 0xff, 'b', 0xff, 0xff};
  // The result counts data bytes: 5 are reported although 8 go out, since each of the three 255s
  // is doubled.
  EXPECT_EQ(core.SendBlock(port, block, sizeof(block)), 5);
  // A break goes out as the commands IAC IP and IAC BRK (FF F4 FF F3), whose IACs are not doubled.
  EXPECT_TRUE(core.SendBreak(port));
  EXPECT_TRUE(core.SendChr(port, '#'));
  EXPECT_EQ(hex(peer::readUntil(server, "#", 30000)),
            "FF FF 61 FF FF 62 FF FF FF FF FF F4 FF F3 23");
  // One byte, the block's five and the '#' make 7; doubled bytes, the break and the greeting are
  // not counted.
  EXPECT_EQ(+port->txCount, 7u);
  core.OffSerialLine(port);
  EXPECT_FALSE(core.SendChr(port, 'x'));
  EXPECT_EQ(core.SendBlock(port, block, sizeof(block)), 0);
  EXPECT_FALSE(core.SendBreak(port));
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, FullSocketNeverSplitsADoubledIacNorRepeatsBytes) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  // All 255: every data byte is a doubled pair on the wire.
  std::string block(4096, '\xff');
  long long accepted = 0;
  int refusals = 0;
  // Going on until three short sends makes the core send again into a socket that has already
  // filled, when part of a pair may still be owed.
  for (int i = 0; i < 20000 && refusals < 3; ++i) {
    int n = core.SendBlock(port, reinterpret_cast<const BYTE*>(block.data()),
                           static_cast<int>(block.size()));
    ASSERT_GE(n, 0);
    // Only the bytes the core took are counted, and the refused rest is not offered again.
    accepted += n;
    if (n < static_cast<int>(block.size())) ++refusals;
  }
  ASSERT_GT(refusals, 0) << "the socket never filled";
  // Read everything; a marker sent once the socket takes data again shows
  // the end (owed bytes go out before it).
  std::string wire;
  bool marked = false;
  DWORD start = GetTickCount();
  // Reading and trying the marker alternate, because SendChr is refused until the server's reads
  // make room.
  while (GetTickCount() - start < 120000) {
    wire += peer::readUntil(server, std::string(), 10);
    if (!marked) {
      marked = core.SendChr(port, '#');
    } else if (!wire.empty() && wire.back() == '#') {
      break;
    }
  }
  ASSERT_TRUE(marked);
  ASSERT_EQ(wire.back(), '#');
  wire.pop_back();
  // 10000 accepted bytes must give 20000 on the wire; a lost half of a pair would make it one
  // fewer, a repeated byte more.
  EXPECT_EQ(static_cast<long long>(wire.size()), accepted * 2);
  EXPECT_EQ(wire.find_first_not_of('\xff'), std::string::npos);
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, BinaryModeRequestsAndAnswers) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  EXPECT_TRUE(core.SetBinary(port, 3));
  // The two requests show as 0x0C while unanswered and become 3 once the server agrees to both
  // directions.
  EXPECT_EQ(core.GetBinary(port), 0x0C);
  EXPECT_TRUE(core.SendChr(port, '#'));
  EXPECT_EQ(hex(peer::readUntil(server, "#", 30000)), "FF FB 00 FF FD 00 23");
  // The length is given because the option code is a zero byte, which would end the string early.
  ASSERT_TRUE(peer::writeAll(server, std::string("\xff\xfd\x00\xff\xfb\x00", 6)));
  // Command bytes count as arrived too, though drain returns none of them as data.
  ASSERT_TRUE(waitArrived(6));
  drain();
  EXPECT_EQ(core.GetBinary(port), 3);
  EXPECT_TRUE(core.SetBinary(port, 0));
  ASSERT_TRUE(peer::writeAll(server, std::string("\xff\xfe\x00\xff\xfc\x00", 6)));
  ASSERT_TRUE(waitArrived(6));
  drain();
  EXPECT_EQ(core.GetBinary(port), 0);
  EXPECT_TRUE(core.SendChr(port, '#'));
  // Answers to our own requests are not answered again.
  EXPECT_EQ(hex(peer::readUntil(server, "#", 30000)), "FF FC 00 FF FE 00 23");
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, TerminalTypeNoneAndLargeWindowSizes) {
  core.SetTerminalType(port, "NONE", 255, 300);
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  ASSERT_TRUE(peer::writeAll(server, std::string("\xff\xfd\x18\xff\xfd\x1f", 6)));
  ASSERT_TRUE(waitArrived(6));
  drain();
  EXPECT_TRUE(core.SendChr(port, '#'));
  // The terminal type is refused with WONT. The window size follows as two 16-bit numbers: 255 is
  // 00 FF with its FF doubled, and 300 is 01 2C.
  EXPECT_EQ(hex(peer::readUntil(server, "#", 30000)), "FF FC 18 FF FA 1F 00 FF FF 01 2C FF F0 23");
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, NothingOfAnEarlierConnectionReachesTheNextOne) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  ASSERT_TRUE(peer::writeAll(server, "old data"));
  ASSERT_TRUE(waitArrived(8));
  BYTE b;
  ASSERT_TRUE(core.RecvChr(port, &b));  // the rest stays in the block
  // Seven bytes of "old data" are still unread here, and hanging up must discard them.
  EXPECT_EQ(core.OffSerialLine(port), 0);
  peer::closeFd(server);
  server = connectLoopback();
  ASSERT_GE(server, 0);
  ASSERT_TRUE(peer::writeAll(server, "new"));
  ASSERT_TRUE(waitArrived(3));
  EXPECT_EQ(drain(), "new");
  peer::closeFd(server);
}

TEST_F(TelnetConnectTest, UrgentSynchLeavesNoStrayByte) {
  int server = connectLoopback();
  ASSERT_GE(server, 0);
  peer::readUntil(server, kGreeting, 30000);
  // A Synch as servers send it after IP: IAC, then DM as urgent data.
  ASSERT_TRUE(peer::writeAll(server, "a\xff"));
  ASSERT_TRUE(peer::writeUrgent(server, "\xf2"));
  ASSERT_TRUE(peer::writeAll(server, "b"));
  // The four are a, IAC, DM and b, so the urgent byte stays in its place in the stream. Were it
  // taken out, the IAC would be left to pair with b.
  ASSERT_TRUE(waitArrived(4));
  EXPECT_EQ(drain(), "ab");
  EXPECT_TRUE(boxes().empty());
  peer::closeFd(server);
}

}  // namespace
}  // namespace qor::telnettest
