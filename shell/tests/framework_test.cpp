// The window framework over the platform's window tree and queue: binding,
// routing to the virtual operations, creation failures, subclassing, the
// dialog buttons and the message pump.
#include <string>
#include <vector>

#include "shell/framework.h"
#include "shell_test_support.h"

namespace {

// Real windows are created, sent messages and destroyed, and the test doubles append a string to
// this shared list whenever one of their operations is reached. Tests read the list by position or
// from its end, so the fixture empties it before each test, and some tests empty it again to drop
// what creation recorded. The window objects mostly live on the stack, so a test destroys the
// window handle while its object is still in scope. Result fields on the doubles choose whether
// creation succeeds and what a message answers.
std::vector<std::string> events;

class Recorder : public VQLWindow {
 public:
  // Pass true only for an object made with new, because onNcDestroy then deletes it; a stack
  // object must keep the default.
  explicit Recorder(bool heap = false) : heap_(heap) {}
  ~Recorder() override { events.push_back("deleted"); }
  int onCreate(WPARAM, LPCREATESTRUCT) override {
    events.push_back("onCreate");
    // Any nonzero value refuses the creation at this first stage; createdResult does the same one
    // stage later, with -1.
    return failCreate;
  }
  int onCreated() override {
    events.push_back("onCreated");
    return createdResult;
  }
  void onGetMinMaxInfo(LPMINMAXINFO) override {
    // The platform asks for size limits before WM_NCCREATE, so a set handle here shows that the
    // object was bound by the very first message.
    events.push_back(handles.window != nullptr ? "minmax(bound)" : "minmax");
  }
  int onWindowPosChanged() override { return positionResult; }
  LRESULT onCommand(WPARAM, WPARAM id, UINT code, HWND) override {
    events.push_back("command " + std::to_string(LOWORD(id)) + "/" + std::to_string(code));
    // The 5 has no meaning of its own; it lets a test see that SendMessage hands back what the
    // operation returned.
    return 5;
  }
  void onDestroyed() override { events.push_back("onDestroyed"); }
  void onNcDestroy() override {
    // The base goes first because nothing may touch the object after the delete, and heap_ is
    // still read in between.
    VQLWindow::onNcDestroy();
    if (heap_) delete this;
  }
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Only WM_USER is logged here. Every message still goes on to the base, which routes it to the
    // operations above; without that call, onCommand and the others would not be reached.
    if (message == WM_USER) events.push_back("user");
    return VQLWindow::onMessage(message, wParam, lParam);
  }

  int failCreate = 0;
  int createdResult = 0;
  int positionResult = 1;

 private:
  bool heap_;
};

class ShellFramework : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the registration once per process, since a second registration of the same
    // class name would fail; later tests reuse the stored result.
    static bool registered = registerDefaultClass() == 1;
    ASSERT_TRUE(registered);
    events.clear();
  }
  // Passing no flag and no class name selects the default class that SetUp registered. The result
  // is null when creation fails, and the caller keeps ownership of the object.
  HWND createPopup(VQLWindow& window, DWORD style = WS_POPUP) {
    VQLWindow* made = window.create(nullptr, nullptr, nullptr, nullptr, "t", style, 0, nullptr, 0);
    return made != nullptr ? made->window() : nullptr;
  }
};

TEST_F(ShellFramework, MinMaxBeforeNcCreateReachesTheObject) {
  Recorder window;
  HWND hwnd = createPopup(window);
  ASSERT_NE(hwnd, nullptr);
  // The count is asserted first so that the three indexed reads below stay inside the list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "minmax(bound)");
  EXPECT_EQ(events[1], "onCreate");
  EXPECT_EQ(events[2], "onCreated");
  EXPECT_EQ(windowObject(hwnd), &window);
  // The object waiting to be bound must be cleared once creation ends.
  EXPECT_EQ(pendingWindow, nullptr);
  DestroyWindow(hwnd);
}

TEST_F(ShellFramework, FailedCreationReturnsNoneAndHeapObjectIsGone) {
  struct Case {
    int failCreate;
    // The first case is refused in onCreate; the second passes onCreate with 0 and is refused in
    // onCreated with -1.
    int createdResult;
  } cases[] = {{1, 0}, {0, -1}};
  for (const Case& c : cases) {
    events.clear();
    // The object deletes itself during the failed create, so the pointer dangles once create
    // returns and only the event list may be read.
    auto* window = new Recorder(true);
    window->failCreate = c.failCreate;
    window->createdResult = c.createdResult;
    EXPECT_EQ(window->create(nullptr, nullptr, nullptr, nullptr, "t", WS_POPUP, 0, nullptr, 0),
              nullptr);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "deleted");  // and create touched nothing afterwards (ASan)
  }
}

TEST_F(ShellFramework, CommandsAndOtherMessagesReachTheirOperations) {
  Recorder window;
  HWND hwnd = createPopup(window);
  // MAKEWPARAM puts the id 1304 in the low word and the code 2 in the high word, which the
  // recorder writes as "1304/2".
  EXPECT_EQ(SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(1304, 2), 0), 5);
  SendMessage(hwnd, WM_USER, 0, 0);
  // Reading the last two entries also shows that nothing else was recorded between the command and
  // the user message.
  EXPECT_EQ(events[events.size() - 2], "command 1304/2");
  EXPECT_EQ(events.back(), "user");
  // The message carries no WINDOWPOS, and the operation's 0 must come back as the answer.
  window.positionResult = 0;
  EXPECT_EQ(SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, 0), 0);
  DestroyWindow(hwnd);
  // The recorder is on the stack and not yet destructed, so "deleted" cannot follow here.
  EXPECT_EQ(events.back(), "onDestroyed");
}

TEST_F(ShellFramework, MinimisedWindowAlwaysErases) {
  Recorder window;
  HWND hwnd = createPopup(window, WS_POPUP | WS_VISIBLE);
  ShowWindow(hwnd, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(hwnd));
  // The request carries no device context, yet the minimised window must still answer 1.
  EXPECT_EQ(SendMessage(hwnd, WM_ERASEBKGND, 0, 0), 1);
  DestroyWindow(hwnd);
}

TEST_F(ShellFramework, DragIconIsTheWindowsIcon) {
  Recorder window;
  // A made-up handle is enough, as the test only compares the value that comes back. It is set
  // before the window is created.
  window.handles.icon = reinterpret_cast<HICON>(0x1234);
  HWND hwnd = createPopup(window);
  EXPECT_EQ(SendMessage(hwnd, WM_QUERYDRAGICON, 0, 0), 0x1234);
  DestroyWindow(hwnd);
}

TEST_F(ShellFramework, ClassIsRegisteredOnceByItsFlag) {
  // The flag must outlive both windows: the first create turns it from 0 to 1, and the second
  // finds 1 and uses the class without registering it again.
  static int registeredFlag = 0;
  Recorder first;
  Recorder second;
  ASSERT_NE(first.create(&registeredFlag, "ShellFrameworkClass", nullptr, nullptr, "a", WS_POPUP, 0,
                         nullptr, 0),
            nullptr);
  EXPECT_EQ(registeredFlag, 1);
  ASSERT_NE(second.create(&registeredFlag, "ShellFrameworkClass", nullptr, nullptr, "b", WS_POPUP,
                          0, nullptr, 0),
            nullptr);
  char name[64];
  // The name is read from the second window, to show that skipping the registration still gives
  // the named class rather than the default one.
  GetClassName(second.window(), name, sizeof name);
  EXPECT_STREQ(name, "ShellFrameworkClass");
  DestroyWindow(first.window());
  DestroyWindow(second.window());
}

// Overrides endDialog to collect the results, so onCommand can be called directly without any
// window behind the object.
class Dialog : public VQLDialog {
 public:
  int endDialog(int result) override {
    results.push_back(result);
    return 1;
  }
  std::vector<int> results;
};

TEST_F(ShellFramework, StandardButtonsEndADialog) {
  Dialog dialog;
  for (int id : {IDOK, IDYES, IDCANCEL, IDNO, 8213}) dialog.onCommand(id, id, 0, nullptr);
  // OK and Yes end with 1, Cancel and No with 0. The fifth id, 8213, is no standard button and
  // adds nothing, hence four results from five calls.
  EXPECT_EQ(dialog.results, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(dialog.defaultProc(WM_USER, 0, 0), 0);
}

// Acts as the procedure a control class had before subclassing. Its answer 42 proves that a
// message got through to it, and its WM_NCDESTROY entry lets the test compare the order with the
// object's own onNcDestroy.
LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) return 42;
  if (msg == WM_NCDESTROY) events.push_back("plain ncdestroy");
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Control : public VQLControl {
 public:
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Answered here without the base, so the 7 shows that the object sees messages before the
    // class's procedure does.
    if (message == WM_USER + 2) return 7;
    return VQLControl::onMessage(message, wParam, lParam);
  }
  void onNcDestroy() override {
    // The handle must still be valid at this point, since the procedure is read back from the
    // window itself.
    events.push_back(GetWindowLongPtr(handles.window, GWL_WNDPROC) ==
                             reinterpret_cast<LONG_PTR>(&plainProc)
                         ? "restored"
                         : "not restored");
  }
};

TEST_F(ShellFramework, SubclassedControlGivesItsProcedureBack) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "ShellPlainControl";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  Recorder parent;
  HWND parentWindow = createPopup(parent);
  Control control;
  ASSERT_NE(control.create("ShellPlainControl", WS_CHILD, parentWindow, nullptr, 9, 0), nullptr);
  EXPECT_EQ(pendingWindow, nullptr);
  HWND hwnd = control.window();
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 0, 0), 42);  // the control's own procedure
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, 0, 0), 7);   // the object's override
  EXPECT_EQ(GetDlgCtrlID(hwnd), 9);
  // Drops what creating the parent recorded, so the exact comparison below covers the control's
  // end alone.
  events.clear();
  DestroyWindow(hwnd);
  // The order matters: the class's procedure must receive WM_NCDESTROY first, and by the time
  // onNcDestroy runs it must be installed on the window again.
  EXPECT_EQ(events, (std::vector<std::string>{"plain ncdestroy", "restored"}));
  DestroyWindow(parentWindow);
}

TEST_F(ShellFramework, PumpHandlesOneMessageAndKeepsAQuit) {
  Recorder window;
  HWND hwnd = createPopup(window);
  // With nothing posted the pump returns 0 at once instead of waiting.
  EXPECT_EQ(VQLWindow::pumpMessage(), 0);
  PostMessage(hwnd, WM_USER, 0, 0);
  PostMessage(hwnd, WM_USER, 0, 0);
  events.clear();
  // Two messages are queued but one call must handle just one, so a single "user" is expected; the
  // next call takes the second.
  VQLWindow::pumpMessage();
  EXPECT_EQ(events, std::vector<std::string>{"user"});
  VQLWindow::pumpMessage();
  PostQuitMessage(3);
  // The pump reports 0 for a quit as it does for an empty queue and leaves the quit for the main
  // loop, which would otherwise never learn of it.
  EXPECT_EQ(VQLWindow::pumpMessage(), 0);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);  // the quit is still there
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(hwnd);
}

TEST_F(ShellFramework, AcceleratorsOnlyForFrameworkWindows) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ShellForeignClass";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND foreign = CreateWindowEx(0, "ShellForeignClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
  // A nonzero user value is not proof of a framework object: following 0x5555 as a pointer would
  // crash, so both lookups must reject this window.
  SetWindowLongPtr(foreign, GWL_USERDATA, 0x5555);  // not an object
  MSG msg{};
  msg.hwnd = foreign;
  msg.message = WM_KEYDOWN;
  EXPECT_EQ(translateWindowAccelerator(&msg), 0);
  EXPECT_EQ(windowObject(foreign), nullptr);
  DestroyWindow(foreign);
}

}  // namespace

namespace {

class Painter : public VQLWindow {
 public:
  void onPaint(HDC dc) override {
    painted.push_back(dc != nullptr);
    // The update rectangle is copied during the call, while it describes the paint in progress.
    rect = paintRect;
  }
  std::vector<bool> painted;
  RECT rect{};
};

TEST_F(ShellFramework, PaintCallsOnPaintWithTheUpdateRectangle) {
  Painter window;
  window.x = 0;
  window.y = 0;
  window.width = 100;
  window.height = 80;
  ASSERT_NE(
      window.create(nullptr, nullptr, nullptr, nullptr, "p", WS_POPUP | WS_VISIBLE, 0, nullptr, 0),
      nullptr);
  HWND hwnd = window.window();
  // Flushes the paint owed from creation, so that only the one for the small rectangle is counted.
  UpdateWindow(hwnd);
  window.painted.clear();
  RECT part = {10, 10, 20, 30};
  InvalidateRect(hwnd, &part, FALSE);
  UpdateWindow(hwnd);
  ASSERT_EQ(window.painted.size(), 1u);
  EXPECT_TRUE(window.painted[0]);
  // The bounds are inequalities because the reported area must contain the invalid part but may be
  // larger.
  EXPECT_LE(window.rect.left, 10);
  EXPECT_GE(window.rect.bottom, 30);
  // Nothing invalid: a paint request calls no onPaint but still ends.
  window.painted.clear();
  SendMessage(hwnd, WM_PAINT, 0, 0);
  EXPECT_TRUE(window.painted.empty());
  DestroyWindow(hwnd);
}

TEST_F(ShellFramework, ControlCoversItsParentsClientArea) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ShellSizedControl";
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  Recorder parent;
  parent.x = 0;
  parent.y = 0;
  parent.width = 200;
  parent.height = 100;
  HWND parentWindow = createPopup(parent);
  ASSERT_NE(parentWindow, nullptr);
  VQLControl control;
  // With no rectangle given, the control takes the parent's client area. Client rectangles start
  // at 0,0, so comparing right and bottom compares the whole size.
  ASSERT_NE(control.create("ShellSizedControl", WS_CHILD, parentWindow, nullptr, 3, 0), nullptr);
  RECT parentClient{};
  GetClientRect(parentWindow, &parentClient);
  RECT client{};
  GetClientRect(control.window(), &client);
  EXPECT_EQ(client.right, parentClient.right);
  EXPECT_EQ(client.bottom, parentClient.bottom);
  DestroyWindow(parentWindow);
}

}  // namespace

namespace {

// A dialog-like window with items made of the predefined controls.
class ItemDialog : public VQLDialog {
 public:
  // VQLDialog's own default just answers 0 to a message; a dialog made through create needs the
  // platform's default handling instead.
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    return DefWindowProc(handles.window, message, wParam, lParam);
  }
};

TEST_F(ShellFramework, DialogItemOperations) {
  ItemDialog dialog;
  ASSERT_NE(dialog.create(nullptr, nullptr, nullptr, nullptr, "d", WS_POPUP, 0, nullptr, 0),
            nullptr);
  HWND parent = dialog.window();
  auto item = [&](const char* cls, DWORD style, int id) {
    // For a child window the menu argument carries the control id, which the dialog's item
    // operations look up.
    return CreateWindowEx(0, cls, "", WS_CHILD | style, 0, 0, 50, 20, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  ASSERT_NE(item("STATIC", 0, 8213), nullptr);
  for (int id = 8193; id <= 8195; ++id) ASSERT_NE(item("BUTTON", BS_RADIOBUTTON, id), nullptr);
  ASSERT_NE(item("BUTTON", BS_CHECKBOX, 8283), nullptr);

  // Cast to UINT, -42 becomes 4294967254; the signed flag is what makes the text read "-42".
  EXPECT_TRUE(dialog.setItemInt(8213, static_cast<UINT>(-42), TRUE));
  char text[16];
  dialog.getItemText(8213, text, sizeof text);
  EXPECT_STREQ(text, "-42");
  BOOL translated = FALSE;
  EXPECT_EQ(static_cast<int>(dialog.getItemInt(8213, &translated, TRUE)), -42);
  EXPECT_TRUE(translated);
  // Leading blanks are skipped, but trailing text, a minus sign in an unsigned read, an empty text
  // or a value out of range fails. 4294967295 is the largest unsigned value, and 2147483648 is one
  // above the largest signed one. A failure gives 0, so only the translated flag tells it from a
  // real zero.
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {{" 17", FALSE, TRUE, 17},
               {"17x", FALSE, FALSE, 0},
               {"-1", FALSE, FALSE, 0},
               {"4294967295", FALSE, TRUE, 4294967295u},
               {"4294967296", FALSE, FALSE, 0},
               {"2147483648", TRUE, FALSE, 0},
               {"", TRUE, FALSE, 0}};
  for (const Case& c : cases) {
    dialog.setItemText(8213, c.text);
    EXPECT_EQ(dialog.getItemInt(8213, &translated, c.isSigned), c.value)
        << "text '" << c.text << "'";
    EXPECT_EQ(translated, c.ok) << "text '" << c.text << "'";
  }

  dialog.checkRadioButton(8193, 8195, 8194);
  EXPECT_EQ(dialog.isButtonChecked(8193), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(dialog.isButtonChecked(8194), static_cast<UINT>(BST_CHECKED));
  dialog.checkButton(8283, BST_CHECKED);
  EXPECT_EQ(dialog.isButtonChecked(8283), static_cast<UINT>(BST_CHECKED));
  // An id with no item behind it answers 0 or false.
  EXPECT_EQ(dialog.isButtonChecked(9999), 0u);
  EXPECT_FALSE(dialog.setItemText(9999, "x"));
  DestroyWindow(parent);
}

}  // namespace
