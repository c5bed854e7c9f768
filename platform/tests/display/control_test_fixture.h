// The frame of the control tests: a recording parent window to create
// controls in, whose messages are handed to onParentMessage, and a time limit.
#pragma once

#include "display_test_support.h"

namespace qor::test {

class ControlTest : public ::testing::Test {
 protected:
  explicit ControlTest(int parentHeight = 200) : parentHeight_(parentHeight) {}
  void SetUp() override {
    Recorder::instance().reset();
    Recorder::instance().handler = [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
      onParentMessage(msg, wParam, lParam);
      return false;
    };
    parent = makeWindow("parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, parentHeight_);
  }
  void TearDown() override {
    DestroyWindow(parent);
    Recorder::instance().reset();
  }
  // What the parent is sent (it answers everything as by default).
  virtual void onParentMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // How many pixels of the parent's image in [left, right) x [top, bottom)
  // are dark (text, marks).
  int darkIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        COLORREF c = WindowImagePixel(parent, x, y);
        if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++n;
      }
    }
    return n;
  }

  HWND parent = nullptr;
  TimeLimit limit{kDisplayTimeLimitMs};

 private:
  int parentHeight_;
};

}  // namespace qor::test
