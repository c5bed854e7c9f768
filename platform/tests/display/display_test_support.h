// Helpers of the display tests: a recording window class, a bounded
// message pump and message names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../base/queue_test_support.h"
#include "win.h"
#include "win/testing.h"

namespace qor::test {

// Every test program run of these tests has a time limit of its own; a
// pump never waits longer than this for messages.
constexpr int kDisplayTimeLimitMs = 120000;

inline const char* displayMessageName(UINT msg) {
  switch (msg) {
    case WM_MOVE:
      return "MOVE";
    case WM_SIZE:
      return "SIZE";
    case WM_ACTIVATE:
      return "ACTIVATE";
    case WM_SETFOCUS:
      return "SETFOCUS";
    case WM_KILLFOCUS:
      return "KILLFOCUS";
    case WM_PAINT:
      return "PAINT";
    case WM_ERASEBKGND:
      return "ERASEBKGND";
    case WM_SHOWWINDOW:
      return "SHOWWINDOW";
    case WM_GETMINMAXINFO:
      return "GETMINMAXINFO";
    case WM_WINDOWPOSCHANGING:
      return "POSCHANGING";
    case WM_WINDOWPOSCHANGED:
      return "POSCHANGED";
    case WM_NCACTIVATE:
      return "NCACTIVATE";
    case WM_CAPTURECHANGED:
      return "CAPTURECHANGED";
    case WM_KEYDOWN:
      return "KEYDOWN";
    case WM_KEYUP:
      return "KEYUP";
    case WM_CHAR:
      return "CHAR";
    case WM_SYSKEYDOWN:
      return "SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "SYSKEYUP";
    case WM_SYSCHAR:
      return "SYSCHAR";
    case WM_MOUSEMOVE:
      return "MOUSEMOVE";
    case WM_LBUTTONDOWN:
      return "LBUTTONDOWN";
    case WM_LBUTTONUP:
      return "LBUTTONUP";
    case WM_LBUTTONDBLCLK:
      return "LBUTTONDBLCLK";
    case WM_RBUTTONDOWN:
      return "RBUTTONDOWN";
    case WM_RBUTTONUP:
      return "RBUTTONUP";
    default:
      return nullptr;
  }
}

// A window class whose procedure logs "name:MESSAGE" for the messages
// above and hands each message to an optional handler first.
struct Recorder {
  std::vector<std::string> log;
  std::map<HWND, std::string> names;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
  std::vector<UINT> ignored;  // not logged

  static Recorder& instance() {
    static Recorder r;
    return r;
  }
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Recorder& r = instance();
    const char* name = displayMessageName(msg);
    if (name && std::find(r.ignored.begin(), r.ignored.end(), msg) == r.ignored.end()) {
      std::string who = r.names.count(hwnd) ? r.names[hwnd] : std::string("?");
      r.log.push_back(who + ":" + name);
    }
    LRESULT result = 0;
    if (r.handler && r.handler(hwnd, msg, wParam, lParam, &result)) return result;
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  // Registers the class once (with CS_DBLCLKS and a white background).
  static const char* className() {
    static bool registered = [] {
      WNDCLASS wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = procedure;
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "DisplayTestClass";
      return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return "DisplayTestClass";
  }
  void reset() {
    log.clear();
    names.clear();
    handler = nullptr;
    ignored.clear();
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

inline HWND makeWindow(const std::string& name, DWORD style, int x, int y, int w, int h,
                       HWND parent = nullptr, int id = 0) {
  HWND hwnd = CreateWindowEx(0, Recorder::className(), name.c_str(), style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  EXPECT_NE(hwnd, nullptr);
  Recorder::instance().names[hwnd] = name;
  return hwnd;
}

// Saves the window's image as <QOR_TEST_PNG_DIR>/<suite>.<test>.png when
// that variable is set, so a run can show what the tests drew.
inline void saveImageIfAsked(HWND hwnd) {
  const char* dir = std::getenv("QOR_TEST_PNG_DIR");
  if (!dir) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png";
  EXPECT_TRUE(SaveWindowImage(hwnd, name)) << name;
}

// Dispatches what the queue holds, painting included, until it is empty.
inline void pumpPending() {
  MSG msg;
  for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace qor::test
