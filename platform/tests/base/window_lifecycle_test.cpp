// Creating and destroying windows: message order, failure paths, windows
// destroyed from inside their own messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "win.h"

namespace {

// Records the messages a window procedure receives and compares them with the expected order for
// creation, failed creation and destruction. Each entry is the window's name, a colon and the
// message, for example "P:CREATE". Tests steer the procedure through shared switches that make it
// fail creation or destroy its own window or its parent at a chosen message. The switches and
// records are file-wide, so they are reset before each test, and a test clears the log itself when
// it wants to see destruction alone.
std::vector<std::string> events;
// Filled at a window's first message and not trimmed on destruction, so the last messages still
// find their label. This relies on a handle value not coming back for another window within a
// test.
std::map<HWND, std::string> names;
// Message at which the procedure fails creation or destroys a window.
UINT failAt = 0;
LRESULT failResult = 0;
// Zero turns this switch and the failure switch off: it equals WM_NULL, which the tests do not
// send.
UINT destroySelfAt = 0;
std::string destroyParentOf;
// Name of the window being created (its first message has no CREATESTRUCT).
std::string creating;

// Returns null for messages that are not recorded, so the expected lists hold only the messages
// named here.
const char* messageName(UINT msg) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      return "GETMINMAXINFO";
    case WM_NCCREATE:
      return "NCCREATE";
    case WM_NCCALCSIZE:
      return "NCCALCSIZE";
    case WM_CREATE:
      return "CREATE";
    case WM_SIZE:
      return "SIZE";
    case WM_MOVE:
      return "MOVE";
    case WM_DESTROY:
      return "DESTROY";
    case WM_NCDESTROY:
      return "NCDESTROY";
    case WM_USER:
      return "USER";
    default:
      return nullptr;
  }
}

// Records first and acts afterwards, so the message that triggers a failure or a destruction is
// itself in the log. Destroying a window here re-enters this procedure for WM_DESTROY and
// WM_NCDESTROY before the outer call returns.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!names.count(hwnd)) names[hwnd] = creating;
  if (const char* name = messageName(msg)) events.push_back(names[hwnd] + ":" + name);
  if (msg == failAt) return failResult;
  if (msg == destroySelfAt) {
    DestroyWindow(hwnd);
    // During the two creation messages the handle may still be valid after the call, as creation
    // is in progress; at any other message it must be dead already.
    EXPECT_FALSE(IsWindow(hwnd) && msg != WM_NCCREATE && msg != WM_CREATE);
    return 0;
  }
  if (msg == WM_USER && names[hwnd] == destroyParentOf) {
    // Takes down the window whose procedure is running as well. The distinct result 5 lets the
    // test see that the return value still reaches the sender.
    DestroyWindow(GetParent(hwnd));
    return 5;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WindowLifecycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "LifecycleTestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("LifecycleTestClass", nullptr); }

  // Also called directly between the cases of the creation failure test, so it must restore every
  // switch those cases change.
  void SetUp() override {
    events.clear();
    names.clear();
    failAt = 0;
    failResult = 0;
    destroySelfAt = 0;
    destroyParentOf.clear();
  }
  HWND make(const char* name, HWND parent = nullptr) {
    DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    // Has to be set before the call, because the first messages arrive while CreateWindowEx is
    // still running and the caller has no handle yet.
    creating = name;
    return CreateWindowEx(0, "LifecycleTestClass", name, style, 10, 20, 300, 200, parent, nullptr,
                          nullptr, nullptr);
  }
};

TEST_F(WindowLifecycle, CreationSendsMessagesInClassicOrder) {
  HWND top = make("P");
  ASSERT_NE(top, nullptr);
  HWND child = make("A", top);
  ASSERT_NE(child, nullptr);
  // The top-level window gets six messages, the child five: WM_GETMINMAXINFO is not sent for the
  // plain child style.
  EXPECT_EQ(events, (std::vector<std::string>{"P:GETMINMAXINFO", "P:NCCREATE", "P:NCCALCSIZE",
                                              "P:CREATE", "P:SIZE", "P:MOVE", "A:NCCREATE",
                                              "A:NCCALCSIZE", "A:CREATE", "A:SIZE", "A:MOVE"}));
  DestroyWindow(top);
}

TEST_F(WindowLifecycle, DestroyingParentDestroysChildrenInClassicOrder) {
  HWND top = make("P");
  HWND a = make("A", top);
  make("A1", a);
  make("B", top);
  events.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes from parent to children, WM_NCDESTROY from children to parent. For P with
  // children A (holding A1) and B that gives P, A, A1, B on the way down and A1, A, B, P on the
  // way up.
  EXPECT_EQ(events, (std::vector<std::string>{"P:DESTROY", "A:DESTROY", "A1:DESTROY", "B:DESTROY",
                                              "A1:NCDESTROY", "A:NCDESTROY", "B:NCDESTROY",
                                              "P:NCDESTROY"}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(WindowLifecycle, DestroyingChildLeavesParent) {
  HWND top = make("P");
  HWND a = make("A", top);
  HWND b = make("B", top);
  events.clear();
  DestroyWindow(a);
  EXPECT_EQ(events, (std::vector<std::string>{"A:DESTROY", "A:NCDESTROY"}));
  EXPECT_TRUE(IsWindow(top));
  // With A unlinked, its next sibling becomes the first child.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  DestroyWindow(top);
}

// One way for creation to go wrong: the values for the three switches, zero meaning off, and the
// exact log that must follow.
struct FailureCase {
  const char* label;
  UINT failAt;
  LRESULT failResult;
  UINT destroySelfAt;
  std::vector<std::string> expected;
};

TEST_F(WindowLifecycle, CreationFailurePaths) {
  // A refusal at WM_NCCREATE skips WM_DESTROY, while a failure at WM_CREATE sends both destruction
  // messages. In the last case the procedure returns 0, which would normally let creation go on,
  // so the null result must come from the window being gone.
  const std::vector<FailureCase> cases = {
      {"NCCREATE returns FALSE",
       WM_NCCREATE,
       FALSE,
       0,
       {"P:GETMINMAXINFO", "P:NCCREATE", "P:NCDESTROY"}},
      {"CREATE returns -1",
       WM_CREATE,
       -1,
       0,
       {"P:GETMINMAXINFO", "P:NCCREATE", "P:NCCALCSIZE", "P:CREATE", "P:DESTROY", "P:NCDESTROY"}},
      {"window destroys itself in CREATE",
       0,
       0,
       WM_CREATE,
       {"P:GETMINMAXINFO", "P:NCCREATE", "P:NCCALCSIZE", "P:CREATE", "P:DESTROY", "P:NCDESTROY"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    failAt = c.failAt;
    failResult = c.failResult;
    destroySelfAt = c.destroySelfAt;
    EXPECT_EQ(make("P"), nullptr);
    EXPECT_EQ(events, c.expected);
  }
}

TEST_F(WindowLifecycle, CreationRefusesBadArguments) {
  // Clears any older error, so the code read below belongs to the failed creation.
  SetLastError(0);
  EXPECT_EQ(
      CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  // A child style without a parent is refused.
  EXPECT_EQ(CreateWindowEx(0, "LifecycleTestClass", "orphan", WS_CHILD, 0, 0, 1, 1, nullptr,
                           nullptr, nullptr, nullptr),
            nullptr);
  HWND top = make("P");
  DestroyWindow(top);
  EXPECT_EQ(make("child of dead", top), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // The last entry still belongs to P, so the refused child received no message.
  EXPECT_TRUE(events.empty() || events.back() == "P:NCDESTROY");
}

TEST_F(WindowLifecycle, WindowMayDestroyItselfInsideAMessage) {
  HWND top = make("P");
  destroySelfAt = WM_USER;
  EXPECT_EQ(SendMessage(top, WM_USER, 0, 0), 0);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_EQ(events.back(), "P:NCDESTROY");
}

TEST_F(WindowLifecycle, ChildMayDestroyItsParentInsideAMessage) {
  HWND top = make("P");
  HWND child = make("A", top);
  destroyParentOf = "A";
  // The sender gets the procedure's result although both windows were destroyed during the call.
  EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 5);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowLifecycle, CloseDestroysThroughDefWindowProc) {
  HWND top = make("P");
  // The recording procedure has no case for WM_CLOSE, so it falls through to the default handling,
  // which destroys the window.
  SendMessage(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowLifecycle, HandlesAreNeverReused) {
  HWND first = make("P");
  DestroyWindow(first);
  for (int i = 0; i < 20; ++i) {
    HWND next = make("Q");
    EXPECT_NE(next, first);
    DestroyWindow(next);
  }
}

TEST_F(WindowLifecycle, OwnedWindowsGoWithTheirOwner) {
  HWND owner = make("P");
  // Created without the helper, so its messages are logged under the last name set, "P"; this test
  // does not look at the log.
  HWND owned = CreateWindowEx(0, "LifecycleTestClass", "O", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  // For a popup GetParent reports the owner, even though the window is not a child.
  EXPECT_EQ(GetParent(owned), owner);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowLifecycle, ClassWithWindowsCannotBeUnregistered) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ShortLivedClass";
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // The class is found although the case differs from the registered name.
  HWND w =
      CreateWindowEx(0, "shortlivedclass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Refused while a window of the class exists; the same call succeeds once that window is
  // destroyed.
  EXPECT_FALSE(UnregisterClass("ShortLivedClass", nullptr));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass("ShortLivedClass", nullptr));
  WNDCLASS info{};
  EXPECT_FALSE(GetClassInfo(nullptr, "ShortLivedClass", &info));
}

}  // namespace
