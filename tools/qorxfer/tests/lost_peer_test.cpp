// Every plug-in, sending and receiving, against a peer that is silent or
// has gone: the run ends with a failure status within its protocol's retry
// limits.  The host keeps its own clock: a wait for the line moves it on
// at once, so the protocols' time-outs of minutes take no real time, and
// the test waits only for the run's end (with a time limit that fails it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peer_run.h"
#include "testsupport/time_limit.h"
#include "win.h"
#include "xfer_contract.h"

namespace qorxfer::test {
namespace {

namespace fs = std::filesystem;

enum class Peer { Silent, Gone, Chattering };

// Serves a plug-in's requests with nothing on the line.  Silent: the line
// takes every byte and gives none; a read waits out its time limit (on the
// host's clock).  Gone: the line ended; every read and send fails at once.
// Chattering: the line takes every byte and gives, as fast as a 9600 bps
// line carries them, bytes that belong to no packet.
// A read without a time limit on a silent line would wait for ever: it is
// noted, and ended as the user would end it, with a cancel.
class LostPeerHost {
 public:
  LostPeerHost(Peer peer, fs::path folder) : peer_(peer), folder_(std::move(folder)) {}

  LRESULT serve(UINT id, LPARAM lParam) {
    ++requests_;
    if (stopped_) return 0;
    auto* status = reinterpret_cast<TransferStatus*>(lParam);
    if (id >= XFER_SEND_BLOCK && id <= XFER_SEND_BLOCK + kXferSendBlockMax) return sent();
    switch (id) {
      case XFER_RECV_CHAR:
        if (cancelled_) return 0;
        if (peer_ == Peer::Chattering) {
          seconds_ += 1.0 / 960;
          return 0x10000 | 'x';
        }
        if (peer_ == Peer::Silent && lParam == 0) {
          waitedWithoutLimit_ = true;
          cancel();
          return 0;
        }
        if (peer_ == Peer::Silent) seconds_ += static_cast<double>(lParam);
        return 0;
      case XFER_RECV_128:
      case XFER_RECV_1024:
        // Nothing arrives: the host's stall limit ends a block receive.
        if (peer_ != Peer::Gone && !cancelled_) seconds_ += 10;
        return 0;
      case XFER_RECV_COUNT:
        if (peer_ == Peer::Chattering && !cancelled_) return 1;  // the next byte is there
        seconds_ += 0.001;                                       // a poll takes a moment
        return 0;
      case XFER_SEND_CHAR:
      case XFER_SEND_128:
      case XFER_SEND_1024:
        return sent();
      case XFER_WAIT:
        if (cancelled_) return 0;
        seconds_ += static_cast<double>(lParam);
        return 1;
      case XFER_DRAIN:
        if (peer_ != Peer::Gone) seconds_ += 5;
        return 0;
      case XFER_IDLE:
        seconds_ += 0.001;
        return 0;
      case XFER_CLEAR_CANCEL:
        cancelled_ = false;
        return 0;
      case XFER_MAKE_PATH: {
        const std::string path = (folder_ / "received.bin").string();
        lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
        lstrcpyn(status->displayName, "received.bin", sizeof status->displayName);
        return 0;
      }
      case XFER_FILE_INFO: {
        const fs::path path(status->localPath);
        std::error_code error;
        const auto size = fs::file_size(path, error);
        lstrcpyn(status->displayName, path.filename().string().c_str(), sizeof status->displayName);
        status->fileSize = error ? 0 : static_cast<uint32_t>(size);
        status->fileTime = 0;
        return 1;
      }
      case XFER_CHOOSE_SAVE: {
        const std::string path = (folder_ / "chosen.bin").string();
        lstrcpyn(status->localPath, path.c_str(), sizeof status->localPath);
        return 1;
      }
      case XFER_DATA_NOTIFY:
        return 1;
      default:  // no more files to send, no file done to log, status shown
        return 0;
    }
  }

  void setCancel(std::function<void()> cancel) { cancelPlugin_ = std::move(cancel); }
  // Past the test's limit: everything fails from now on.
  void stop() {
    stopped_ = true;
    cancel();
  }
  double seconds() const { return seconds_; }
  bool waitedWithoutLimit() const { return waitedWithoutLimit_; }

 private:
  LRESULT sent() {
    if (cancelled_) return 0;
    return peer_ != Peer::Gone ? 1 : 0;
  }
  void cancel() {
    cancelled_ = true;
    if (cancelPlugin_) cancelPlugin_();
  }

  Peer peer_;
  fs::path folder_;
  std::atomic<bool> stopped_{false};
  bool cancelled_ = false;
  bool waitedWithoutLimit_ = false;
  double seconds_ = 0;
  uint64_t requests_ = 0;
  std::function<void()> cancelPlugin_;
};

thread_local LostPeerHost* servingHost = nullptr;

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && servingHost != nullptr) {
    return servingHost->serve(LOWORD(wParam), lParam);
  }
  return DefWindowProc(window, message, wParam, lParam);
}

struct Protocol {
  const char* name;
  const char* library;
  int index;
};

const Protocol kProtocols[] = {
    {"zmodem", "QORZ32", 5},  {"xmodem", "QORXY32", 0},   {"ymodem", "QORXY32", 3},
    {"bplus", "QORBPL32", 6}, {"quickvan", "QORQV32", 7}, {"transit", "QORTRSIT32", 8},
    {"mlink", "QORMLK32", 9},
};

struct Case {
  Protocol protocol;
  bool receiving;
  Peer peer;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.protocol.name) + (info.param.receiving ? "Receiving" : "Sending") +
         (info.param.peer == Peer::Silent ? "ToASilentPeer"
          : info.param.peer == Peer::Gone ? "ToAPeerThatHasGone"
                                          : "ToAChatteringPeer");
}

struct Outcome {
  int32_t result = -1;
  int32_t status = -1;
  double seconds = 0;
  bool waitedWithoutLimit = false;
  bool started = false;
};

// The longest a protocol may take to give up on a lost peer: its longest
// wait times its retries, with room for the abort run (Quick-VAN's
// receiver, the slowest, gives up after about three and a half minutes).
constexpr double kRetryLimitSeconds = 5 * 60;

class LostPeer : public ::testing::TestWithParam<Case> {
 protected:
  ScratchFolder scratch_;
};

TEST_P(LostPeer, TransferEndsWithAFailureWithinTheRetryLimits) {
  const Case c = GetParam();
  const fs::path toSend = scratch_ / "outgoing.bin";
  writeFile(toSend, randomBytes(5000));
  HMODULE module =
      LoadLibrary((std::string(QOR_BIN_DIR) + "/" + c.protocol.library + ".so").c_str());
  ASSERT_NE(module, nullptr) << c.protocol.library;
  auto initialize = reinterpret_cast<XferInitializeProc>(GetProcAddress(module, "Initialize"));
  auto download = reinterpret_cast<XferRunProc>(GetProcAddress(module, "Download"));
  auto upload = reinterpret_cast<XferRunProc>(GetProcAddress(module, "Upload"));
  auto cancel = reinterpret_cast<XferCancelProc>(GetProcAddress(module, "Cancel"));
  auto getInfoAddr = reinterpret_cast<XferGetInfoAddrProc>(GetProcAddress(module, "GetInfoAddr"));
  ASSERT_TRUE(initialize && download && upload && cancel && getInfoAddr);

  LostPeerHost host(c.peer, scratch_.path());
  HANDLE ended = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(ended, nullptr);
  Outcome outcome;
  std::thread run([&] {
    servingHost = &host;
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.lpszClassName = "QorLostPeerHost";
    RegisterClass(&windowClass);
    HWND window = CreateWindowEx(0, windowClass.lpszClassName, "", WS_OVERLAPPED, 0, 0, 0, 0,
                                 nullptr, nullptr, nullptr, nullptr);
    const std::string outgoing = toSend.string();
    void* context = window != nullptr ? initialize(window, c.receiving ? 1 : 0, c.protocol.index,
                                                   c.receiving ? nullptr : outgoing.c_str())
                                      : nullptr;
    if (context != nullptr) {
      outcome.started = true;
      host.setCancel([cancel, context] { cancel(context); });
      outcome.result = c.receiving ? download(context, 0) : upload(context, 0);
      host.setCancel(nullptr);
      outcome.status = static_cast<TransferStatus*>(getInfoAddr(context, 0))->statusCode;
      GlobalUnlock(GlobalHandle(context));
      GlobalFree(GlobalHandle(context));
    }
    outcome.seconds = host.seconds();
    outcome.waitedWithoutLimit = host.waitedWithoutLimit();
    if (window != nullptr) DestroyWindow(window);
    servingHost = nullptr;
    SetEvent(ended);
  });
  // A run that does not end is stopped; one that will not stop even then
  // ends the test program.
  const bool endedInTime = WaitForSingleObject(ended, 60000) == WAIT_OBJECT_0;
  if (!endedInTime) host.stop();
  qor::testing::TimeLimit limit(30000);
  run.join();
  CloseHandle(ended);
  FreeLibrary(module);

  ASSERT_TRUE(endedInTime) << "the transfer went on for ever";
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.result, 0);
  // MLink's receiver shows the eleventh retry when no header line came.
  EXPECT_TRUE(outcome.status == XST_ABORTED || outcome.status == XST_TOO_MANY_RETRIES ||
              outcome.status == XST_CANCELLED || outcome.status == XST_RETRY_BASE + 10)
      << "status " << outcome.status;
  EXPECT_FALSE(outcome.waitedWithoutLimit) << "waited for a byte without a time limit";
  EXPECT_LE(outcome.seconds, kRetryLimitSeconds);
}

std::vector<Case> casesWith(std::initializer_list<Peer> peers) {
  std::vector<Case> cases;
  for (const Protocol& protocol : kProtocols) {
    for (const bool receiving : {false, true}) {
      for (const Peer peer : peers) cases.push_back({protocol, receiving, peer});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Plugins, LostPeer,
                         ::testing::ValuesIn(casesWith({Peer::Silent, Peer::Gone})), caseName);
// A peer that keeps sending bytes that never make a packet (a receiver that
// has given up and the shell behind it echoing, line noise): each hunt for
// a packet start passes over a limited number of bytes and then fails.
INSTANTIATE_TEST_SUITE_P(Chattering, LostPeer, ::testing::ValuesIn(casesWith({Peer::Chattering})),
                         caseName);

}  // namespace
}  // namespace qorxfer::test
