// The core's TAPI calls as TAPI sees them: a recording TAPI32 in place of
// the real one, both builds, port 2 on a pty.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core_fixture.h"
#include "tapi.h"

namespace qor::coretest {
namespace {

constexpr int kCom = 2;
constexpr LONG kOk = 0;

class CoreTapiCalls : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { load(QOR_TAPI32_RECORDER_DIR); }
  // A core that finds the TAPI32 of `folder` (in its install folder, when
  // it loads and when it dials), with port 2 open.
  void load(const char* folder) {
    const char* saved = getenv("QOR_BIN_DIR");
    savedBin_ = saved != nullptr ? saved : "";
    setenv("QOR_BIN_DIR", folder, 1);
    tapi_ = LoadLibrary((std::string(folder) + "/TAPI32.so").c_str());
    ASSERT_NE(tapi_, nullptr);
    take_ = reinterpret_cast<const char* (*)()>(GetProcAddress(tapi_, "RecorderTakeTranscript"));
    answer_ = reinterpret_cast<void (*)(const char*, LONG, int, LONG)>(
        GetProcAddress(tapi_, "RecorderAnswer"));
    setDevice_ = reinterpret_cast<void (*)(HANDLE, DWORD, DWORD)>(
        GetProcAddress(tapi_, "RecorderSetDevice"));
    setCallState_ =
        reinterpret_cast<void (*)(DWORD)>(GetProcAddress(tapi_, "RecorderSetCallState"));
    postCallState_ =
        reinterpret_cast<void (*)(DWORD, DWORD)>(GetProcAddress(tapi_, "RecorderPostCallState"));
    reset_ = reinterpret_cast<void (*)()>(GetProcAddress(tapi_, "RecorderReset"));
    ASSERT_TRUE(take_ && answer_ && setDevice_ && setCallState_ && postCallState_ && reset_);
    reset_();
    core_ = std::make_unique<CoreLibrary>(GetParam());
    ASSERT_TRUE(core_->loaded());
    ASSERT_TRUE(core_->InitTimer());
    ASSERT_TRUE(pty_.ok());
    port_ = core_->InitSerial(kCom, portWindow_.hwnd(), 4096, 4096, 0, 0, 0, 19200, 8, NOPARITY,
                              ONESTOPBIT);
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override {
    unload();
    if (tapi_) {
      reset_();  // its notice window goes before its code
      FreeLibrary(tapi_);
    }
  }
  // Ends the core (TAPI is shut down as it unloads); the recorder stays.
  void unload() {
    if (core_) {
      core_->EndTimer();
      core_.reset();
    }
    setenv("QOR_BIN_DIR", savedBin_.c_str(), 1);
  }
  std::string transcript() { return take_(); }
  static size_t count(const std::string& transcript, const std::string& call) {
    size_t n = 0;
    for (size_t at = 0; (at = transcript.find(call + " ", at)) != std::string::npos; ++at) {
      if (at == 0 || transcript[at - 1] == '\n') ++n;
    }
    return n;
  }
  // A dial that TAPI took: the line open, the call requested.
  void dial(const char* number = "5551234") {
    ASSERT_TRUE(core_->TAPIDial(port_, dialler_.hwnd(), number));
    ASSERT_EQ(+port_->tapiActive, 1);
    ASSERT_NE(+port_->tapiCall, 0u);
    transcript();
  }

  std::string savedBin_;
  HMODULE tapi_ = nullptr;
  const char* (*take_)() = nullptr;
  void (*answer_)(const char*, LONG, int, LONG) = nullptr;
  void (*setDevice_)(HANDLE, DWORD, DWORD) = nullptr;
  void (*setCallState_)(DWORD) = nullptr;
  void (*postCallState_)(DWORD, DWORD) = nullptr;
  void (*reset_)() = nullptr;
  std::unique_ptr<CoreLibrary> core_;
  PtyHost pty_{kCom};
  RecordingWindow portWindow_;  // takes the waits' notices without pumping
  RecordingWindow dialler_;
  PortRecord* port_ = nullptr;
};

TEST_P(CoreTapiCalls, DialAndHangUpHandTapiTheirParameters) {
  ASSERT_TRUE(core_->TAPIDial(port_, dialler_.hwnd(), "5551234"));
  char module[32];  // the core's own
  std::snprintf(module, sizeof module, "%p", static_cast<void*>(core_->module()));
  EXPECT_EQ(transcript(),
            "lineInitialize module=" + std::string(module) +
                " app=\"QOR\"\n"
                "lineNegotiateAPIVersion device=1 versions=0x10004..0x10004\n"
                "lineOpen device=1 version=0x10004 ext=0 privileges=1 media=0x10\n"
                "lineSetStatusMessages line=2 states=0xbfffff address=0x1ff\n"
                "lineMakeCall line=2 address=\"5551234\" country=0 total=368 bearer=1 media=0x10 "
                "flags=2 addressMode=1 addressId=0 displayable=112+256 \"5551234\"\n");
  EXPECT_EQ(+port_->handle, nullptr);  // lent to TAPI
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
  EXPECT_EQ(transcript(),
            "lineGetCallStatus call=3 size=36\n"
            "lineDrop call=3 size=0\n"
            "lineDeallocateCall call=3\n"
            "lineClose line=2\n");
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_NE(+port_->handle, nullptr);
  // A second dial uses the same line application; an idle call is not dropped.
  const std::string longNumber(400, '7');
  ASSERT_TRUE(core_->TAPIDial(port_, dialler_.hwnd(), longNumber.c_str()));
  const std::string cut(255, '7');
  EXPECT_EQ(transcript(),
            "lineNegotiateAPIVersion device=1 versions=0x10004..0x10004\n"
            "lineOpen device=1 version=0x10004 ext=0 privileges=1 media=0x10\n"
            "lineSetStatusMessages line=2 states=0xbfffff address=0x1ff\n"
            "lineMakeCall line=2 address=\"" +
                cut +
                "\" country=0 total=368 bearer=1 media=0x10 flags=2 addressMode=1 addressId=0 "
                "displayable=112+256 \"" +
                cut + "\"\n");
  setCallState_(LINECALLSTATE_IDLE);
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
  EXPECT_EQ(transcript(),
            "lineGetCallStatus call=3 size=36\n"
            "lineDeallocateCall call=3\n"
            "lineClose line=2\n");
  unload();
  EXPECT_EQ(count(transcript(), "lineShutdown"), 1u);
}

// Each TAPI call that is repeated while it fails gives up after ten tries.
TEST_P(CoreTapiCalls, CallsThatKeepFailingAreTriedTenTimes) {
  answer_("lineInitialize", LINEERR_REINIT, 3, kOk);
  dial();  // three refusals, then the line application
  answer_("lineInitialize", kOk, 0, kOk);

  answer_("lineGetCallStatus", LINEERR_OPERATIONFAILED, -1, kOk);
  answer_("lineDrop", kOk, 0, LINEERR_OPERATIONFAILED);  // each reply an error
  answer_("lineDeallocateCall", LINEERR_OPERATIONFAILED, -1, kOk);
  answer_("lineClose", LINEERR_OPERATIONFAILED, -1, kOk);
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
  const std::string hangUp = transcript();
  for (const char* call : {"lineGetCallStatus", "lineDrop", "lineDeallocateCall", "lineClose"}) {
    EXPECT_EQ(count(hangUp, call), 10u) << call;
  }
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_EQ(+port_->tapiCall, 0u);
  EXPECT_EQ(+port_->tapiLine, 0u);
  EXPECT_NE(+port_->handle, nullptr);

  answer_("lineShutdown", LINEERR_OPERATIONFAILED, -1, kOk);
  unload();
  EXPECT_EQ(count(transcript(), "lineShutdown"), 10u);
}

TEST_P(CoreTapiCalls, TapiReinitialisingForeverFailsTheDial) {
  HANDLE device = port_->handle;
  answer_("lineInitialize", LINEERR_REINIT, -1, kOk);
  EXPECT_FALSE(core_->TAPIDial(port_, dialler_.hwnd(), "1"));
  EXPECT_EQ(count(transcript(), "lineInitialize"), 10u);
  EXPECT_EQ(+port_->handle, device);
  EXPECT_EQ(+port_->tapiActive, 0);
}

// Extra digits on a call: refused at once, the line and its call are gone;
// answered with an error later, the dial failed and the call stays.
TEST_P(CoreTapiCalls, ExtraDigitsThatFail) {
  dial();
  answer_("lineDial", LINEERR_INVALCALLSTATE, -1, kOk);
  EXPECT_FALSE(core_->TAPIDial(port_, dialler_.hwnd(), "#1"));
  EXPECT_EQ(transcript(), "lineDial call=3 address=\"#1\" country=0\nlineClose line=2\n");
  EXPECT_EQ(+port_->tapiCall, 0u);
  EXPECT_EQ(+port_->tapiLine, 0u);
  // Nothing is left to ask about: the hang-up ends at once.
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
  EXPECT_EQ(transcript(), "");
  EXPECT_NE(+port_->handle, nullptr);

  dial();
  answer_("lineDial", kOk, 0, LINEERR_OPERATIONFAILED);
  EXPECT_FALSE(core_->TAPIDial(port_, dialler_.hwnd(), "#2"));
  EXPECT_EQ(transcript(), "lineDial call=3 address=\"#2\" country=0\n");
  EXPECT_EQ(+port_->tapiCall, 3u);
  answer_("lineDial", kOk, 0, kOk);
  EXPECT_TRUE(core_->TAPIDial(port_, dialler_.hwnd(), "#3"));
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
}

// Where lineGetID puts the modem's handle: at the block's string offset,
// pointer-sized; a block that cannot hold one gives the port none, and
// the connect is reported all the same.
TEST_P(CoreTapiCalls, ModemHandleIsTakenFromTheStringOffset) {
  PtyHost modem{3};
  ASSERT_TRUE(modem.ok());
  const struct {
    const char* name;
    DWORD offset;
    DWORD size;
    LONG result;
    bool taken;
  } rows[] = {
      {"right after the header", sizeof(VARSTRING), sizeof(HANDLE), kOk, true},
      {"further on", 40, sizeof(HANDLE) + 5, kOk, true},
      {"string too short", sizeof(VARSTRING), sizeof(HANDLE) - 1, kOk, false},
      {"offset past the block", 280, sizeof(HANDLE), kOk, false},
      {"offset inside the header", 8, sizeof(HANDLE), kOk, false},
      {"request failed", sizeof(VARSTRING), sizeof(HANDLE), LINEERR_OPERATIONFAILED, false},
  };
  size_t connects = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE device = CreateFile("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    setDevice_(device, row.offset, row.size);
    answer_("lineGetID", row.result, -1, kOk);
    dial();
    postCallState_(LINECALLSTATE_CONNECTED, 0);
    ++connects;
    ASSERT_TRUE(pumpUntil([&] { return dialler_.count(CORE_TAPI_CONNECTED, 0) == connects; }));
    EXPECT_EQ(transcript().rfind("lineGetID line=2 address=0 call=3 select=4 "
                                 "class=\"comm/datamodem\" size=284\n",
                                 0),
              0u);
    if (row.taken) {
      EXPECT_EQ(+port_->handle, device);
      EXPECT_EQ(+port_->dcb.BaudRate, 19200u);  // the port's settings, applied again
    } else {
      EXPECT_EQ(+port_->handle, nullptr);
    }
    EXPECT_TRUE(core_->ResetTerminal(port_, kCom));  // closes a handle it took
    if (!row.taken) CloseHandle(device);
    EXPECT_NE(+port_->handle, nullptr);
  }
}

TEST_P(CoreTapiCalls, ATapi32WithoutAllTwelveCallsIsNotUsed) {
  unload();
  reset_();
  FreeLibrary(tapi_);
  tapi_ = nullptr;
  load(QOR_TAPI32_PARTIAL_DIR);
  HANDLE device = port_->handle;
  EXPECT_FALSE(core_->TAPIDial(port_, dialler_.hwnd(), "1"));
  EXPECT_EQ(+port_->handle, device);
  EXPECT_EQ(+port_->tapiActive, 0);
  EXPECT_TRUE(core_->ResetTerminal(port_, kCom));
  EXPECT_EQ(+port_->handle, device);
  EXPECT_EQ(transcript(), "");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, CoreTapiCalls, ::testing::Values("QORCORE32", "QORCORE95"));

}  // namespace
}  // namespace qor::coretest
