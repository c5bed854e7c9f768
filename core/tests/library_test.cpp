// The library as a whole: exports, INI options, the port table and the
// calls by port number.
#include <gtest/gtest.h>

#include "composer_standin.h"
#include "core_fixture.h"

namespace qor::coretest {
namespace {

constexpr const char* kBuilds[] = {"QORCORE32", "QORCORE95"};

TEST(CoreLibraryTest, BothBuildsExportEveryFunctionByName) {
  for (const char* build : kBuilds) {
    SCOPED_TRACE(build);
    CoreLibrary core(build);
    ASSERT_TRUE(core.loaded());
    // The macro below runs once per export in a list. The count is compared before the system's
    // exports go through it, so 46 covers the first list alone.
    int checked = 0;
#define QOR_CORE_CHECK(result, name, parameters)                   \
  EXPECT_NE(reinterpret_cast<void*>(core.name), nullptr) << #name; \
  ++checked;
    QOR_CORE_EXPORTS(QOR_CORE_CHECK)
    EXPECT_EQ(checked, 46) << "the exports the program binds";
    QOR_CORE_SYSTEM_EXPORTS(QOR_CORE_CHECK)
#undef QOR_CORE_CHECK
  }
}

// A value above 9 is cut to 9 and one below 0 is raised to 0, so 12 gives 9 and -4 gives 0. The
// first row writes no INI file and shows the default of 5; the last shows that the key's case does
// not matter.
TEST(CoreLibraryTest, MaxSerialPortComesFromTheIniFileHeldToNine) {
  struct Case {
    const char* ini;
    int expected;
  } cases[] = {{"", 5},
               {"MaxSerialPort=3\n", 3},
               {"MaxSerialPort=0\n", 0},
               {"MaxSerialPort=9\n", 9},
               {"MaxSerialPort=12\n", 9},
               {"MaxSerialPort=-4\n", 0},
               {"maxserialport=7\n", 7}};
  for (const char* build : kBuilds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(build) + " " + c.ini);
      CoreLibrary core(build, c.ini);
      ASSERT_TRUE(core.loaded());
      EXPECT_EQ(core.GetMaxSerialPort(), c.expected);
      ASSERT_TRUE(core.InitTimer());
      // InitTimer sets up the port table, which must not change the limit read earlier.
      EXPECT_EQ(core.GetMaxSerialPort(), c.expected);
      EXPECT_TRUE(core.EndTimer());
    }
  }
}

TEST(CoreLibraryTest, ALibraryNameWithoutExtensionReadsNoIniFile) {
  // The INI file does lie beside the copy, as QORCORE32.INI, so the 5 expected below is the
  // default and not the 3 written in it.
  CoreLibrary core("QORCORE32", "MaxSerialPort=3\n", "QORCORE32");
  ASSERT_TRUE(core.loaded());
  EXPECT_EQ(core.GetMaxSerialPort(), 5);
}

TEST(CoreLibraryTest, PortsAboveMaxSerialPortAreNetworkSlots) {
  PtyHost host3(3), host4(4);
  ASSERT_TRUE(host3.ok() && host4.ok());
  CoreLibrary core("QORCORE32", "MaxSerialPort=3\n");
  ASSERT_TRUE(core.InitTimer());
  RecordingWindow window;
  PortRecord* port3 = core.InitSerial(3, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port3, nullptr);
  // The unary plus makes a copy, so EXPECT_EQ takes no reference to the record's own field.
  EXPECT_EQ(+port3->kind, CORE_KIND_SERIAL);
  // Port numbers start at 1 and the records lie in one array, so port 3 is entry 2 and stepping
  // back two gives the record of port 1.
  PortRecord* table = port3 - 2;
  for (int i = 0; i < CORE_PORT_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(+table[i].kind, i < 3 ? CORE_KIND_SERIAL : CORE_KIND_NETWORK);
    EXPECT_EQ(+table[i].socket, -1);
  }
  // Port 4 is a network slot even though COM4 exists: it opens as a network
  // slot without a connection and never touches the tty.
  PortRecord* port4 = core.InitSerial(4, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_EQ(port4, &table[3]);
  EXPECT_EQ(+port4->kind, CORE_KIND_NETWORK);
  EXPECT_EQ(+port4->socket, -1);
  EXPECT_EQ(core.IsThread(port4), FALSE);
  // Closing a slot that never connected closes it and answers 0.
  EXPECT_FALSE(core.CloseSerial(port4));
  EXPECT_EQ(core.GetPortWindow(4), nullptr);
  EXPECT_TRUE(core.CloseSerial(port3));
  EXPECT_TRUE(core.EndTimer());
}

TEST(CoreLibraryTest, PortWindowAndRecvSizeByNumber) {
  PtyHost host(2);
  ASSERT_TRUE(host.ok());
  CoreLibrary core("QORCORE32");
  ASSERT_TRUE(core.InitTimer());
  RecordingWindow window;
  PortRecord* port = core.InitSerial(2, window.hwnd(), 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(core.GetPortWindow(2), window.hwnd());
  // Ports 1, 3 and 9 were not opened here, and 0 and -1 are no port numbers at all; they answer
  // alike.
  for (int n : {0, 1, 3, 9, 10, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(core.GetPortWindow(n), nullptr);
    EXPECT_EQ(core.GetPortRecvSize(n), 0);
  }
  host.send("12345");
  EXPECT_TRUE(pumpUntil([&] { return core.GetPortRecvSize(2) == 5; }));
  EXPECT_EQ(core.GetSerialEvent(port), 0);
  EXPECT_TRUE(core.CloseSerial(port));
  EXPECT_EQ(core.GetPortWindow(2), nullptr);  // the table still holds it
  // Closing leaves the window in the record, so the null answer above does not come from a cleared
  // field.
  EXPECT_EQ(+port->window, window.hwnd());
  EXPECT_TRUE(core.EndTimer());
}

TEST(CoreLibraryTest, MailWithoutAMailSystemFails) {
  qor::mailtest::ComposerStandIn composer;
  composer.remove();  // no mail composer on PATH
  CoreLibrary core("QORCORE32");
  ASSERT_TRUE(core.InitTimer());
  RecordingWindow window;
  EXPECT_FALSE(core.LogOnMail(window.hwnd(), "", ""));
  EXPECT_FALSE(core.SendMail(window.hwnd(), "a", "", "", "s", "t"));
  EXPECT_EQ(core.SetupTelnetServer(42), 42);
  // A failed connection attempt is still announced to the dialler.
  EXPECT_FALSE(core.CallHost(window.hwnd(), nullptr, "localhost", "telnet"));
  // Pumping until the count is 1, with 0 as wParam for the failure, allows for a result that
  // arrives after CallHost has returned.
  EXPECT_TRUE(pumpUntil([&] { return window.count(CORE_CONNECT_RESULT, 0) == 1; }));
  EXPECT_TRUE(core.EndTimer());
}

TEST(CoreLibraryTest, StaleOrForeignPortHandlesAreNeverFollowed) {
  PtyHost host(1);
  ASSERT_TRUE(host.ok());
  CoreLibrary core("QORCORE32");
  ASSERT_TRUE(core.InitTimer());
  PortRecord* port = core.InitSerial(1, nullptr, 4096, 4096, 0, 0, 0, 9600, 8, 0, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(core.EndTimer());  // closes the port and frees the table
  BYTE b = 0;
  PortRecord foreign{};
  // The first pointer now leads to freed memory and the second to a record outside the table, so
  // the calls must judge a handle without reading through it. CloseSerial answers TRUE here, as it
  // does for a serial port that is already closed; the others answer FALSE or 0.
  for (PortRecord* p : {port, &foreign, static_cast<PortRecord*>(nullptr)}) {
    EXPECT_FALSE(core.RecvChr(p, &b));
    EXPECT_EQ(core.RecvBlock(p, &b, 1), 0);
    EXPECT_FALSE(core.SendChr(p, 'x'));
    EXPECT_EQ(core.GetRecvSize(p), 0);
    EXPECT_EQ(core.CDCheck(p), 0);
    EXPECT_TRUE(core.CloseSerial(p));
  }
}

}  // namespace
}  // namespace qor::coretest
