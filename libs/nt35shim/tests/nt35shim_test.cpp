// The shell shim: the old-system decision on a table of versions, the
// exports by name, the tray call through SHELL32 as the platform's tray
// host sees it, a missing SHELL32 answered with 0, and icon drawing as
// DrawIconEx draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "nt35shim.h"
#include "nt35shim_version.h"
#include "testsupport/temp_folder.h"
#include "win/gdi.h"
#include "win/testing.h"

namespace {

// The low byte is the major version and the next the minor, so 0x00000A03 is 3.10. 0x80000A03 has
// the same two bytes and is new by bit 31 alone, 0x05650004 passes the minor limit but fails the
// major one, and 0x02100A03 shows that the high word's other bits do not count.
TEST(Nt35Shim, OldSystemsByVersion) {
  struct Case {
    const char* system;
    DWORD version;  // as GetVersion reports it
    bool old;
  } cases[] = {
      {"NT 3.10", 0x00000A03, true},     {"NT 3.50", 0x00003203, true},
      {"NT 3.51", 0x00003303, false},    {"NT 4.0", 0x05650004, false},
      {"Windows 95", 0xC3B60004, false}, {"Win32s on 3.10", 0x80000A03, false},
      {"NT 5.0", 0x08930005, false},     {"NT 3.1 build 528", 0x02100A03, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isOldShellSystem(c.version), c.old) << c.system;
  // The tray test below rests on this, since the shim answers 0 without calling SHELL32 on an old
  // system.
  EXPECT_FALSE(isOldShellSystem(GetVersion())) << "the platform reports a new system";
}

TEST(Nt35Shim, ExportsByName) {
  // A copy already in the process is used first; the file is loaded only when there is none.
  HMODULE shim = GetModuleHandle("QORNT350");
  if (shim == nullptr) shim = LoadLibrary((std::string(QOR_BIN_DIR) + "/QORNT350.so").c_str());
  ASSERT_NE(shim, nullptr);
  for (const char* name : {"LibMain", "XShell_NotifyIcon", "XDrawIconEx"})
    EXPECT_NE(GetProcAddress(shim, name), nullptr) << name;
}

class Nt35ShimWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Nt35ShimTest";
    RegisterClass(&wc);
    window = CreateWindow("Nt35ShimTest", "shim", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::memset(&data, 0, sizeof data);
    data.cbSize = 88;  // the 32-bit record's size: not checked here
    // Window and uID together identify the icon, so the add, change and delete calls must all pass
    // the same pair.
    data.hWnd = window;
    data.uID = 7;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = WM_USER + 7;
    std::strcpy(data.szTip, "shim");
  }
  // Runs after a failed assertion too, so an icon left behind is removed while its window still
  // exists. After a full run it is already gone, and the answer is ignored.
  void TearDown() override {
    Shell_NotifyIcon(NIM_DELETE, &data);
    SimulateTrayHost(-1);
    DestroyWindow(window);
  }
  HWND window = nullptr;
  NOTIFYICONDATA data{};
};

TEST_F(Nt35ShimWindow, TrayCallGoesThroughShell32) {
  // Must come before the first shim call: the binding is tried once, and a failed try is
  // remembered.
  if (std::getenv("QOR_BIN_DIR") == nullptr) setenv("QOR_BIN_DIR", QOR_BIN_DIR, 1);
  SimulateTrayHost(1);
  EXPECT_TRUE(XShell_NotifyIcon(NIM_ADD, &data));
  ASSERT_EQ(TrayIcons().size(), 1u);
  EXPECT_EQ(TrayIcons()[0].tip, "shim");
  // The icon is already there, so this 0 comes from the host and not from a failed binding.
  EXPECT_FALSE(XShell_NotifyIcon(NIM_ADD, &data)) << "the host's own answer comes back";
  std::strcpy(data.szTip, "changed");
  EXPECT_TRUE(XShell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_EQ(TrayIcons()[0].tip, "changed");
  EXPECT_TRUE(XShell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_TRUE(TrayIcons().empty());
  // Without a tray host the add fails as the host says.
  SimulateTrayHost(0);
  EXPECT_FALSE(XShell_NotifyIcon(NIM_ADD, &data));
}

// The child exits with 3 only if both tray calls and the attach answer 0. The later two do not
// load again, as the first failure stays recorded.
TEST(Nt35ShimDeath, MissingShell32AnswersZeroAndTheProgramGoesOn) {
  // This style starts the program anew for the child; a plain fork could inherit a SHELL32 binding
  // made by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qor::testing::TempFolder empty;
  ASSERT_TRUE(empty.ok());
  std::string folder = empty.path();
  // A fresh process whose install folder has no SHELL32: the first call
  // binds, finds nothing and answers 0; the attach call says 0 as well.
  EXPECT_EXIT(
      {
        setenv("QOR_BIN_DIR", folder.c_str(), 1);
        NOTIFYICONDATA d{};
        d.cbSize = sizeof d;
        SimulateTrayHost(1);
        int first = XShell_NotifyIcon(NIM_ADD, &d);
        int again = XShell_NotifyIcon(NIM_DELETE, &d);
        int attach = LibMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
        std::exit(first == 0 && again == 0 && attach == 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

// One white bitmap holds both results: the shim draws at x 0 and DrawIconEx at x 40, so each pixel
// is compared with the one 40 to its right.
TEST(Nt35ShimDraw, DrawsAsDrawIconExAndRefusesANullIcon) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 40);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 80, 40};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HICON icon = LoadIcon(nullptr, IDI_HAND);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(XDrawIconEx(memory, 0, 0, nullptr, 32, 32, 0, nullptr, DI_NORMAL));
  EXPECT_TRUE(XDrawIconEx(memory, 0, 0, icon, 24, 24, 0, nullptr, DI_NORMAL));
  EXPECT_TRUE(DrawIconEx(memory, 40, 0, icon, 24, 24, 0, nullptr, DI_NORMAL));
  int differing = 0, drawn = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      COLORREF a = GetPixel(memory, x, y);
      differing += a != GetPixel(memory, x + 40, y);
      // Counts pixels that are no longer white; without it two blank halves would also compare
      // equal.
      drawn += a != RGB(255, 255, 255);
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 100) << "the icon was drawn";
  // The bitmap has to leave the memory context before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace
