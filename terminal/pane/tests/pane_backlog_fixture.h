// What the backlog pane's window tests share: a stand-in terminal window
// with a shown backlog pane, the resource library bound, a backlog folder,
// the pane fed its lines; the queue handled as the program's loop does,
// scripts for modal loops, the clipboard and saved pictures.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pane_test.h"
#include "shell/framework.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/backlog_pane.h"

namespace panetest {

// The script a thread timer runs while a modal loop (menu, dialog) runs:
// each step is tried at every tick until it answers true.
inline std::vector<std::function<bool()>> scriptSteps;
inline size_t scriptNext = 0;
inline void CALLBACK scriptTick(HWND, UINT, UINT_PTR, DWORD) {
  if (scriptNext < scriptSteps.size() && scriptSteps[scriptNext]()) ++scriptNext;
}

inline void savePicture(HWND hwnd, const std::string& name) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (dir == nullptr) return;
  EXPECT_TRUE(SaveWindowImage(hwnd, std::string(dir) + "/" + name + ".png")) << name;
}

// Makes /tmp/<name>_XXXXXX the backlog folder, with 80 columns and four
// backlog buffers; the folder, or empty when it could not be made.
inline std::string setUpBacklogFolder(const std::string& name) {
  std::string folder = "/tmp/" + name + "_XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return "";
  lstrcpyn(Settings.Directory.BackLog, folder.c_str(), sizeof Settings.Directory.BackLog);
  Settings.View.Width = 80;
  Settings.Buffers.BackLog = 4;
  return folder;
}

class BacklogPaneFixture : public PaneTest {
 protected:
  // The backlog folder is /tmp/<folderName>_XXXXXX.
  explicit BacklogPaneFixture(std::string folderName) : folderName_(std::move(folderName)) {}

  // Settings of the case, made before the host and pane exist.
  virtual void configure() {}
  // The lines the pane holds when the case starts.
  virtual void feedLines() = 0;

  void SetUp() override {
    PaneTest::SetUp();
    library_ = LoadLibrary(QOR_PANE_RESJP);
    ASSERT_NE(library_, nullptr);
    ASSERT_EQ(bindResourceLibrary(library_), 1);
    resourceInstance = library_;
    folder_ = setUpBacklogFolder(folderName_);
    ASSERT_FALSE(folder_.empty());
    Settings.Backlog.Save = 0;
    ColourTable[10] = RGB(255, 255, 255);
    ColourTable[11] = RGB(0, 0, 0);
    Settings.WindowPosition.RectBacklog[0] = {0, 0, 600, 8 * lh(), 0};
    configure();
    if (HasFatalFailure()) return;
    host_ = std::make_unique<PaneHost>();
    ASSERT_TRUE(host_->ok());
    pane_ = BacklogPaneWindow::createBacklogPane(host_->window(), 1, viewMetrics(), [] {
      return BacklogScroll::Cursor{5, 3};
    });
    ASSERT_NE(pane_, nullptr);
    pane_->finishLoading();
    feedLines();
    ShowWindow(host_->window(), SW_SHOW);
    pumpPending();
    if (!HasShownSurface(host_->window())) GTEST_SKIP() << "SKIPPED LOUDLY: no shown surface";
  }
  void TearDown() override {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    scriptSteps.clear();
    host_.reset();
    unbindResourceLibrary();
    resourceInstance = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
    // A file chooser may have made the folder the current one.
    EXPECT_EQ(chdir("/"), 0);
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  int lh() const { return static_cast<int>(viewMetrics()->tmHeight) + Settings.View.Space; }
  void feed(const std::string& bytes) {
    pane_->putBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  // Handles the queue as the program's loop does (accelerators first).
  static void drain() {
    MSG msg;
    for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_QUIT) continue;
      if (translateWindowAccelerator(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  void script(std::vector<std::function<bool()>> steps) {
    scriptSteps = std::move(steps);
    scriptNext = 0;
    if (timer_ == 0) timer_ = SetTimer(nullptr, 0, 1, scriptTick);
  }
  static std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "<not opened>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }

  std::string folder_;
  HMODULE library_ = nullptr;
  std::unique_ptr<PaneHost> host_;
  BacklogPaneWindow* pane_ = nullptr;
  UINT_PTR timer_ = 0;
  unsigned long time_ = 1;

 private:
  std::string folderName_;
};

}  // namespace panetest
