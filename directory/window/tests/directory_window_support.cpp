#include "directory_window_support.h"

#include <cstdlib>

#include "directory/dial_request.h"
#include "shell/font_metrics.h"
#include "shell/framework.h"
#include "shell/main_windows.h"
#include "shell/routing.h"
#include "win/testing.h"

namespace netselecttest {

int NetSelectTest::takeRequests = 1;
std::vector<DialRecord> NetSelectTest::dials;
int NetSelectTest::programEnds = 0;
int NetSelectTest::dialogAnswer = 0;
std::function<void(NetEntry*)> NetSelectTest::dialogEdit;
std::vector<NetEntry> NetSelectTest::dialogEntries;
std::function<void()> NetSelectTest::duringQuestion;

namespace {

// Answers CMD_DIAL as a terminal window's dialler would: a request taken
// is its own (freed here), one refused stays with the sender.
class StandInTerminal : public VQLWindow {
 public:
  LRESULT onCommand(WPARAM wParam, WPARAM, UINT, HWND control) override {
    if (LOWORD(wParam) != CMD_DIAL) return 0;
    // The request's pointer travels in the message parameter that otherwise carries a control's
    // handle.
    auto* request = reinterpret_cast<DialRequest*>(control);
    DialRecord record;
    record.count = request->count;
    record.remaining = request->remaining;
    for (int i = 0; i < request->count; ++i) {
      record.names.push_back(request->entries()[i].Name);
      record.ports.push_back(request->entries()[i].Port);
    }
    // Recorded before the answer is chosen, so a refused request counts in dials too, and nothing
    // is read from the request once it is freed.
    NetSelectTest::dials.push_back(record);
    if (!NetSelectTest::takeRequests) return 0;
    freeDialRequest(request);
    return 1;
  }
  // SetUp makes the object with new and nothing else deletes it: destroying the window is what
  // frees it.
  void onNcDestroy() override { delete this; }
};

HWND standInWindow = nullptr;
int standInRegistered = 0;

HWND lookUp(int) { return standInWindow; }

void recordEnd() { ++NetSelectTest::programEnds; }

int standInDialog(HWND, NetEntry* entry, ChangeMask* mask) {
  // Copied before dialogEdit runs, so a test sees the entry as the window prepared it.
  NetSelectTest::dialogEntries.push_back(*entry);
  if (NetSelectTest::dialogEdit) NetSelectTest::dialogEdit(entry);
  *mask = 0;
  return NetSelectTest::dialogAnswer;
}

int presentQuestion(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Runs before the box is recorded, so records taken inside the callback don't yet hold this
  // question.
  if (NetSelectTest::duringQuestion) NetSelectTest::duringQuestion();
  return RecordMessageBox(owner, text, caption, type);
}

}  // namespace

void NetSelectTest::SetUp() {
  DirectoryTest::SetUp();
  // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
  // checked here.
  if (HasFatalFailure()) return;
  measureConfiguredFonts();
  topLevelWindowCount = 0;
  programEnd = recordEnd;
  programEnds = 0;
  takeRequests = 1;
  dials.clear();
  dialogAnswer = 0;
  dialogEdit = nullptr;
  dialogEntries.clear();
  duringQuestion = nullptr;
  netSelectLastIndex = 0;
  netSelectHooks = NetSelectHooks{};
  netSelectHooks.runEntryDialog = standInDialog;
  SetMessageBoxPresenter(presentQuestion);
  // Drops boxes left from before, so a test counts only its own.
  TakeMessageBoxRecords();
  auto* standIn = new StandInTerminal;
  ASSERT_NE(standIn->create(&standInRegistered, "QorStandInTerminal", IDC_ARROW, nullptr,
                            "stand-in", WS_OVERLAPPEDWINDOW, 0, nullptr, 0),
            nullptr);
  standIn_ = standIn->window();
  standInWindow = standIn_;
  portWindowLookup = lookUp;
  terminalWindowCreator = nullptr;
}

void NetSelectTest::TearDown() {
  if (HWND open = findNetSelect()) {
    SendMessage(open, WM_COMMAND, CMD_NETSEL_EXIT, 0);
    DestroyWindow(open);
  }
  // The thread may be sending to the window's thread: keep handling.
  EXPECT_TRUE(pumpUntil([] { return waitNetSelectWatchEnd(0); }))
      << "the watch thread ends after its window";
  if (standIn_ != nullptr) DestroyWindow(standIn_);
  standInWindow = nullptr;
  portWindowLookup = nullptr;
  programEnd = nullptr;
  netSelectHooks = NetSelectHooks{};
  netSelectInTray = 0;
  SetMessageBoxPresenter(nullptr);
  QueueMessageBoxAnswers({});
  SimulateTrayHost(-1);
  pumpPending();
  DirectoryTest::TearDown();
}

void NetSelectTest::writeEntries(const std::vector<std::string>& names) {
  std::string text;
  // The third name (i = 2) becomes section [3] with TelNo=102 and Port=2; the fourth starts again
  // at Port=0.
  for (size_t i = 0; i < names.size(); ++i) {
    text += "[" + std::to_string(i + 1) + "]\r\nName=" + names[i] +
            "\r\nTelNo=" + std::to_string(100 + i) + "\r\nPort=" + std::to_string(i % 3) + "\r\n";
  }
  writeFile(net_, text);
}

NetSelectWindow* NetSelectTest::open() {
  HWND window = openNetSelect();
  if (window == nullptr) return nullptr;
  pumpPending();
  // Looked up again after pumping, since the handled messages may have closed the window.
  return live();
}

NetSelectWindow* NetSelectTest::live() const {
  return dynamic_cast<NetSelectWindow*>(windowObject(findNetSelect()));
}

bool NetSelectTest::pumpUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms.
    if (GetTickCount() - start > 60000) return false;
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message is dropped, so it can't end the wait early.
      if (msg.message == WM_QUIT) continue;
      if (translateWindowAccelerator(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      // Waits 20 ms at most, because done() may come true through another thread without a message
      // arriving here.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  return true;
}

void NetSelectTest::pumpPending() {
  MSG msg;
  // Also handles messages posted while others are dispatched; it returns once the queue is empty.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    if (translateWindowAccelerator(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void NetSelectTest::select(const std::vector<int>& rows) {
  HWND list = live()->list;
  SendMessage(list, LB_SETSEL, FALSE, -1);
  for (int row : rows) SendMessage(list, LB_SETSEL, TRUE, row);
  // Set last, so the caret ends on rows[0] whichever row was selected after it.
  if (!rows.empty()) SendMessage(list, LB_SETCARETINDEX, rows[0], 0);
}

std::vector<int> NetSelectTest::selectedRows() const {
  std::vector<int> rows(256);
  const auto n =
      SendMessage(live()->list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()));
  // A negative count is the list's error answer and gives an empty result.
  rows.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return rows;
}

int NetSelectTest::caret() const {
  return static_cast<int>(SendMessage(live()->list, LB_GETCARETINDEX, 0, 0));
}

void NetSelectTest::saveImage(HWND window, const std::string& what) {
  const char* dir = getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr || window == nullptr) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." + what + ".png";
  EXPECT_TRUE(SaveWindowImage(window, path)) << path;
}

}  // namespace netselecttest
