// The transfer window's folders with lrzsz's sz on the line: the first
// download into a data folder that does not exist yet makes it and its
// Download folder (for the user alone) and the file arrives; a download
// folder that cannot be made stops the transfer, which says why (the
// status line, no time of a file that never started) and then names the
// folder and the system's reason in a box.
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "shell/font_metrics.h"
#include "shell/home.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "testsupport/programs.h"
#include "transfer_window_support.h"
#include "win/testing.h"

namespace termtest {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

#define SKIP_WITHOUT_LRZSZ()                  \
  QOR_SKIP_WITHOUT_PROGRAM("socat", "socat"); \
  QOR_SKIP_WITHOUT_PROGRAM("sz", "lrzsz")

mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool hasPixel(HWND hwnd, const RECT& r, COLORREF colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (WindowImagePixel(hwnd, x, y) == colour) return true;
  return false;
}

// Row n of the window's face, from where the clocks are drawn to the right.
RECT clockRow(HWND hwnd, int n) {
  TEXTMETRIC tm{};
  measureFont(Settings.Fonts.BinaryFont, &tm);
  const int a = tm.tmHeight + 4;
  RECT c{};
  GetClientRect(hwnd, &c);
  return RECT{c.left + 1 + 12 * tm.tmAveCharWidth + 48, c.top + 1 + n * a, c.right - 5,
              c.top + 1 + (n + 1) * a};
}

RECT statusRow(HWND hwnd) {
  RECT r = clockRow(hwnd, 5);
  RECT c{};
  GetClientRect(hwnd, &c);
  r.left = c.left + 1;
  return r;
}

// What the face showed when the transfer said it could not create the
// file: taken as the window draws that status, through its window
// procedure.
struct StoppedFace {
  bool seen = false;
  bool clockText = false;
  bool yellowStatus = false;
};
StoppedFace stopped;
PluginTransferWindow* watched = nullptr;
WNDPROC original = nullptr;
std::function<void(HWND)> snapshot;

LRESULT CALLBACK watchStatus(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProc(original, hwnd, message, wParam, lParam);
  if (message == WM_COMMAND && LOWORD(wParam) == XFER_SHOW_STATUS && !stopped.seen) {
    const TransferStatus* s = watched->status();
    if (s != nullptr && s->statusCode == XST_CANNOT_CREATE) {
      stopped.seen = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
      stopped.clockText =
          hasPixel(hwnd, clockRow(hwnd, 3), kWhite) || hasPixel(hwnd, clockRow(hwnd, 4), kWhite);
      stopped.yellowStatus = hasPixel(hwnd, statusRow(hwnd), kYellow);
      if (snapshot) snapshot(hwnd);
    }
  }
  return result;
}

// The host asks for a receive at once; sz sends only when the gate opens.
constexpr char kGatedSz[] =
    "printf 'rz\\r**\\030B00000000000000\\r\\212\\021'; read go < gate2; sz data.bin";

TEST_F(TransferWindowTest, TheFirstDownloadMakesTheMissingDataAndDownloadFolders) {
  SKIP_WITHOUT_LRZSZ();
  const std::string parent = *folder_ / "fresh";
  const std::string data = parent + "/qor";
  setenv("QORDIR", data.c_str(), 1);
  computeHomeDirectory();
  // The defaults: the data folder itself, which means its Download folder.
  lstrcpyn(Settings.Directory.Download, homeDirectory, sizeof Settings.Directory.Download);
  lstrcpyn(Settings.Directory.Upload, homeDirectory, sizeof Settings.Directory.Upload);
  const std::string bytes = randomBytes(200000, 11);
  writeFile(peerFolder_ + "/data.bin", bytes);
  Settings.Port[0].ZmodemAuto = 1;
  TakeMessageBoxRecords();
  TerminalWindow* w = openWithPeer("sz data.bin");
  ASSERT_NE(w, nullptr);
  bool started = false;
  Watcher watch([&] {
    started = started || running(w) != nullptr;
    return started;
  });
  peer_.openGate();
  ASSERT_TRUE(pumpUntil([&] { return started && w->activity.transfer == 0; }, 60000));
  EXPECT_EQ(peer_.finish(), 0);
  EXPECT_TRUE(readFile(data + "/Download/data.bin") == bytes) << "the file did not arrive whole";
  for (const std::string& made : {parent, data, data + "/Download"}) {
    EXPECT_EQ(modeOf(made), 0700u) << made;
  }
  EXPECT_TRUE(TakeMessageBoxRecords().empty());
}

TEST_F(TransferWindowTest, ADownloadFolderThatCannotBeMadeStopsTheTransferAndSaysWhy) {
  SKIP_WITHOUT_LRZSZ();
  // A file stands where a folder of the download path should be made.
  writeFile(*folder_ / "blocked", "not a folder");
  const std::string folder = *folder_ / "blocked/down/";
  lstrcpyn(Settings.Directory.Download, folder.c_str(), sizeof Settings.Directory.Download);
  writeFile(peerFolder_ + "/data.bin", randomBytes(200000, 12));
  Settings.Port[0].ZmodemAuto = 1;
  TakeMessageBoxRecords();
  stopped = StoppedFace{};
  snapshot = [](HWND hwnd) { savePicture(hwnd, "transfer_window_folder_refused"); };
  TerminalWindow* w = openWithPeer(kGatedSz);
  ASSERT_NE(w, nullptr);
  HWND transfer = nullptr;
  Watcher watch([&] {
    PluginTransferWindow* t = running(w);
    if (t == nullptr || t->status() == nullptr) return false;
    // Watched before sz sends its file.
    transfer = t->window();
    watched = t;
    original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(transfer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchStatus)));
    peer_.openGate("gate2");
    return true;
  });
  peer_.openGate();
  ASSERT_TRUE(pumpUntil([&] { return transfer != nullptr && w->activity.transfer == 0; }, 60000));
  peer_.finish();
  watched = nullptr;
  snapshot = nullptr;
  EXPECT_TRUE(stopped.seen);
  EXPECT_TRUE(stopped.yellowStatus);
  EXPECT_FALSE(stopped.clockText) << "no time is shown for a file that never started";
  const auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(folder), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("Not a directory"), std::string::npos) << boxes[0].text;
  EXPECT_FALSE(IsWindow(transfer));
}

}  // namespace
}  // namespace termtest
