// The running-instance check: a later start of the same user reaches the
// first instance and ends (saying so when that instance is on another
// display); another user's socket is not taken; the socket answers
// nothing but its four requests.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/resource.h"
#include "startup_fixture.h"
#include "win/instance_display.h"

namespace {

constexpr UINT kRequest = WM_USER + 7;
std::vector<WPARAM> requestsSeen;
LRESULT hiddenAnswer = 0;

LRESULT CALLBACK firstInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRequest) {
    requestsSeen.push_back(wParam);
    return wParam == INSTANCE_QUERY_HIDDEN ? hiddenAnswer : 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A first instance on its own thread: a window that records the requests
// and the listening socket, until stop.
class FirstInstance {
 public:
  FirstInstance() {
    requestsSeen.clear();
    thread_ = std::thread([this] {
      WNDCLASS wc{};
      wc.lpfnWndProc = firstInstanceProc;
      wc.lpszClassName = "QorTestFirstInstance";
      RegisterClass(&wc);
      HWND window = CreateWindowEx(0, "QorTestFirstInstance", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, nullptr, nullptr);
      threadId_ = GetCurrentThreadId();
      listening_ = window != nullptr && QorListenInstance(window, kRequest);
      ready_ = true;
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
      QorStopInstanceListener();
      DestroyWindow(window);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~FirstInstance() {
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool listening() const { return listening_; }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  bool listening_ = false;
  DWORD threadId_ = 0;
};

using RunningInstance = StartupTest;

TEST_F(RunningInstance, SecondStartAsksTheFirstAndEnds) {
  struct Case {
    LRESULT hidden;
    std::vector<WPARAM> requests;
  };
  const Case cases[] = {
      {1, {INSTANCE_QUERY_HIDDEN, INSTANCE_POPUP}},     // in the tray: its menu
      {0, {INSTANCE_QUERY_HIDDEN, INSTANCE_TO_FRONT}},  // else: to the front
  };
  writeIni("QORFAKE_OK.DLL");
  for (const Case& c : cases) {
    hiddenAnswer = c.hidden;
    FirstInstance first;
    ASSERT_TRUE(first.listening());
    std::string line;
    writeAll(folder_ / "core.log", "");
    EXPECT_EQ(startUp(SW_SHOWNORMAL, line.data()), 0);
    EXPECT_EQ(requestsSeen, c.requests);
    EXPECT_TRUE(TakeMessageBoxRecords().empty());
    EXPECT_EQ(coreLog(), "");  // the second start loads no core
    EXPECT_EQ(resourceInstance, nullptr);
  }
}

TEST_F(RunningInstance, OnlyOneInstanceListensAndItsSocketGoesWithIt) {
  {
    FirstInstance first;
    ASSERT_TRUE(first.listening());
    HWND other = CreateWindowEx(0, "QorTestFirstInstance", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
    EXPECT_FALSE(QorListenInstance(other, kRequest));
    DestroyWindow(other);
  }
  LRESULT answer = 0;
  EXPECT_FALSE(QorCallInstance(INSTANCE_QUERY_HIDDEN, &answer));
  FirstInstance again;  // the socket of the ended instance is gone: a new one listens
  EXPECT_TRUE(again.listening());
}

// A first instance whose windows are on another display cannot show them
// here: the second start says so (a box and a line on the standard error)
// and ends with its own exit code, asking the first for nothing more.  The
// same display is the same whatever its screen number or spelling.
TEST_F(RunningInstance, ASecondStartOnAnotherDisplaySaysSo) {
  struct Case {
    const char* first;
    const char* second;
    bool elsewhere;
  };
  const Case cases[] = {
      {":7", ":8", true},
      {"otherhost:7", ":7", true},
      {":7.0", "unix:7.1", false},
      {":7", ":7", false},
  };
  const char* display = getenv("DISPLAY");
  const std::string savedDisplay = display != nullptr ? display : "";
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const std::string savedWayland = wayland != nullptr ? wayland : "";
  unsetenv("WAYLAND_DISPLAY");
  writeIni("QORFAKE_OK.DLL");
  hiddenAnswer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    setenv("DISPLAY", c.first, 1);
    FirstInstance first;
    ASSERT_TRUE(first.listening());
    setenv("DISPLAY", c.second, 1);
    TakeMessageBoxRecords();
    std::string line;
    testing::internal::CaptureStderr();
    EXPECT_EQ(startUp(SW_SHOWNORMAL, line.data()), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const auto boxes = TakeMessageBoxRecords();
    if (c.elsewhere) {
      EXPECT_EQ(requestsSeen, std::vector<WPARAM>{INSTANCE_QUERY_HIDDEN});
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find("QORWin32"), std::string::npos) << boxes[0].text;
      EXPECT_EQ(said, Cp932ToUtf8(boxes[0].text) + "\n");
      EXPECT_EQ(startUpExitCode(), kExitRunningElsewhere);
    } else {
      EXPECT_EQ(requestsSeen, (std::vector<WPARAM>{INSTANCE_QUERY_HIDDEN, INSTANCE_TO_FRONT}));
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(said, "");
      EXPECT_EQ(startUpExitCode(), 0);
    }
  }
  setenv("DISPLAY", savedDisplay.c_str(), 1);
  if (savedDisplay.empty()) unsetenv("DISPLAY");
  if (!savedWayland.empty()) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// Raw bytes to the socket: only the four requests are answered (the
// display's check value by the listener itself).
TEST_F(RunningInstance, OtherRequestsAreNotAnswered) {
  hiddenAnswer = 5;
  FirstInstance first;
  ASSERT_TRUE(first.listening());
  char path[108];
  ASSERT_TRUE(QorInstanceSocketPath(path, sizeof path));
  for (unsigned char byte : {0, 5, 0xFF, INSTANCE_QUERY_HIDDEN, INSTANCE_DISPLAY}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, &byte, 1, 0), 1);
    unsigned char answer[8] = {};
    ssize_t got = recv(fd, answer, sizeof answer, MSG_WAITALL);
    close(fd);
    const bool known = byte == INSTANCE_QUERY_HIDDEN || byte == INSTANCE_DISPLAY;
    EXPECT_EQ(got, known ? 8 : 0) << int(byte);
  }
  EXPECT_EQ(requestsSeen, std::vector<WPARAM>{INSTANCE_QUERY_HIDDEN});
  EXPECT_FALSE(QorCallInstance(9, nullptr));
}

// A request that arrives while the instance stops listening is answered
// or dropped; the stop does not wait forever for the thread that carries it.
TEST_F(RunningInstance, StoppingWhileARequestWaitsForTheWindowThread) {
  requestsSeen.clear();
  hiddenAnswer = 1;
  WNDCLASS wc{};
  wc.lpfnWndProc = firstInstanceProc;
  wc.lpszClassName = "QorTestStoppingInstance";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "QorTestStoppingInstance", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(QorListenInstance(window, kRequest));
  std::atomic<bool> sent{false};
  std::thread caller([&sent] {
    char path[108];
    if (!QorInstanceSocketPath(path, sizeof path)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      unsigned char byte = INSTANCE_QUERY_HIDDEN;
      send(fd, &byte, 1, 0);
    }
    sent = true;
    unsigned char answer[8];
    recv(fd, answer, sizeof answer, MSG_WAITALL);
    close(fd);
  });
  while (!sent) std::this_thread::yield();
  QorStopInstanceListener();  // this thread does not pump: the stop must
  caller.join();
  DestroyWindow(window);
  EXPECT_LE(requestsSeen.size(), 1u);
}

// A socket another user listens on is not taken for a running instance.
TEST_F(RunningInstance, AnotherUsersSocketIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "SKIPPED LOUDLY: needs root to listen as another user";
  char path[108];
  ASSERT_TRUE(QorInstanceSocketPath(path, sizeof path));
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    alarm(120);  // a safety net: the test ends the child itself
    if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 2) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    // Answer whoever comes with "1".
    for (;;) {
      int peer = accept(fd, nullptr, nullptr);
      if (peer < 0) _exit(0);
      unsigned char request = 0;
      if (recv(peer, &request, 1, 0) == 1) {
        unsigned char answer[8] = {1};
        send(peer, answer, sizeof answer, MSG_NOSIGNAL);
      }
      close(peer);
    }
  }
  close(fd);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  LRESULT answer = 0;
  EXPECT_FALSE(QorCallInstance(INSTANCE_QUERY_HIDDEN, &answer));
  HWND window =
      CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(QorListenInstance(window, kRequest));  // nor is it replaced
  DestroyWindow(window);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  unlink(path);
}

}  // namespace
