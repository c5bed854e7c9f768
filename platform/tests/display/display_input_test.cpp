// Input through the toolkit: key messages with virtual-key codes,
// TranslateMessage making CP932 WM_CHARs, input-method text, key state,
// mouse messages with capture and double-clicks; and the one message loop:
// posts, timers and waits on objects served while the toolkit waits.
#include <QtCore/qnamespace.h>

#include <atomic>
#include <thread>

#include "display_test_support.h"

namespace {

using qor::test::makeWindow;
using qor::test::Recorder;
using Log = std::vector<std::string>;

// Reads the queue the way a program's loop does, logging character codes.
Log readQueue(bool translate = true) {
  Log out;
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (translate) TranslateMessage(&msg);
    if (msg.message == WM_PAINT) {
      DispatchMessage(&msg);
      continue;
    }
    const char* name = qor::test::displayMessageName(msg.message);
    std::string line = name ? name : std::to_string(msg.message);
    char code[32];
    std::snprintf(code, sizeof code, " %02X", static_cast<unsigned>(msg.wParam));
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      std::snprintf(code, sizeof code, " %d,%d", static_cast<SHORT>(LOWORD(msg.lParam)),
                    static_cast<SHORT>(HIWORD(msg.lParam)));
    }
    out.push_back(Recorder::instance().names[msg.hwnd] + ":" + line + code);
  }
  return out;
}

class DisplayInput : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
    child = makeWindow("child", WS_CHILD | WS_VISIBLE, 50, 20, 40, 30, top, 7);
    ShowWindow(top, SW_SHOW);
    SetFocus(child);
    readQueue();
  }
  void TearDown() override {
    ReleaseCapture();
    if (IsWindow(top)) DestroyWindow(top);
    Recorder::instance().reset();
  }
  HWND top = nullptr;
  HWND child = nullptr;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(DisplayInput, KeysBecomeVirtualKeysAndTranslatedCharacters) {
  struct Case {
    int key;
    unsigned modifiers;
    std::string text;
    Log expected;
  } cases[] = {
      {Qt::Key_A, 0, "a", {"child:KEYDOWN 41", "child:CHAR 61", "child:KEYUP 41"}},
      {Qt::Key_A, Qt::ShiftModifier, "A", {"child:KEYDOWN 41", "child:CHAR 41", "child:KEYUP 41"}},
      {Qt::Key_C,
       Qt::ControlModifier,
       "\x03",
       {"child:KEYDOWN 43", "child:CHAR 03", "child:KEYUP 43"}},
      {Qt::Key_Return, 0, "\r", {"child:KEYDOWN 0D", "child:CHAR 0D", "child:KEYUP 0D"}},
      {Qt::Key_F1, 0, "", {"child:KEYDOWN 70", "child:KEYUP 70"}},
      {Qt::Key_Left, 0, "", {"child:KEYDOWN 25", "child:KEYUP 25"}},
      {Qt::Key_X,
       Qt::AltModifier,
       "x",
       {"child:SYSKEYDOWN 58", "child:SYSCHAR 78", "child:SYSKEYUP 58"}},
      // A key that types a double-byte character: lead byte, then trail byte.
      {Qt::Key_unknown, 0, "\xE3\x81\x82", {"child:CHAR 82", "child:CHAR A0"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SimulateKey(top, c.key, c.modifiers, c.text, true));
    ASSERT_TRUE(SimulateKey(top, c.key, c.modifiers, "", false));
    EXPECT_EQ(readQueue(), c.expected) << c.key;
  }
}

TEST_F(DisplayInput, CharactersComeRightAfterTheirKeyEvenWithMoreKeysQueued) {
  SimulateKey(top, Qt::Key_1, 0, "1", true);
  SimulateKey(top, Qt::Key_1, 0, "", false);
  SimulateKey(top, Qt::Key_2, 0, "2", true);
  EXPECT_EQ(readQueue(), (Log{"child:KEYDOWN 31", "child:CHAR 31", "child:KEYUP 31",
                              "child:KEYDOWN 32", "child:CHAR 32"}));
  // Untranslated key messages make no characters.
  SimulateKey(top, Qt::Key_3, 0, "3", true);
  EXPECT_EQ(readQueue(false), (Log{"child:KEYDOWN 33"}));
}

// A key's command posted while the key is handled (an accelerator opening
// a menu) comes before the keys and clicks the person typed ahead: those
// are already queued when the program is slower than the typist.
TEST_F(DisplayInput, MessagesPostedWhileAKeyIsHandledComeBeforeInputTypedAhead) {
  SimulateKey(top, Qt::Key_D, Qt::AltModifier, "d", true);
  SimulateKey(top, Qt::Key_D, Qt::AltModifier, "", false);
  SimulateKey(top, Qt::Key_D, 0, "d", true);
  SimulateMouse(top, 1, 1, 60, 30, 1000, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
  PostMessage(top, WM_APP + 5, 0, 0);
  EXPECT_EQ(readQueue(false), (Log{"top:" + std::to_string(WM_APP + 5) + " 00", "child:SYSKEYUP 44",
                                   "child:KEYDOWN 44", "child:LBUTTONDOWN 10,10"}));
  // Characters a key makes still come right after it.
  SimulateKey(top, Qt::Key_E, 0, "e", true);
  PostMessage(top, WM_APP + 6, 0, 0);
  EXPECT_EQ(readQueue(), (Log{"top:" + std::to_string(WM_APP + 6) + " 00", "child:KEYDOWN 45",
                              "child:CHAR 65"}));
}

// A key message that an accelerator took (never translated) leaves its
// text behind; the same key typed next makes its own character.
TEST_F(DisplayInput, TheSameKeyAgainMakesItsOwnCharacterAfterAnUntranslatedOne) {
  SimulateKey(top, Qt::Key_A, Qt::ControlModifier, "\x01", true);
  SimulateKey(top, Qt::Key_A, Qt::ControlModifier, "", false);
  EXPECT_EQ(readQueue(false), (Log{"child:KEYDOWN 41", "child:KEYUP 41"}));
  SimulateKey(top, Qt::Key_A, 0, "a", true);
  EXPECT_EQ(readQueue(), (Log{"child:KEYDOWN 41", "child:CHAR 61"}));
}

TEST_F(DisplayInput, ComposedTextArrivesAsCp932Pairs) {
  ASSERT_TRUE(SimulateComposedText(top, "日本a"));
  EXPECT_EQ(readQueue(), (Log{"child:CHAR 93", "child:CHAR FA", "child:CHAR 96", "child:CHAR 7B",
                              "child:CHAR 61"}));
}

TEST_F(DisplayInput, KeyStateFollowsTheKeysReadAndToggles) {
  SimulateKey(top, Qt::Key_Shift, 0, "", true);
  readQueue();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  SimulateKey(top, Qt::Key_Shift, Qt::ShiftModifier, "", false);
  readQueue();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  SHORT before = GetKeyState(VK_CAPITAL) & 1;
  SimulateKey(top, Qt::Key_CapsLock, 0, "", true);
  SimulateKey(top, Qt::Key_CapsLock, 0, "", false);
  readQueue();
  EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(999), 0);
}

// Keys typed faster than the program reads them (Shift held over Home,
// then released): each key message is read with the key state as it was
// when that key was pressed, as a control asks GetKeyState while handling
// it; GetAsyncKeyState tells the state now.
TEST_F(DisplayInput, KeyStateIsThatOfTheMessageReadWhileKeysQueueUp) {
  SimulateKey(top, Qt::Key_End, 0, "", true);
  SimulateKey(top, Qt::Key_End, 0, "", false);
  SimulateKey(top, Qt::Key_Shift, Qt::ShiftModifier, "", true);
  SimulateKey(top, Qt::Key_Home, Qt::ShiftModifier, "", true);
  SimulateKey(top, Qt::Key_Home, Qt::ShiftModifier, "", false);
  SimulateKey(top, Qt::Key_Shift, 0, "", false);
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0) << "Shift is up now";
  Log seen;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) continue;
    seen.push_back(std::string(msg.message == WM_KEYDOWN ? "down " : "up ") +
                   std::to_string(msg.wParam) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : "") +
                   (GetKeyState(static_cast<int>(msg.wParam)) < 0 ? " held" : ""));
  }
  EXPECT_EQ(seen, (Log{"down 35 held", "up 35", "down 16 shift held", "down 36 shift held",
                       "up 36 shift", "up 16"}));
}

TEST_F(DisplayInput, MouseGoesToTheWindowUnderItInItsCoordinates) {
  SimulateMouse(top, 1, 1, 60, 25, 1000);
  SimulateMouse(top, 2, 1, 60, 25, 1010);
  SimulateMouse(top, 0, 0, 5, 6, 1020);
  SimulateMouse(top, 1, 2, 5, 6, 1030);
  SimulateMouse(top, 2, 2, 5, 6, 1040);
  EXPECT_EQ(readQueue(), (Log{"child:LBUTTONDOWN 10,5", "child:LBUTTONUP 10,5", "top:MOUSEMOVE 5,6",
                              "top:RBUTTONDOWN 5,6", "top:RBUTTONUP 5,6"}));
}

TEST_F(DisplayInput, APressWhereTheWindowAnswersCaptionDragsTheWindow) {
  HWND popup = makeWindow("popup", WS_POPUP | WS_VISIBLE, 100, 100, 80, 40);
  Recorder::instance().handler = [popup](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (hwnd != popup || message != WM_NCHITTEST) return false;
    *result = HTCAPTION;
    return true;
  };
  readQueue();
  SimulateMouse(popup, 1, 1, 10, 10, 1000);
  SimulateMouse(popup, 0, 0, 40, 30, 1010);  // 30 right and 20 down on the screen
  SimulateMouse(popup, 0, 0, 15, 5, 1020);   // (the window has followed) 5 more right, 5 up
  SimulateMouse(popup, 2, 1, 10, 10, 1030);  // where the mouse now is over the moved window
  RECT r{};
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 135);
  EXPECT_EQ(r.top, 115);
  EXPECT_EQ(r.right - r.left, 80);
  const Log messages = readQueue();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("popup:", 0), 0u) << messages[0];
  EXPECT_EQ(messages[0].find("BUTTONDOWN 10,10"), std::string::npos) << messages[0];
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
  // A window answering its client area gets the press and stays.
  SimulateMouse(top, 1, 1, 5, 6, 2000);
  SimulateMouse(top, 0, 0, 35, 26, 2010);
  SimulateMouse(top, 2, 1, 35, 26, 2020);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(readQueue(),
            (Log{"top:LBUTTONDOWN 5,6", "top:MOUSEMOVE 35,26", "top:LBUTTONUP 35,26"}));
  DestroyWindow(popup);
}

TEST_F(DisplayInput, DoubleClicksNeedTheClassStyleTimeAndPlace) {
  SimulateMouse(top, 1, 1, 60, 25, 1000);
  SimulateMouse(top, 2, 1, 60, 25, 1050);
  SimulateMouse(top, 1, 1, 61, 26, 1200);  // quick and near: a double-click
  SimulateMouse(top, 2, 1, 61, 26, 1250);
  SimulateMouse(top, 1, 1, 61, 26, 1300);  // a third press starts over
  SimulateMouse(top, 2, 1, 61, 26, 1350);
  SimulateMouse(top, 1, 1, 61, 26, 2000);  // too late
  SimulateMouse(top, 2, 1, 61, 26, 2050);
  EXPECT_EQ(readQueue(),
            (Log{"child:LBUTTONDOWN 10,5", "child:LBUTTONUP 10,5", "child:LBUTTONDBLCLK 11,6",
                 "child:LBUTTONUP 11,6", "child:LBUTTONDOWN 11,6", "child:LBUTTONUP 11,6",
                 "child:LBUTTONDOWN 11,6", "child:LBUTTONUP 11,6"}));
}

TEST_F(DisplayInput, CaptureTakesTheMouseWherever) {
  EXPECT_EQ(SetCapture(child), nullptr);
  EXPECT_EQ(GetCapture(), child);
  SimulateMouse(top, 0, 0, 10, 90, 1000);
  SimulateMouse(top, 2, 1, 10, 90, 1010);
  EXPECT_EQ(readQueue(), (Log{"child:MOUSEMOVE -40,70", "child:LBUTTONUP -40,70"}));
  HWND lost = reinterpret_cast<HWND>(1);
  Recorder::instance().handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg == WM_CAPTURECHANGED && hwnd == child) lost = reinterpret_cast<HWND>(lParam);
    return false;
  };
  SetCapture(top);
  EXPECT_EQ(lost, top);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DisplayInput, DisabledChildrenLeaveTheMouseToTheirParent) {
  EnableWindow(child, FALSE);
  SimulateMouse(top, 1, 1, 60, 25, 1000);
  EXPECT_EQ(readQueue(), (Log{"top:LBUTTONDOWN 60,25"}));
  SimulateMouse(top, 2, 1, 60, 25, 1000);
  readQueue();
}

// The toolkit runs inside waits for messages, and posts, sends, timers and
// objects end those waits.
TEST_F(DisplayInput, WaitsForMessagesServeTheToolkitAndWakeForPosts) {
  std::thread poster([this] {
    Sleep(50);
    PostMessage(top, WM_USER + 1, 0, 0);
  });
  MSG msg;
  for (;;) {
    ASSERT_GT(GetMessage(&msg, nullptr, 0, 0), 0);
    if (msg.message == WM_USER + 1) break;
    DispatchMessage(&msg);
  }
  poster.join();
  // Input delivered by the toolkit while the thread waits is read.
  SetTimer(top, 9, 20, nullptr);
  bool ticked = false;
  while (!ticked && GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.wParam == 9) ticked = true;
    DispatchMessage(&msg);
  }
  KillTimer(top, 9);
  EXPECT_TRUE(ticked);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread setter([event] {
    Sleep(30);
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 60000, 0), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

}  // namespace
