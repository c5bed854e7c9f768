// The running-instance check: a later start of the same user reaches the
// first instance and ends; another user's socket is not taken; the socket
// answers nothing but its three requests.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/resource.h"
#include "startup_fixture.h"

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

// Raw bytes to the socket: only the three requests are answered.
TEST_F(RunningInstance, OtherRequestsAreNotAnswered) {
  hiddenAnswer = 5;
  FirstInstance first;
  ASSERT_TRUE(first.listening());
  char path[108];
  ASSERT_TRUE(QorInstanceSocketPath(path, sizeof path));
  for (unsigned char byte : {0, 4, 0xFF, INSTANCE_QUERY_HIDDEN}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, &byte, 1, 0), 1);
    unsigned char answer[8] = {};
    ssize_t got = recv(fd, answer, sizeof answer, MSG_WAITALL);
    close(fd);
    EXPECT_EQ(got, byte == INSTANCE_QUERY_HIDDEN ? 8 : 0) << int(byte);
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
