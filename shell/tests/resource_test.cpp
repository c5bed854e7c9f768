// Resource texts, the own table's fallback and the error boxes.
#include <cstring>

#include "shell/error_box.h"
#include "shell/resource.h"
#include "shell_test_support.h"
#include "win/testing.h"

namespace {

class ShellResources : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Taking the records also empties them, so boxes and beeps left by an earlier test do not
    // count in this one.
    TakeMessageBoxRecords();
    TakeBeepRecords();
  }
};

TEST_F(ShellResources, OwnTableBeforeAndLibraryAfterBinding) {
  char text[64];
  loadText(IDS_CANNOT_OPEN_FILE, text, sizeof text);
  EXPECT_STREQ(text, "Can not open file");
  loadText(IDS_VERSION_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "β-G8");
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  loadText(IDS_CANNOT_OPEN_FILE, text, sizeof text);
  EXPECT_STREQ(text, "ファイルを開けません");
  // loadOwnText stays with the built-in table even while a library is bound.
  loadOwnText(IDS_CANNOT_OPEN_FILE, text, sizeof text);
  EXPECT_STREQ(text, "Can not open file");
}

TEST_F(ShellResources, LibraryWithoutTheExportIsNotTaken) {
  EXPECT_FALSE(bindTestLibrary("QorShellNoRes"));
  // A refused library leaves both globals null, the same state as before any bind.
  EXPECT_EQ(resourceInstance, nullptr);
  EXPECT_EQ(XLoadString, nullptr);
}

TEST_F(ShellResources, CarelessLibraryCannotOverrunTheBuffer) {
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  char text[12];
  // The length is held to the buffer whatever the library does: 12 bytes give 11 characters and
  // the terminator.
  EXPECT_EQ(loadText(99999, text, sizeof text), 11);
  EXPECT_EQ(std::strlen(text), 11u);
  loadText(12345, text, sizeof text);  // unknown id
  EXPECT_STREQ(text, "");
}

TEST_F(ShellResources, ErrorBoxBeepsAndShowsATaskModalBoxWithoutOwner) {
  showErrorBoxWithText(IDS_CANNOT_OPEN_FILE, "/tmp/x.log");
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  // The added text follows the message directly, with no separator in between.
  EXPECT_EQ(boxes[0].text, "Can not open file/tmp/x.log");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].type & MB_TASKMODAL, static_cast<UINT>(MB_TASKMODAL));
  EXPECT_EQ(TakeBeepRecords(), std::vector<UINT>{MB_ICONHAND});
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  showErrorBox(IDS_FAILURE_READ_DLL);
  // Taking the records above removed the first box, so the count is again 1.
  boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "DLL 読み込み失敗");
}

TEST_F(ShellResources, LongAppendedTextIsCut) {
  // The path alone is longer than the limit, so message and path together are cut to kErrorTextMax
  // - 1 characters.
  std::string path(2000, 'p');
  showErrorBoxWithText(IDS_CANNOT_OPEN_FILE, path.c_str());
  auto boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.size(), static_cast<size_t>(kErrorTextMax - 1));
  // Takes the text itself and no id, so it shows unchanged without any library bound.
  showErrorText("タイマ 初期化失敗");
  boxes = TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "タイマ 初期化失敗");
  EXPECT_EQ(boxes[0].caption, "");
}

}  // namespace
