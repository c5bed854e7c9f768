// The telnet client against the system's telnet server (inetutils telnetd)
// on loopback: its login prompt arrives through RecvChr, and the
// negotiation on the wire is the one expected.
#include <memory>
#include <string>
#include <vector>

#include "telnet_harness.h"
#include "telnet_peer.h"

namespace qor::telnettest {
namespace {

namespace peer = qor::telnetpeer;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class TelnetdTest : public TelnetHarness {
 protected:
  void SetUp() override {
    if (peer::telnetdPath()[0] == '\0') {
      GTEST_SKIP()
          << "SKIPPED: /usr/sbin/telnetd (inetutils-telnetd) or /bin/login is not installed";
    }
    TelnetHarness::SetUp();
  }
  void TearDown() override {
    relay.reset();
    peer::stopTelnetd(server);
    for (int fd : fds) peer::closeFd(fd);
    TelnetHarness::TearDown();
  }

  // Connects the slot to a loopback listener; the accepted connection.
  int connectSlot() {
    int accepted = connectLoopback();
    if (accepted >= 0) fds.push_back(accepted);
    return accepted;
  }

  // telnetd on its own TCP connection; the descriptor of our end.
  int startServer() {
    uint16_t tcpPort = 0;
    int listener = peer::listenLoopback(4, &tcpPort);
    if (listener < 0) return -1;
    fds.push_back(listener);
    int ours = peer::connectLoopback(tcpPort);
    int theirs = peer::acceptWithin(listener, 30000);
    if (ours < 0 || theirs < 0) return -1;
    fds.push_back(ours);
    server = peer::startTelnetd(theirs);
    peer::closeFd(theirs);
    return ours;
  }

  // Reads through RecvChr until the text has arrived or the connection
  // ended (at most a minute).
  std::string receiveUntil(const std::string& text) {
    std::string got;
    DWORD start = GetTickCount();
    while (!contains(got, text) && GetTickCount() - start < 60000 && core.CDCheck(port)) {
      BYTE b;
      if (core.RecvChr(port, &b)) {
        got.push_back(static_cast<char>(b));
      } else {
        pumpOnce();
      }
    }
    // What arrived before the server closed is still handed out.
    BYTE b;
    while (!contains(got, text) && core.RecvChr(port, &b)) got.push_back(static_cast<char>(b));
    return got;
  }

  pid_t server = -1;
  std::unique_ptr<peer::Relay> relay;
  std::vector<int> fds;
};

TEST_F(TelnetdTest, LoginPromptArrivesAndTheNegotiationIsOnTheWire) {
  int client = connectSlot();
  ASSERT_GE(client, 0);
  int serverEnd = startServer();
  ASSERT_GE(serverEnd, 0);
  relay = std::make_unique<peer::Relay>(client, serverEnd);

  std::string screen = receiveUntil("login: ");
  EXPECT_TRUE(contains(screen, "login: ")) << screen;
  EXPECT_EQ(screen.find('\xff'), std::string::npos) << "telnet commands reached the screen";
  EXPECT_TRUE(boxes().empty());

  const std::string sent = relay->fromClient();
  const std::string received = relay->fromServer();
  SCOPED_TRACE("client: " + hex(sent));
  SCOPED_TRACE("server: " + hex(received));
  EXPECT_EQ(sent.substr(0, kGreeting.size()), kGreeting);
  struct Exchange {
    const char* what;
    std::string asked, answer;
  } exchanges[] = {
      {"terminal type", std::string("\xff\xfd\x18", 3), std::string("\xff\xfb\x18", 3)},
      {"terminal type name", std::string("\xff\xfa\x18\x01\xff\xf0", 6),
       std::string("\xff\xfa\x18\x00vt100\xff\xf0", 11)},
      {"window size", std::string("\xff\xfd\x1f", 3),
       std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9)},
      {"line mode refused", std::string("\xff\xfd\x22", 3), std::string("\xff\xfc\x22", 3)},
      {"our echo refused", std::string("\xff\xfd\x01", 3), std::string("\xff\xfc\x01", 3)},
      {"speed refused", std::string("\xff\xfd\x20", 3), std::string("\xff\xfc\x20", 3)},
  };
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.what);
    EXPECT_TRUE(contains(received, e.asked));
    EXPECT_TRUE(contains(sent, e.answer));
  }
}

TEST_F(TelnetdTest, BreakIsAnsweredWithoutStrayBytes) {
  // telnetd directly on the slot's connection: its Synch comes as real
  // urgent data.
  int client = connectSlot();
  ASSERT_GE(client, 0);
  server = peer::startTelnetd(client);
  std::string screen = receiveUntil("login: ");
  ASSERT_TRUE(contains(screen, "login: ")) << screen;
  ASSERT_TRUE(core.SendBreak(port));
  const BYTE line[] = {'\r', '\n'};
  ASSERT_EQ(core.SendBlock(port, line, 2), 2);
  // telnetd passes the break to login as its quit character, which ends
  // the session: what arrives until then holds no telnet command bytes,
  // and the end is noticed.
  std::string after = receiveUntil("login: ");
  EXPECT_EQ(after.find('\xff'), std::string::npos) << hex(after);
  EXPECT_EQ(after.find('\xf2'), std::string::npos) << hex(after);
  // The server's echo of the interrupt follows its Synch: a Synch read out
  // of order would have taken its first byte.  (telnetd may close before it
  // forwards the echo: then nothing arrives at all.)
  if (!after.empty()) {
    EXPECT_EQ(after.substr(0, 1), "^") << hex(after);
  }
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qor::telnettest
