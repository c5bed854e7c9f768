// Window values, subclassing, text, relations and search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win.h"

namespace {

// Checks the data a window carries and the ways to find it: long and word values, procedure
// replacement, text, search, enumeration, parentage and class queries. Each test starts with a
// hidden top-level window and one child with the visible style and control id 77, both of a class
// with extra bytes. The size of 20 is chosen for its edges: pointer-sized slots fit at 0 and 8,
// only a 32-bit slot at 16, and the last word starts at 18. The subclass test replaces the child's
// procedure and logs what passes through.
constexpr int kExtraBytes = 20;

// Answers 1 to WM_USER, which tells this procedure apart from the default one.
LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 1;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Set by the subclass test from the value that SetWindowLongPtr returns; the subclass procedure
// passes messages on to it.
WNDPROC previousProc = nullptr;
std::vector<UINT> subclassSaw;

LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  subclassSaw.push_back(msg);
  if (msg == WM_USER + 1) return 42;
  // Puts the old procedure back during the last message, before passing that message on. The log
  // entry is made first, so WM_NCDESTROY still shows up in it.
  if (msg == WM_NCDESTROY)
    SetWindowLongPtr(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
  return CallWindowProc(previousProc, hwnd, msg, wParam, lParam);
}

class WindowValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = plainProc;
    wc.cbWndExtra = kExtraBytes;
    wc.lpszClassName = "ValuesTestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  static void TearDownTestSuite() { UnregisterClass("ValuesTestClass", nullptr); }

  // The menu argument of a child window is its control id, here 77. The top window is left without
  // the visible style, which the visibility test depends on.
  void SetUp() override {
    top = CreateWindowEx(0, "ValuesTestClass", "Top Title", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    child = CreateWindowEx(0, "ValuesTestClass", "kid", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top,
                           reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
  }
  // Destroying the top window takes the child with it. Tests that already destroyed either one
  // rely on a dead handle merely making the call fail.
  void TearDown() override { DestroyWindow(top); }
  HWND top = nullptr;
  HWND child = nullptr;
};

TEST_F(WindowValues, LongValuesRoundTrip) {
  struct Case {
    int index;
    LONG_PTR value;
  };
  const Case cases[] = {
      {GWL_USERDATA, static_cast<LONG_PTR>(0x123456789ABCLL)},
      {GWL_ID, 99},
      {GWL_EXSTYLE, WS_EX_TOOLWINDOW},
      {0, static_cast<LONG_PTR>(0x7766554433221100LL)},  // pointer-sized slot
      {8, -5},
      {16, 0x11223344},  // only 4 bytes left: a 32-bit slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SetWindowLongPtr(child, c.index, c.value);
    EXPECT_EQ(GetWindowLongPtr(child, c.index), c.value);
    // The plain call has to return the full width too: the first value, 0x123456789ABC, does not
    // fit in 32 bits.
    EXPECT_EQ(GetWindowLong(child, c.index), c.value);
  }
  // Setting a value returns the previous one, which also shows that the writes to the other slots
  // left it alone.
  EXPECT_EQ(SetWindowLongPtr(child, GWL_USERDATA, 1), static_cast<LONG_PTR>(0x123456789ABCLL));
}

TEST_F(WindowValues, CreationValuesAreVisible) {
  EXPECT_EQ(GetWindowLong(child, GWL_ID), 77);
  EXPECT_EQ(GetDlgCtrlID(child), 77);
  EXPECT_EQ(GetDlgItem(top, 77), child);
  EXPECT_EQ(GetDlgItem(top, 78), nullptr);
  // The style must come back exactly as given, with no bits added by creation.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)),
            static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
  EXPECT_EQ(GetWindowLongPtr(child, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(plainProc));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_FALSE(IsChild(child, top));
  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(child, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
}

TEST_F(WindowValues, BadIndexesFail) {
  // The first index is 17: even a 4-byte slot would end at 21, past the 20 bytes. The others lie
  // at or beyond the end, or are negative numbers that name no window value.
  for (int index : {kExtraBytes - 3, kExtraBytes, 1000, -2, -100}) {
    SCOPED_TRACE(index);
    // Zero is also a legitimate previous value, so the error code is what proves the failure; it
    // is cleared to rule out an older one.
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtr(child, index, 1), 0);
    EXPECT_EQ(GetWindowLongPtr(child, index), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Offset 18 plus 2 bytes ends exactly at 20 and is accepted. Offset 19, read below, would end at
  // 21.
  EXPECT_EQ(SetWindowWord(child, kExtraBytes - 2, 0xBEEF), 0);
  EXPECT_EQ(GetWindowWord(child, kExtraBytes - 2), 0xBEEF);
  EXPECT_EQ(GetWindowWord(child, kExtraBytes - 1), 0);
}

TEST_F(WindowValues, SubclassingThroughWndProc) {
  subclassSaw.clear();
  previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(child, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  // The call hands back the procedure it replaced, here the one from the class.
  EXPECT_EQ(previousProc, plainProc);
  EXPECT_EQ(SendMessage(child, WM_USER + 1, 0, 0), 42);  // the subclass answers
  EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 1);       // passed on to the class procedure
  DestroyWindow(child);
  // The exact list also shows that installing the subclass sent no message, and that both
  // destruction messages went through it.
  EXPECT_EQ(subclassSaw, (std::vector<UINT>{WM_USER + 1, WM_USER, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowValues, TextThroughMessagesAndDefWindowProc) {
  char buffer[64];
  EXPECT_EQ(GetWindowText(top, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "Top Title");
  const std::string japanese = "端末";  // CP932 bytes
  EXPECT_TRUE(SetWindowText(top, japanese.c_str()));
  // Lengths are in bytes, not characters, and leave out the terminator.
  EXPECT_EQ(GetWindowTextLength(top), static_cast<int>(japanese.size()));
  EXPECT_EQ(GetWindowText(top, buffer, sizeof buffer), static_cast<int>(japanese.size()));
  EXPECT_EQ(std::string(buffer), japanese);
  EXPECT_EQ(GetWindowText(top, buffer, 3), 2);  // truncated, terminated
  EXPECT_EQ(std::string(buffer), japanese.substr(0, 2));
  // Null text is accepted and leaves an empty title.
  EXPECT_TRUE(SetWindowText(top, nullptr));
  EXPECT_EQ(GetWindowTextLength(top), 0);
}

TEST_F(WindowValues, FindWindowByClassAndTitle) {
  EXPECT_EQ(FindWindow("ValuesTestClass", "Top Title"), top);
  // Class names and titles are compared without regard to case, and a null argument matches
  // anything.
  EXPECT_EQ(FindWindow("valuestestclass", nullptr), top);
  EXPECT_EQ(FindWindow(nullptr, "TOP TITLE"), top);
  EXPECT_EQ(FindWindow(nullptr, "kid"), nullptr);  // children are not searched
  EXPECT_EQ(FindWindow("ValuesTestClass", "Other"), nullptr);
  DestroyWindow(top);
  EXPECT_EQ(FindWindow("ValuesTestClass", nullptr), nullptr);
}

TEST_F(WindowValues, SearchNeverFoldsTheSecondByteOfACharacter) {
  SetWindowText(top, "\x83\x63");  // a double-byte character whose second byte is 'c'
  EXPECT_EQ(FindWindow(nullptr, "\x83\x63"), top);
  // 0x63 and 0x43 are 'c' and 'C', so folding byte by byte would wrongly treat these two
  // characters as equal.
  EXPECT_EQ(FindWindow(nullptr, "\x83\x43"), nullptr);  // 'C': another character
  SetWindowText(top, "ab\x83\x63");
  // The single-byte letters still fold, so "AB" finds "ab", while the pair after them has to match
  // exactly.
  EXPECT_EQ(FindWindow(nullptr, "AB\x83\x63"), top);
}

// Expects lParam to point to a vector that outlives the enumeration; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK collect(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

TEST_F(WindowValues, EnumerationAndRelations) {
  HWND second = CreateWindowEx(0, "ValuesTestClass", "second", WS_CHILD, 0, 0, 1, 1, top, nullptr,
                               nullptr, nullptr);
  HWND grandchild = CreateWindowEx(0, "ValuesTestClass", "g", WS_CHILD, 0, 0, 1, 1, child, nullptr,
                                   nullptr, nullptr);
  std::vector<HWND> seen;
  EXPECT_TRUE(EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen)));
  // Descendants are listed depth first: the grandchild comes right after its parent and before the
  // second child, although it was created last.
  EXPECT_EQ(seen, (std::vector<HWND>{child, grandchild, second}));
  seen.clear();
  EnumWindows(collect, reinterpret_cast<LPARAM>(&seen));
  // Other top-level windows may be listed as well, so only the count for this one is checked.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), top), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), child), 0);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);
  EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), child);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
  EXPECT_TRUE(IsChild(top, grandchild));
  // Returns the former parent. The moved window is now below its old sibling and no longer a
  // direct child of the top window.
  EXPECT_EQ(SetParent(second, child), top);
  EXPECT_EQ(GetParent(second), child);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);
}

TEST_F(WindowValues, EnableAndVisibility) {
  EXPECT_TRUE(IsWindowEnabled(child));
  // The result tells whether the window was disabled before the call, not whether the call
  // succeeded.
  EXPECT_FALSE(EnableWindow(child, FALSE));  // was enabled
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));  // was disabled
  EXPECT_FALSE(IsWindowVisible(child));    // its parent is hidden
  // Adds the bit to the current style so that the others are kept. The child's own style is
  // untouched, yet it now counts as visible because its parent does.
  SetWindowLong(top, GWL_STYLE, GetWindowLong(top, GWL_STYLE) | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(child));
}

TEST_F(WindowValues, ClassQueries) {
  char name[64];
  // The length leaves out the terminator, and the name comes back in its registered spelling.
  EXPECT_EQ(GetClassName(child, name, sizeof name), 15);
  EXPECT_STREQ(name, "ValuesTestClass");
  WNDCLASSEX info{};
  EXPECT_TRUE(GetClassInfoEx(nullptr, "VALUESTESTCLASS", &info));
  EXPECT_EQ(info.cbWndExtra, kExtraBytes);
  EXPECT_EQ(info.lpfnWndProc, plainProc);
}

TEST_F(WindowValues, DesktopWindow) {
  HWND desktop = GetDesktopWindow();
  EXPECT_TRUE(IsWindow(desktop));
  EXPECT_FALSE(DestroyWindow(desktop));
  EXPECT_EQ(SetWindowLong(desktop, GWL_USERDATA, 1), 0);
  // Naming the desktop as parent still makes a top-level window: GetParent gives null and the
  // title search, which skips children, finds it.
  HWND w = CreateWindowEx(0, "ValuesTestClass", "on desktop", WS_OVERLAPPED, 0, 0, 1, 1, desktop,
                          nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetParent(w), nullptr);
  EXPECT_EQ(FindWindow(nullptr, "on desktop"), w);
  DestroyWindow(w);
}

}  // namespace
