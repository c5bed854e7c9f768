// Any kernel object with a wait descriptor can be waited on (folder change
// notifications, serial events): the wait takes its signal through
// acquire().
#include <gtest/gtest.h>
#include <unistd.h>

#include "../../src/base/handles.h"
#include "queue_test_support.h"
#include "win.h"

namespace {

// Signalled while its pipe holds a byte; a wait takes one byte.
class PipeSignal : public qor::platform::KernelObject {
 public:
  PipeSignal() {
    // If no pipe can be made, both ends become -1, so later reads, writes and closes fail instead
    // of hitting some unrelated descriptor.
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeSignal() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  // The read end polls as readable for as long as an unread byte is in the pipe.
  int waitDescriptor() const override { return fds_[0]; }
  // The pipe is in blocking mode, so a call while it is empty would hang until signal() is called.
  // It belongs after the descriptor has been seen readable.
  bool acquire() override {
    char byte;
    return read(fds_[0], &byte, 1) == 1;
  }
  void signal() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2];
};

// Overrides nothing, so it shows the base class's own answer to a wait.
class NotWaitable : public qor::platform::KernelObject {};

TEST(Waitables, PipeObjectIsWaitedOnAndTaken) {
  qor::test::TimeLimit limit(qor::test::kLoopLimitMs);
  auto object = std::make_shared<PipeSignal>();
  // The test keeps its own pointer to the object so that it can signal it behind the handle.
  HANDLE handle = qor::platform::insertObject(object);
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
  object->signal();
  object->signal();
  EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
  // Two signals left two bytes and the two waits took them, so nothing remains for a third.
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The event is never set, so only index 1 can satisfy the waits below.
  HANDLE both[2] = {event, handle};
  object->signal();
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  object->signal();
  EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(CloseHandle(handle));
  // The object itself still lives through `object`; it is the handle that has become invalid.
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
  CloseHandle(event);
}

TEST(Waitables, ObjectWithoutDescriptorIsNotWaitable) {
  HANDLE handle = qor::platform::insertObject(std::make_shared<NotWaitable>());
  EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(qor::platform::insertObject(nullptr), nullptr);
}

}  // namespace
