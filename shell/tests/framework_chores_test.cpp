// The chores every window shares through the framework: telling a failed
// creation that deleted its object from one that did not (CreationWatch),
// and the window rectangle remembered in the settings.
#include <string>
#include <vector>

#include "shell/framework.h"
#include "shell/settings.h"
#include "shell_test_support.h"

namespace {

std::vector<std::string> trail;

// A heap window that deletes itself in onNcDestroy, after destroying the
// window it holds (if any); it may fail its creation or open another
// window while being created.
class Heap : public VQLWindow {
 public:
  explicit Heap(std::string name) : name_(std::move(name)) {}
  ~Heap() override { trail.push_back(name_ + " deleted"); }
  int onCreate(WPARAM, LPCREATESTRUCT) override {
    if (inner != nullptr) {
      CreationWatch watch(inner);
      const bool made = open(inner, false);
      trail.push_back(std::string(made ? "inner made" : "inner failed") +
                      (watch.gone() ? ", gone" : ", kept"));
      if (!made && !watch.gone()) delete inner;
      if (made) held = inner->window();
    }
    return failCreate ? 1 : 0;
  }
  void onNcDestroy() override {
    if (held != nullptr) DestroyWindow(held);
    delete this;
  }
  static bool open(Heap* window, bool unknownClass) {
    return window->create(nullptr, unknownClass ? "NoSuchFrameworkClass" : nullptr, nullptr,
                          nullptr, "t", WS_POPUP, 0, nullptr, 0) != nullptr;
  }

  int failCreate = 0;
  Heap* inner = nullptr;
  HWND held = nullptr;

 private:
  std::string name_;
};

class FrameworkChores : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = registerDefaultClass() == 1;
    ASSERT_TRUE(registered);
    trail.clear();
  }
};

TEST_F(FrameworkChores, CreationWatchTellsWhetherTheObjectIsGone) {
  struct Case {
    const char* what;
    bool unknownClass;  // no window is ever made: the object stays
    int failCreate;
    bool innerFails;  // a window made and failed while this one is made
    bool innerHeld;   // a window made that the outer one destroys on its way out
    bool gone;
    std::vector<std::string> trail;
  };
  const Case cases[] = {
      {"no window at all", true, 0, false, false, false, {}},
      {"onCreate refuses", false, 1, false, false, true, {"A deleted"}},
      {"an inner failure, then the outer refuses",
       false,
       1,
       true,
       false,
       true,
       {"B deleted", "inner failed, gone", "A deleted"}},
      {"an inner failure, the outer stands",
       false,
       0,
       true,
       false,
       false,
       {"B deleted", "inner failed, gone"}},
      // The outer object goes first and takes the inner window with it: the
      // inner one's end does not count as the outer one's.
      {"the outer refuses and ends a window it made",
       false,
       1,
       false,
       true,
       true,
       {"inner made, kept", "B deleted", "A deleted"}},
  };
  for (const Case& c : cases) {
    trail.clear();
    auto* outer = new Heap("A");
    outer->failCreate = c.failCreate;
    if (c.innerFails || c.innerHeld) {
      outer->inner = new Heap("B");
      outer->inner->failCreate = c.innerFails ? 1 : 0;
    }
    CreationWatch watch(outer);
    const bool made = Heap::open(outer, c.unknownClass);
    EXPECT_EQ(watch.gone(), c.gone) << c.what;
    EXPECT_EQ(trail, c.trail) << c.what;
    if (made) {
      DestroyWindow(outer->window());
    } else if (!watch.gone()) {
      delete outer;
    }
  }
}

TEST_F(FrameworkChores, ARememberedRectangleGivesThePlaceAndTheSize) {
  struct Case {
    const char* what;
    WindowRect kept;
    bool place;  // the place (and, asked for, the size) is taken
  };
  const Case cases[] = {
      {"nothing remembered", {kUnsetRect, kUnsetRect, kUnsetRect, kUnsetRect, 0}, false},
      {"only a left edge", {40, kUnsetRect, 300, 200, 0}, false},
      {"only a top edge", {kUnsetRect, 40, 300, 200, 0}, false},
      {"a whole rectangle", {40, 50, 300, 200, 0}, true},
      {"a place at the origin", {0, 0, 120, 80, 0}, true},
  };
  for (const Case& c : cases) {
    VQLWindow placed;
    VQLWindow sized;
    EXPECT_EQ(rememberedPlace(c.kept), c.place) << c.what;
    EXPECT_EQ(placed.placeFrom(c.kept), c.place) << c.what;
    EXPECT_EQ(sized.placeAndSizeFrom(c.kept), c.place) << c.what;
    const LONG x = c.place ? c.kept.x : CW_USEDEFAULT;
    const LONG y = c.place ? c.kept.y : CW_USEDEFAULT;
    EXPECT_EQ(placed.x, x) << c.what;
    EXPECT_EQ(placed.y, y) << c.what;
    EXPECT_EQ(placed.width, CW_USEDEFAULT) << c.what;
    EXPECT_EQ(sized.x, x) << c.what;
    EXPECT_EQ(sized.y, y) << c.what;
    EXPECT_EQ(sized.width, c.place ? c.kept.width : CW_USEDEFAULT) << c.what;
    EXPECT_EQ(sized.height, c.place ? c.kept.height : CW_USEDEFAULT) << c.what;
  }
}

TEST_F(FrameworkChores, TheWindowsRectangleIsRememberedAndMarked) {
  VQLWindow none;
  WindowRect kept{1, 2, 3, 4, 0};
  none.rememberRect(kept);  // no window: nothing
  EXPECT_EQ(kept.x, 1);
  EXPECT_EQ(kept.changed, 0);
  EXPECT_FALSE(none.placedNormally());

  VQLWindow window;
  ASSERT_NE(window.create(nullptr, nullptr, nullptr, nullptr, "t", WS_POPUP, 0, nullptr, 0),
            nullptr);
  SetWindowPos(window.window(), nullptr, 30, 40, 250, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(window.window(), &r));
  window.rememberRect(kept);
  EXPECT_EQ(kept.x, r.left);
  EXPECT_EQ(kept.y, r.top);
  EXPECT_EQ(kept.width, r.right - r.left);
  EXPECT_EQ(kept.height, r.bottom - r.top);
  EXPECT_EQ(kept.changed, 1);
  EXPECT_TRUE(window.placedNormally());
  ShowWindow(window.window(), SW_MINIMIZE);
  EXPECT_FALSE(window.placedNormally());
  ShowWindow(window.window(), SW_RESTORE);
  ShowWindow(window.window(), SW_MAXIMIZE);
  EXPECT_FALSE(window.placedNormally());
  DestroyWindow(window.window());
}

}  // namespace
