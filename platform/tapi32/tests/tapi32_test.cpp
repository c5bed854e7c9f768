// TAPI32 alone: line device 1 is the modem on COM2's tty (a qormodem pty);
// the callback's notices are dispatched by this thread's message loop.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "modem_process.h"
#include "tapi.h"
#include "testsupport/message_pump.h"
#include "testsupport/temp_folder.h"

namespace {

using qor::testing::ModemProcess;

// Drives the line functions against a modem running as a process of its own, and checks both what
// the application is told and what the modem was sent. A test calls start to run the modem and
// open the line, makes a call, then pumps messages until gSeen holds the reply or state it needs.
// The list is not emptied within a test, so a wait also finds a notice that came during an earlier
// one. hangUp takes a call down in order: drop, idle, deallocate, close.
constexpr DWORD kDevice = 1;  // COM2
constexpr int kLimitMs = 30000;

struct Seen {
  DWORD device;
  DWORD message;
  DWORD_PTR param1;
  DWORD_PTR param2;
};
// Has no lock, because the callback is expected on the thread that runs the test; gElsewhere
// counts the notices that break this rule.
std::vector<Seen> gSeen;
// The thread that initialised, and the notices that came on another.
DWORD gInitialisingThread = 0;
int gElsewhere = 0;

void callback(DWORD device, DWORD message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  if (GetCurrentThreadId() != gInitialisingThread) ++gElsewhere;
  gSeen.push_back(Seen{device, message, p1, p2});
}

class Tapi32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gInitialisingThread = GetCurrentThreadId();
    gElsewhere = 0;
    ASSERT_TRUE(folder_.ok());
    // The same 30 seconds as kLimitMs, in place of the default of 60000 ms.
    setenv("QOR_TAPI_WAIT_MS", "30000", 1);
  }
  void TearDown() override {
    // Zero when the test shut down by itself or start did not get as far as initialising.
    if (app_) {
      EXPECT_EQ(lineShutdown(app_), 0);
    }
    // Checked after the shutdown, so that notices sent during it count as well.
    EXPECT_EQ(gElsewhere, 0) << "notices reached the callback off the initialising thread";
    unsetenv("QOR_TAPI_WAIT_MS");
  }
  // Starts a modem on COM2 and opens its line.
  void start(const std::vector<std::string>& arguments) {
    modem_ = std::make_unique<ModemProcess>(QORMODEM_PATH, folder_ / "modem.log", arguments);
    ASSERT_TRUE(modem_->ok());
    // The tty's name is known only once the modem runs, so the port is pointed at it here, before
    // a call needs it.
    setenv("QOR_COM2", modem_->slave().c_str(), 1);
    DWORD devices = 0;
    ASSERT_EQ(lineInitialize(&app_, nullptr, callback, "QOR", &devices), 0);
    EXPECT_EQ(devices, 9u);
    DWORD version = 0;
    ASSERT_EQ(lineNegotiateAPIVersion(app_, kDevice, TAPI_VERSION_1_4, TAPI_VERSION_1_4, &version,
                                      nullptr),
              0);
    ASSERT_EQ(lineOpen(app_, kDevice, &line_, version, 0, 0, LINECALLPRIVILEGE_NONE,
                       LINEMEDIAMODE_DATAMODEM, nullptr),
              0);
  }
  // Waits for the reply to a request; its result.
  LONG reply(LONG id) {
    EXPECT_GT(id, 0);
    const Seen* found = nullptr;
    qor::testing::pumpUntil(
        [&] {
          for (const Seen& s : gSeen) {
            // found points into gSeen, where a later push_back may move the elements, so it must
            // be read before another notice is added.
            if (s.message == LINE_REPLY && s.param1 == static_cast<DWORD_PTR>(id)) found = &s;
          }
          return found != nullptr;
        },
        kLimitMs);
    // The cast to LONG restores a negative code. A reply that never came reads as
    // LINEERR_OPERATIONFAILED, which dialMore also sends when the digits fail.
    return found ? static_cast<LONG>(found->param2) : LINEERR_OPERATIONFAILED;
  }
  // Waits for the call to reach a state; the state's mode.
  bool reached(DWORD state, DWORD* mode = nullptr) {
    return qor::testing::pumpUntil(
        [&] {
          for (const Seen& s : gSeen) {
            // For a state change the device field holds the call's handle, so states of another
            // call do not match. The first match supplies the mode.
            if (s.message == LINE_CALLSTATE && s.device == call_ && s.param1 == state) {
              if (mode) *mode = static_cast<DWORD>(s.param2);
              return true;
            }
          }
          return false;
        },
        kLimitMs);
  }
  bool modemLogged(const std::string& line) {
    // Waits instead of looking once: the modem is another process and may log a line after the
    // reply has arrived.
    return qor::testing::pumpUntil(
        [&] {
          for (const std::string& l : modem_->commands(true)) {
            if (l == line) return true;
          }
          return false;
        },
        kLimitMs);
  }
  // The caller closes the handle it gets; null means that there was none to be had.
  HANDLE modemHandle() {
    alignas(8) BYTE block[284] = {};
    auto* id = reinterpret_cast<VARSTRING*>(block);
    // Tells lineGetID how much room it has for the header, the handle and the port's name.
    id->dwTotalSize = sizeof block;
    if (lineGetID(line_, 0, call_, LINECALLSELECT_CALL, id, "comm/datamodem") != 0) return nullptr;
    HANDLE handle = nullptr;
    if (id->dwStringSize < sizeof handle) return nullptr;
    // Copied bytewise, since the offset need not be aligned for a handle. The port's name follows
    // directly behind it.
    std::memcpy(&handle, block + id->dwStringOffset, sizeof handle);
    EXPECT_STREQ(reinterpret_cast<char*>(block + id->dwStringOffset + sizeof handle), "COM2");
    return handle;
  }
  void hangUp() {
    EXPECT_EQ(reply(lineDrop(call_, nullptr, 0)), 0);
    // The worker posts idle ahead of the reply to the drop, so the state should be in gSeen by
    // now.
    EXPECT_TRUE(reached(LINECALLSTATE_IDLE));
    EXPECT_EQ(lineDeallocateCall(call_), 0);
    EXPECT_EQ(lineClose(line_), 0);
  }

  // Members are destroyed in reverse order, so the modem object goes before the folder that holds
  // its log.
  qor::testing::TempFolder folder_{"tapi32"};
  std::unique_ptr<ModemProcess> modem_;
  HLINEAPP app_ = 0;
  HLINE line_ = 0;
  HCALL call_ = 0;
};

TEST_F(Tapi32Test, ConnectsAndHandsTheModemsHandle) {
  start({"--stay", "--dial", "5551234=CONNECT 9600"});
  ASSERT_EQ(reply(lineMakeCall(line_, &call_, "5551234", 0, nullptr)), 0);
  ASSERT_TRUE(reached(LINECALLSTATE_CONNECTED));
  HANDLE handle = modemHandle();
  ASSERT_NE(handle, nullptr);
  // The handle carries the data path (the modem echoes).
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(handle, "ping", 4, &put, nullptr));
  std::string got;
  // The echo may arrive in pieces, so the reads are gathered until the whole word is there.
  ASSERT_TRUE(qor::testing::pumpUntil(
      [&] {
        char buffer[16];
        DWORD n = 0;
        if (ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) got.append(buffer, n);
        return got.find("ping") != std::string::npos;
      },
      kLimitMs));
  // awaitResult takes the LF behind CONNECT's CR; without that, a line feed could stand before the
  // echo.
  EXPECT_EQ(got, "ping");  // nothing of the dialogue is left in the data
  EXPECT_TRUE(CloseHandle(handle));
  hangUp();
  // This line has no DTR to drop, so the worker hangs up by "+++" and ATH.
  EXPECT_TRUE(modemLogged("# escape"));
  EXPECT_TRUE(modemLogged("ATH"));
  EXPECT_TRUE(modemLogged("# hang-up"));
  const std::vector<std::string> commands = modem_->commands();
  ASSERT_GE(commands.size(), 2u);
  // AT comes first because run dials only after the modem has answered it with OK.
  EXPECT_EQ(commands[0], "AT");
  EXPECT_EQ(commands[1], "ATDT5551234");
}

// Each way a dial fails, with the disconnect mode it gives.
struct Failure {
  const char* name;
  const char* reply;
  DWORD mode;
};
// Lets googletest print the case's name in place of its raw bytes.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }
class Tapi32FailureTest : public Tapi32Test, public ::testing::WithParamInterface<Failure> {};

TEST_P(Tapi32FailureTest, DialEndsDisconnectedWithItsMode) {
  // A silent dial waits out the whole answer time, so a short one keeps this case quick. The same
  // limit applies to the answer to AT, so it cannot be cut to almost nothing.
  if (std::strcmp(GetParam().reply, "SILENT") == 0) setenv("QOR_TAPI_WAIT_MS", "300", 1);
  start({"--dial", std::string("7=") + GetParam().reply});
  // The reply is 0 even for a dial that fails: it says that the request was taken, and the failure
  // follows as a state.
  ASSERT_EQ(reply(lineMakeCall(line_, &call_, "7", 0, nullptr)), 0);
  DWORD mode = 0;
  ASSERT_TRUE(reached(LINECALLSTATE_DISCONNECTED, &mode));
  EXPECT_EQ(mode, GetParam().mode);
  LINECALLSTATUS status{};
  status.dwTotalSize = sizeof status;
  ASSERT_EQ(lineGetCallStatus(call_, &status), 0);
  EXPECT_EQ(status.dwCallState, static_cast<DWORD>(LINECALLSTATE_DISCONNECTED));
  // An ended call still answers a drop with idle and 0, but the worker sends the modem no hang-up
  // for it.
  hangUp();
}

// The name becomes part of the test's name, where a space as in "NO ANSWER" is not allowed.
INSTANTIATE_TEST_SUITE_P(
    Results, Tapi32FailureTest,
    ::testing::Values(Failure{"Busy", "BUSY", LINEDISCONNECTMODE_BUSY},
                      Failure{"NoAnswer", "NO ANSWER", LINEDISCONNECTMODE_NOANSWER},
                      Failure{"NoDialTone", "NO DIALTONE", LINEDISCONNECTMODE_NODIALTONE},
                      Failure{"NoCarrier", "NO CARRIER", LINEDISCONNECTMODE_UNAVAIL},
                      Failure{"Error", "ERROR", LINEDISCONNECTMODE_BADADDRESS},
                      Failure{"Silence", "SILENT", LINEDISCONNECTMODE_UNKNOWN}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(Tapi32Test, MoreDigitsOnAConnectedCall) {
  start({"--stay"});
  ASSERT_EQ(reply(lineMakeCall(line_, &call_, "100", 0, nullptr)), 0);
  ASSERT_TRUE(reached(LINECALLSTATE_CONNECTED));
  // Answered only after the worker has escaped to commands, dialled the digits and, on OK, sent
  // ATO to go back online.
  EXPECT_EQ(reply(lineDial(call_, "#42", 0)), 0);
  EXPECT_TRUE(modemLogged("ATDT#42;"));
  EXPECT_TRUE(modemLogged("ATO"));
  hangUp();
}

TEST_F(Tapi32Test, FarEndHangingUpEndsTheCall) {
  start({"--host", "exec", "--", "/bin/sh", "-c", "echo bye"});
  ASSERT_EQ(reply(lineMakeCall(line_, &call_, "100", 0, nullptr)), 0);
  DWORD mode = 0;
  ASSERT_TRUE(reached(LINECALLSTATE_DISCONNECTED, &mode));
  // This mode comes from the carrier watch in connected and not from disconnectMode, so it also
  // shows that the call was up.
  EXPECT_EQ(mode, static_cast<DWORD>(LINEDISCONNECTMODE_NORMAL));
  hangUp();
}

TEST_F(Tapi32Test, ShutdownHangsUpACallStillUp) {
  start({"--stay"});
  ASSERT_EQ(reply(lineMakeCall(line_, &call_, "100", 0, nullptr)), 0);
  ASSERT_TRUE(reached(LINECALLSTATE_CONNECTED));
  EXPECT_EQ(lineShutdown(app_), 0);
  // Keeps TearDown from shutting down a handle that is gone.
  app_ = 0;
  // The worker is told to quit, yet hangingUp_ lets it wait for the modem's OK before it sends
  // ATH.
  EXPECT_TRUE(modemLogged("# escape"));
  EXPECT_TRUE(modemLogged("# hang-up"));
  EXPECT_EQ(lineDeallocateCall(call_), LINEERR_INVALCALLHANDLE);
}

TEST_F(Tapi32Test, RefusalsAtOnce) {
  start({});
  // No tty behind the port: the call cannot be made.
  setenv("QOR_COM2", (folder_ / "none").c_str(), 1);
  EXPECT_EQ(lineMakeCall(line_, &call_, "1", 0, nullptr), LINEERR_RESOURCEUNAVAIL);
  // Put back, so that the next refusals are due to the number and not to the port.
  setenv("QOR_COM2", modem_->slave().c_str(), 1);
  // One character more than kMaxAddress, which is 255.
  EXPECT_EQ(lineMakeCall(line_, &call_, std::string(256, '1').c_str(), 0, nullptr),
            LINEERR_INVALADDRESS);
  // The CR would end the dial command after "1" and send "2" as a line of its own.
  EXPECT_EQ(lineMakeCall(line_, &call_, "1\r2", 0, nullptr), LINEERR_INVALADDRESS);
  DWORD version = 0;
  // Devices count from 0, so the nine of them end at 8 and 9 is the first that does not exist.
  EXPECT_EQ(lineNegotiateAPIVersion(app_, 9, TAPI_VERSION_1_4, TAPI_VERSION_1_4, &version, nullptr),
            LINEERR_BADDEVICEID);
  // Both ends of the range lie above TAPI_VERSION_1_4, so there is no version to agree on.
  EXPECT_EQ(lineNegotiateAPIVersion(app_, 0, 0x20000, 0x20000, &version, nullptr),
            LINEERR_INCOMPATIBLEAPIVERSION);
  EXPECT_EQ(lineDial(12345, "1", 0), LINEERR_INVALCALLHANDLE);
  EXPECT_EQ(lineClose(12345), LINEERR_INVALLINEHANDLE);
  EXPECT_EQ(lineClose(line_), 0);
}

}  // namespace
