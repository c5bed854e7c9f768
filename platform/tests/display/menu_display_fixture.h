// The frame of the menu tests on the display: a shown owner window whose
// menu notifications and commands are recorded, a window timer ticking
// behind every menu loop, and a script of steps that a thread timer runs
// one per tick while a menu is tracked.
#pragma once

#include <QKeyEvent>

#include <functional>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "menu_test_support.h"

namespace qor::test {

constexpr UINT_PTR kTickTimer = 77;

class MenuDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current() = this;
    Recorder::instance().reset();
    Recorder::instance().handler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT*) {
      record(hwnd, msg, wParam, lParam);
      return false;
    };
  }
  void TearDown() override {
    if (scriptTimer_) KillTimer(nullptr, scriptTimer_);
    scriptTimer_ = 0;
    if (IsWindow(owner)) DestroyWindow(owner);
    Recorder::instance().reset();
    current() = nullptr;
  }

  HWND makeOwner(HMENU menu = nullptr, const char* className = nullptr,
                 HINSTANCE instance = nullptr) {
    owner = CreateWindowEx(0, className ? className : Recorder::className(), "owner",
                           WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr, menu, instance, nullptr);
    EXPECT_NE(owner, nullptr);
    Recorder::instance().names[owner] = "owner";
    ShowWindow(owner, SW_SHOW);
    pumpPending();
    SetTimer(owner, kTickTimer, 1, nullptr);
    return owner;
  }

  // Steps run one per tick of a thread timer (a step that answers false
  // is tried again at the next tick).
  void script(std::vector<std::function<bool()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    // A second script replaces the first and its timer.
    if (scriptTimer_) KillTimer(nullptr, scriptTimer_);
    scriptTimer_ = SetTimer(nullptr, 0, 1, &MenuDisplayTest::tick);
  }
  bool scriptDone() const { return next_ >= steps_.size(); }

  // Key presses as the toolkit delivers them to the owner's surface.
  void press(int key, unsigned modifiers = 0, const std::string& text = {}) {
    SimulateKey(owner, key, modifiers, text, true);
    SimulateKey(owner, key, modifiers, text, false);
  }
  std::function<bool()> key(int k, unsigned modifiers = 0, std::string text = {}) {
    return [=, this] {
      press(k, modifiers, text);
      return true;
    };
  }
  std::function<bool()> waitTicks(int n) {
    return [=, this] { return ticks >= n; };
  }
  // Waits until the owner's menu loop has begun.
  std::function<bool()> inMenuLoop() {
    return [this] {
      for (const std::string& e : events) {
        if (e.rfind("ENTERMENULOOP", 0) == 0) return true;
      }
      return false;
    };
  }

  // Runs the owner's messages until `done` holds.
  template <class Done>
  void pumpUntil(Done done) {
    MSG msg;
    while (!done() && GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // The open popup menu windows, first level first.
  static std::vector<HWND> popups() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND hwnd, LPARAM list) {
          char name[64] = {};
          GetClassName(hwnd, name, sizeof name);
          if (std::string(name) == "QorMenuPopup" && IsWindowVisible(hwnd)) {
            reinterpret_cast<std::vector<HWND>*>(list)->insert(
                reinterpret_cast<std::vector<HWND>*>(list)->begin(), hwnd);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  HWND owner = nullptr;
  int ticks = 0;
  std::vector<std::string> events;  // menu notifications and commands, in order
  std::vector<WPARAM> commands;
  std::vector<LPARAM> sizes;  // WM_SIZE
  TimeLimit limit{kDisplayTimeLimitMs};

 private:
  static MenuDisplayTest*& current() {
    static MenuDisplayTest* instance = nullptr;
    return instance;
  }
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    MenuDisplayTest* self = current();
    if (!self || self->scriptDone()) return;
    if (self->steps_[self->next_]()) ++self->next_;
  }
  void record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (owner && hwnd != owner) return;  // while it is created, the owner is not known yet
    switch (msg) {
      case WM_TIMER:
        if (wParam == kTickTimer) ++ticks;
        break;
      case WM_SIZE:
        sizes.push_back(lParam);
        break;
      case WM_ENTERMENULOOP:
        events.push_back("ENTERMENULOOP " + std::to_string(wParam));
        break;
      case WM_EXITMENULOOP:
        events.push_back("EXITMENULOOP " + std::to_string(wParam));
        break;
      case WM_INITMENU:
        events.push_back("INITMENU " +
                         std::to_string(GetMenuItemCount(reinterpret_cast<HMENU>(wParam))));
        break;
      case WM_INITMENUPOPUP:
        events.push_back("INITMENUPOPUP " +
                         std::to_string(GetMenuItemCount(reinterpret_cast<HMENU>(wParam))) +
                         " at " + std::to_string(LOWORD(lParam)));
        break;
      case WM_COMMAND:
        events.push_back("COMMAND " + std::to_string(LOWORD(wParam)) + "/" +
                         std::to_string(HIWORD(wParam)));
        commands.push_back(wParam);
        break;
      default:
        break;
    }
  }

  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  UINT_PTR scriptTimer_ = 0;
};

}  // namespace qor::test
