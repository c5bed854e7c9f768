// Files dropped from the desktop: WM_DROPFILES reaches only a window that
// accepts files (the one under the point, else its nearest accepting
// ancestor), with the CP932 names of the local files and the point; the
// drop block answers DragQueryFile and DragQueryPoint and is freed by
// DragFinish.
#include <vector>

#include "display_test_support.h"
#include "win/drop.h"

namespace {

using qor::test::makeWindow;
using qor::test::pumpPending;
using qor::test::Recorder;

// One WM_DROPFILES as the handler saw it, copied out in full because the drop block is gone by the
// time a test looks.
struct Received {
  HWND hwnd;
  std::vector<std::string> names;
  POINT point;
  BOOL inClient;
};

class DropFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    // Returning false passes other messages on; a drop is consumed with result 0. The lambda
    // writes to this fixture's `received`.
    Recorder::instance().handler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                          LRESULT* result) {
      if (msg != WM_DROPFILES) return false;
      auto drop = reinterpret_cast<HDROP>(wParam);
      Received r{hwnd, {}, {}, FALSE};
      // Index 0xFFFFFFFF asks for the number of files instead of a name.
      UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // A null buffer yields the length without the terminator, so one byte is added for it:
        // "/tmp/a.txt" gives 10, the buffer is 11, and the second call's return value trims the
        // string back to 10.
        std::string name(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        name.resize(DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size())));
        r.names.push_back(name);
      }
      r.inClient = DragQueryPoint(drop, &r.point);
      // Names and point must be read before this call, which frees the block.
      DragFinish(drop);
      received.push_back(r);
      *result = 0;
      return true;
    };
    top = makeWindow("top", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    // Covers x 100 to 219 and y 50 to 129 of the top window; the points in the tests depend on
    // this.
    child = makeWindow("child", WS_CHILD | WS_VISIBLE, 100, 50, 120, 80, top, 7);
    ShowWindow(top, SW_SHOW);
    pumpPending();
    ASSERT_TRUE(HasShownSurface(top));
  }
  void TearDown() override {
    DestroyWindow(top);
    Recorder::instance().reset();
  }
  // Drops the files at a point of the top window and lets the message in.
  bool drop(const std::vector<std::string>& paths, int x, int y) {
    // The result is settled before the message is handled, so it tells whether a window took the
    // drop, not what the handler did.
    bool taken = SimulateFileDrop(top, paths, x, y);
    pumpPending();
    return taken;
  }

  HWND top = nullptr;
  HWND child = nullptr;
  std::vector<Received> received;
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(DropFiles, OnlyAWindowThatAcceptsFilesReceivesThem) {
  const std::vector<std::string> files = {"/tmp/a.txt"};
  EXPECT_FALSE(drop(files, 150, 80)) << "nobody accepts files yet";
  EXPECT_TRUE(received.empty());

  struct Case {
    const char* what;
    bool topAccepts, childAccepts;
    int x, y;
    HWND* expected;  // null: refused
    POINT point;
  };
  // The point arrives relative to the receiving window: (150, 80) less the child's origin (100,
  // 50) is (50, 30). The search goes only upwards, so an accepting child gets nothing from a drop
  // beside it.
  const Case cases[] = {
      {"over the child, the top window accepts", true, false, 150, 80, &top, {150, 80}},
      {"over the child, which accepts", true, true, 150, 80, &child, {50, 30}},
      {"beside the child", true, true, 20, 20, &top, {20, 20}},
      {"only the child accepts, dropped beside it", false, true, 20, 20, nullptr, {}},
      {"only the child accepts, dropped on it", false, true, 101, 51, &child, {1, 1}},
  };
  for (const Case& c : cases) {
    // Both windows last through all cases, so both settings are renewed each round.
    DragAcceptFiles(top, c.topAccepts);
    DragAcceptFiles(child, c.childAccepts);
    received.clear();
    bool taken = drop(files, c.x, c.y);
    EXPECT_EQ(taken, c.expected != nullptr) << c.what;
    if (!c.expected) {
      EXPECT_TRUE(received.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(received.size(), 1u) << c.what;
    EXPECT_EQ(received[0].hwnd, *c.expected) << c.what;
    EXPECT_EQ(received[0].names, files) << c.what;
    EXPECT_EQ(received[0].point.x, c.point.x) << c.what;
    EXPECT_EQ(received[0].point.y, c.point.y) << c.what;
    EXPECT_TRUE(received[0].inClient) << c.what;
  }
  // The last case left the child accepting, which shows as this extended style bit.
  EXPECT_EQ(GetWindowLong(child, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, WS_EX_ACCEPTFILES);
  DragAcceptFiles(child, FALSE);
  EXPECT_EQ(GetWindowLong(child, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(DropFiles, NamesArriveInCp932AndNamesWithoutOneAreLeftOut) {
  DragAcceptFiles(top, TRUE);
  // The euro sign has no CP932 code, so that name drops out while the others keep their order.
  EXPECT_TRUE(drop({"/tmp/日本語 フォルダ/表示.log", "/tmp/€uro.txt", "/tmp/b"}, 10, 10));
  ASSERT_EQ(received.size(), 1u);
  std::vector<std::string> expected = {Utf8ToCp932("/tmp/日本語 フォルダ/表示.log"), "/tmp/b"};
  EXPECT_EQ(received[0].names, expected);
  received.clear();
  EXPECT_FALSE(drop({"/tmp/€uro.txt"}, 10, 10)) << "nothing left to drop";
  EXPECT_TRUE(received.empty());
}

TEST_F(DropFiles, QueryingTheDropBlock) {
  DragAcceptFiles(top, TRUE);
  HDROP kept = nullptr;
  // Replaces the fixture's handler so that the block outlives the message; the test must then
  // finish it itself.
  Recorder::instance().handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (msg == WM_DROPFILES) kept = reinterpret_cast<HDROP>(wParam);
    return msg == WM_DROPFILES;
  };
  std::string kanji = Utf8ToCp932("漢字");  // four bytes
  ASSERT_TRUE(drop({"/tmp/x", "/tmp/" + Cp932ToUtf8(kanji)}, 5, 6));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(DragQueryFile(kept, 0xFFFFFFFF, nullptr, 0), 2u);
  // Five bytes of "/tmp/" and four of kanji, terminator not counted.
  EXPECT_EQ(DragQueryFile(kept, 1, nullptr, 0), 9u);
  char buffer[16];
  // Nine bytes leave eight for the name; five and one kanji make seven, and the eighth would split
  // the second kanji.
  EXPECT_EQ(DragQueryFile(kept, 1, buffer, 9), 7u) << "the second kanji does not fit whole";
  EXPECT_EQ(std::string(buffer), "/tmp/" + kanji.substr(0, 2));
  EXPECT_EQ(DragQueryFile(kept, 1, buffer, 10), 9u);
  EXPECT_EQ(std::string(buffer), "/tmp/" + kanji);
  EXPECT_EQ(DragQueryFile(kept, 2, buffer, sizeof buffer), 0u) << "no third file";
  // A real buffer of size zero yields 0, unlike the null buffer that asks for the length.
  EXPECT_EQ(DragQueryFile(kept, 0, buffer, 0), 0u);
  POINT point{};
  EXPECT_TRUE(DragQueryPoint(kept, &point));
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 6);
  DragFinish(kept);
  // The drop handle is also a global memory handle, so GlobalFlags can show that it was freed.
  EXPECT_EQ(GlobalFlags(reinterpret_cast<HGLOBAL>(kept)), static_cast<UINT>(GMEM_INVALID_HANDLE));
  EXPECT_EQ(DragQueryFile(kept, 0xFFFFFFFF, nullptr, 0), 0u) << "a finished drop answers nothing";
}

}  // namespace
