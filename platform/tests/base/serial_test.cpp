// COM ports on pseudo-terminals: the pty's slave is the port (mapped by
// QOR_COMn), its master plays the host.
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/pty_pair.h"
#include "win.h"

// A port's look at the size of its receive queue, held: ioctl() and read()
// are interposed in this test program and forward every call to the
// system.  Once armed, the next FIONREAD look waits, after it has read the
// size, until a read of the same descriptor has taken bytes.
namespace {
struct QueueLookHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool held = false;
  bool readDone = false;
  int fd = -1;
};
QueueLookHold lookHold;
}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int result = static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
  if (request == FIONREAD) {
    const int saved = errno;
    std::unique_lock lock(lookHold.mutex);
    if (lookHold.armed) {
      lookHold.armed = false;
      lookHold.held = true;
      lookHold.fd = fd;
      lookHold.changed.notify_all();
      lookHold.changed.wait_for(lock, std::chrono::seconds(30), [] { return lookHold.readDone; });
      lookHold.held = false;
    }
    errno = saved;
  }
  return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  const auto n = static_cast<ssize_t>(syscall(SYS_read, fd, buffer, size));
  if (n > 0) {
    const int saved = errno;
    std::lock_guard lock(lookHold.mutex);
    if (lookHold.held && fd == lookHold.fd) {
      lookHold.readDone = true;
      lookHold.changed.notify_all();
    }
    errno = saved;
  }
  return n;
}

namespace {

constexpr int kComNumber = 7;
constexpr DWORD kSettleMs = 30000;  // bound for a pty to pass bytes along

// The pty pair with its slave in raw mode, as a port is opened.
class PtyHost : public qor::testing::PtyPair {
 public:
  PtyHost() {
    if (ok()) makeSlaveRaw();
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(master(), bytes.data(), bytes.size()), (ssize_t)bytes.size());
  }
  // Everything the port sent, waiting until `count` bytes came (bounded).
  std::string receive(size_t count) { return PtyPair::receive(count, static_cast<int>(kSettleMs)); }
  termios lineSettings() const { return settings(); }
};

std::string comName() { return "COM" + std::to_string(kComNumber); }

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok());
    setenv(("QOR_COM" + std::to_string(kComNumber)).c_str(), host_.name().c_str(), 1);
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
  }
  HANDLE open(DWORD flags = 0) {
    port_ = CreateFile(comName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       flags, nullptr);
    return port_;
  }
  // Waits (bounded) until the port's receive queue holds `count` bytes.
  DWORD waitQueued(DWORD count) {
    COMSTAT st{};
    DWORD errors = 0;
    const DWORD start = GetTickCount();
    do {
      ClearCommError(port_, &errors, &st);
      if (st.cbInQue >= count) break;
      Sleep(2);
    } while (GetTickCount() - start < kSettleMs);
    return st.cbInQue;
  }

  PtyHost host_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialPortTest, OpensTheMappedTtyUnderEveryNameForm) {
  for (const char* name : {"COM7", "com7", "\\\\.\\COM7"}) {
    SCOPED_TRACE(name);
    HANDLE h =
        CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST_F(SerialPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  HANDLE second =
      CreateFile("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Another process is refused as well (the lock is on the device).
  const std::string command = "flock -n " + host_.name() + " true";
  EXPECT_NE(std::system(command.c_str()), 0);
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  EXPECT_NE(open(), INVALID_HANDLE_VALUE);
}

// A port that does not open says which device it is and why: the code of
// the system's reason, worded by FormatMessage.
TEST_F(SerialPortTest, RefusedPortsNameTheirDeviceAndTheReason) {
  const std::string file = std::string(::testing::TempDir()) + "qor-serial-plain-file";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  struct Case {
    std::string mapping;
    DWORD error;
    const char* reason;
  } cases[] = {
      {"/dev/null", ERROR_BAD_DEVICE, "Not a terminal device\r\n"},
      {"/nonexistent/tty", ERROR_FILE_NOT_FOUND, "No such file or directory\r\n"},
      {file + "/tty", ERROR_PATH_NOT_FOUND, "A folder of the path does not exist\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    setenv("QOR_COM8", c.mapping.c_str(), 1);
    EXPECT_EQ(
        CreateFile("COM8", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    const DWORD error = GetLastError();
    EXPECT_EQ(error, c.error);
    char reason[128] = "";
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                            error, 0, reason, sizeof reason, nullptr),
              std::strlen(c.reason));
    EXPECT_STREQ(reason, c.reason);
    char device[128] = "";
    EXPECT_EQ(QueryDosDevice("COM8", device, sizeof device), c.mapping.size() + 2);
    EXPECT_EQ(device, c.mapping);
    EXPECT_EQ(device[c.mapping.size() + 1], '\0') << "the list's end";
  }
  unsetenv("QOR_COM8");
  std::remove(file.c_str());
}

// Without its variable COMn is the kernel's n-1th serial device; other
// names are no devices, and a short buffer takes nothing.
TEST(SerialDeviceNames, ComNamesMapToTheirTty) {
  unsetenv("QOR_COM2");
  char device[32] = "";
  EXPECT_EQ(QueryDosDevice("COM2", device, sizeof device), sizeof "/dev/ttyS1" + 1);
  EXPECT_STREQ(device, "/dev/ttyS1");
  EXPECT_EQ(QueryDosDevice("\\\\.\\COM2", device, sizeof device), sizeof "/dev/ttyS1" + 1);
  EXPECT_EQ(QueryDosDevice("LPT1", device, sizeof device), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryDosDevice("COM2", device, sizeof "/dev/ttyS1"), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

// Codes without a text, and flags other than the system's, are refused.
TEST(SystemErrorTexts, UnknownCodesAndOtherFlagsGiveNoText) {
  char text[64] = "unchanged";
  EXPECT_EQ(
      FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7fff, 0, text, sizeof text, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessage(0, nullptr, ERROR_FILE_NOT_FOUND, 0, text, sizeof text, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, text, 5, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(SerialPortTest, LineSettingsReachTheTty) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
    bool xonXoff, cts;
    speed_t speed;
    // Expected among PARODD, CMSPAR, CSTOPB, CRTSCTS.  A pty forces CS8 and
    // no parity check, so character size and PARENB only show on a real
    // line (and in the block read back).
    tcflag_t cflags;
  } cases[] = {
      {9600, 8, NOPARITY, ONESTOPBIT, false, false, B9600, 0},
      {2400, 7, EVENPARITY, ONESTOPBIT, true, false, B2400, 0},
      {115200, 8, ODDPARITY, TWOSTOPBITS, false, true, B115200, PARODD | CSTOPB | CRTSCTS},
      {300, 5, MARKPARITY, ONE5STOPBITS, false, false, B300, PARODD | CMSPAR | CSTOPB},
      {19200, 6, SPACEPARITY, ONESTOPBIT, true, true, B19200, CMSPAR | CRTSCTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fOutX = dcb.fInX = c.xonXoff;
    dcb.fOutxCtsFlow = c.cts;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    const termios t = host_.lineSettings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflags);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xonXoff);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xonXoff);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    DCB back{};
    back.DCBlength = sizeof back;
    ASSERT_TRUE(GetCommState(port_, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stop);
  }
}

TEST_F(SerialPortTest, RatesWithoutAStandardCodeAreAccepted) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  for (DWORD baud : {14400u, 28800u, 56000u, 128000u, 256000u}) {
    SCOPED_TRACE(baud);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.BaudRate = baud;
    EXPECT_TRUE(SetCommState(port_, &dcb));
  }
}

TEST_F(SerialPortTest, InvalidBlocksAreRefusedAndChangeNothing) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  DCB good{};
  good.DCBlength = sizeof good;
  ASSERT_TRUE(GetCommState(port_, &good));
  good.BaudRate = 4800;
  ASSERT_TRUE(SetCommState(port_, &good));
  struct Case {
    const char* what;
    void (*spoil)(DCB&);
  } cases[] = {
      {"length", [](DCB& d) { d.DCBlength = 12; }}, {"baud 0", [](DCB& d) { d.BaudRate = 0; }},
      {"size 4", [](DCB& d) { d.ByteSize = 4; }},   {"size 9", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},   {"stop 3", [](DCB& d) { d.StopBits = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DCB bad = good;
    bad.BaudRate = 1200;
    c.spoil(bad);
    EXPECT_FALSE(SetCommState(port_, &bad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    const termios t = host_.lineSettings();
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B4800);
  }
}

TEST_F(SerialPortTest, BytesBothWays) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port_, "to host", 7, &written, nullptr));
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(host_.receive(7), "to host");

  host_.send(std::string("from host\xff\x00", 11));
  ASSERT_EQ(waitQueued(11), 11u);
  // Without time-outs a read waits for its whole count: ask for what is queued.
  char buf[32] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buf, 11, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), std::string("from host\xff\x00", 11));
}

TEST_F(SerialPortTest, ReadWithImmediateTimeoutsReturnsWhatIsThere) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  COMMTIMEOUTS to{MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port_, &to));
  char buf[8];
  DWORD got = 99;
  EXPECT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);
  host_.send("ab");
  ASSERT_EQ(waitQueued(2), 2u);
  EXPECT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 2u);
}

TEST_F(SerialPortTest, OverlappedReadCompletesAtOnceWithItsEventSet) {
  ASSERT_NE(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  host_.send("xyz");
  ASSERT_EQ(waitQueued(3), 3u);
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  char buf[3];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buf, 3, &got, &ov));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  DWORD again = 0;
  EXPECT_TRUE(GetOverlappedResult(port_, &ov, &again, FALSE));
  EXPECT_EQ(again, 3u);
  CloseHandle(ov.hEvent);
}

TEST_F(SerialPortTest, WriteHeldByXoffReturnsWhatTheLineTook) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.fOutX = dcb.fInX = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(port_, &dcb));
  // The stop character is taken by the line discipline, never queued; the
  // discipline takes bytes in order, so once the byte after it is queued
  // the line is held.
  host_.send("\x13!");
  ASSERT_EQ(waitQueued(1), 1u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXCLEAR));
  DWORD written = 99;
  EXPECT_TRUE(WriteFile(port_, "held", 4, &written, nullptr));
  EXPECT_EQ(written, 0u);
  host_.send("\x11!");
  ASSERT_EQ(waitQueued(1), 1u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXCLEAR));
  EXPECT_TRUE(WriteFile(port_, "go", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(host_.receive(2), "go");
}

TEST_F(SerialPortTest, PurgeEmptiesTheReceiveQueue) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  host_.send("junk");
  ASSERT_EQ(waitQueued(4), 4u);
  EXPECT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR));
  COMSTAT st{};
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(port_, &errors, &st));
  EXPECT_EQ(st.cbInQue, 0u);
  EXPECT_EQ(errors, 0u);
}

TEST_F(SerialPortTest, LineWithoutModemControlReadsReady) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  DWORD status = 0;
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_EQ(status, (DWORD)(MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON));
  for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETXON, SETBREAK, CLRBREAK}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(EscapeCommFunction(port_, f));
  }
  EXPECT_TRUE(SetCommBreak(port_));
  EXPECT_TRUE(ClearCommBreak(port_));
  EXPECT_FALSE(EscapeCommFunction(port_, 99));
}

TEST_F(SerialPortTest, LineWithoutModemControlLosesItsCarrierWhenTheHostHangsUp) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  DWORD status = 0;
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_NE(status & MS_RLSD_ON, 0u);
  host_.closeMaster();
  // Read at once, before any read or wait on the port saw the hang-up.
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_EQ(status, (DWORD)(MS_CTS_ON | MS_DSR_ON));
  char buf[4];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(port_, buf, 4, &n, nullptr));
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_EQ(status & MS_RLSD_ON, 0u);
}

TEST_F(SerialPortTest, QueueSizesAreReportedAsTheDriverHoldsThem) {
  ASSERT_NE(open(), INVALID_HANDLE_VALUE);
  struct Case {
    DWORD in, out, currentIn, currentOut;
  } cases[] = {{2048, 1024, 2048, 1024}, {65536, 8192, 4096, 4096}, {0, 0, 4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ASSERT_TRUE(SetupComm(port_, c.in, c.out));
    COMMPROP p{};
    ASSERT_TRUE(GetCommProperties(port_, &p));
    EXPECT_EQ(p.dwCurrentRxQueue, c.currentIn);
    EXPECT_EQ(p.dwCurrentTxQueue, c.currentOut);
    // A pty has no modem-control lines: DTR cannot hang it up.
    EXPECT_EQ(p.dwProvCapabilities & PCF_DTRDSR, 0u);
  }
}

TEST_F(SerialPortTest, EventWaitFiresOnArrivalsOnly) {
  ASSERT_NE(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD mask = 0;
  DWORD n = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &ov));
  ASSERT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING);
  EXPECT_FALSE(GetOverlappedResult(port_, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_INCOMPLETE);

  host_.send("a");
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &n, TRUE));
  EXPECT_EQ(mask, (DWORD)EV_RXCHAR);

  // Announced but unread bytes do not fire again.
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &ov));
  EXPECT_FALSE(GetOverlappedResult(port_, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_INCOMPLETE);
  // New bytes do.
  host_.send("b");
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &n, TRUE));
  EXPECT_EQ(mask, (DWORD)EV_RXCHAR);

  // After reading everything, the next arrival fires.
  ASSERT_EQ(waitQueued(2), 2u);
  char buf[4];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buf, 2, &got, &ov));
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &ov));
  host_.send("c");
  ASSERT_TRUE(GetOverlappedResult(port_, &ov, &n, TRUE));
  EXPECT_EQ(mask, (DWORD)EV_RXCHAR);
  CloseHandle(ov.hEvent);
}

// The event wait reads the queue's size while a read on another thread
// takes the bytes: the next arrival of as many bytes is still announced
// (it was not when the wait kept the size it read before the read).
TEST_F(SerialPortTest, EventWaitRacingAReadMissesNoArrival) {
  ASSERT_NE(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  const std::string block(100, 'x');
  host_.send(block);
  ASSERT_EQ(waitQueued(100), 100u);
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD mask = 0;
  {
    std::lock_guard lock(lookHold.mutex);
    lookHold.armed = true;
    lookHold.readDone = false;
  }
  BOOL fired = FALSE;
  DWORD waitError = 0;
  std::thread waiter([&] {
    fired = WaitCommEvent(port_, &mask, &ov);
    waitError = GetLastError();
  });
  {
    std::unique_lock lock(lookHold.mutex);
    ASSERT_TRUE(lookHold.changed.wait_for(lock, std::chrono::seconds(30), [] {
      return lookHold.held;
    })) << "the wait never looked at the queue";
  }
  OVERLAPPED readOv{};
  readOv.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  char buffer[100];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buffer, sizeof buffer, &got, &readOv));
  EXPECT_EQ(got, 100u);
  waiter.join();
  // As many bytes again, before the port looks at its queue anew.
  host_.send(block);
  ASSERT_EQ(waitQueued(100), 100u);
  DWORD n = 0;
  if (fired) {
    // It announced the bytes the read took: the next wait sees the new ones.
    EXPECT_EQ(mask, (DWORD)EV_RXCHAR);
    mask = 0;
    fired = WaitCommEvent(port_, &mask, &ov);
    if (!fired) {
      ASSERT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING);
      fired = GetOverlappedResult(port_, &ov, &n, FALSE);
    }
  } else {
    ASSERT_EQ(waitError, (DWORD)ERROR_IO_PENDING);
    fired = GetOverlappedResult(port_, &ov, &n, FALSE);
  }
  EXPECT_TRUE(fired) << "the new bytes were not announced";
  EXPECT_EQ(mask, (DWORD)EV_RXCHAR);
  CloseHandle(readOv.hEvent);
  CloseHandle(ov.hEvent);
}

TEST_F(SerialPortTest, SettingTheMaskEndsAPendingWaitWithNoEvent) {
  ASSERT_NE(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD mask = 77;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &ov));
  BOOL result = FALSE;
  std::thread waiter([&] {
    DWORD n = 0;
    result = GetOverlappedResult(port_, &ov, &n, TRUE);
  });
  Sleep(30);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  CloseHandle(ov.hEvent);
}

TEST_F(SerialPortTest, HostHangUpFailsWaitsReadsAndWrites) {
  ASSERT_NE(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD mask = 0;
  DWORD n = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &ov));
  host_.closeMaster();
  EXPECT_FALSE(GetOverlappedResult(port_, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_REMOVED);
  char buf[4];
  EXPECT_FALSE(ReadFile(port_, buf, 4, &n, &ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_REMOVED);
  EXPECT_FALSE(WriteFile(port_, "x", 1, &n, &ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_REMOVED);
  CloseHandle(ov.hEvent);
}

}  // namespace
