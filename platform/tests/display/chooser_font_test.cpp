// The font chooser driven by synthetic input: a face, bold and a size
// chosen; an unchanged size keeps the height and width; Cancel.
#include <cstring>

#include "chooser_test_support.h"

namespace {

using qor::test::click;
using qor::test::clickRow;
using qor::test::idle;
using qor::test::kKeyEscape;
using qor::test::kKeyReturn;
using qor::test::makeWindow;
using qor::test::press;
using qor::test::Recorder;
using qor::test::Script;
using qor::test::type;

// Drives the font chooser and checks the LOGFONT and CHOOSEFONT it fills in. The same LOGFONT is
// both the starting choice and the place for the result, so each test compares it with the values
// SetUp gave it. The Script is built first, because ChooseFont blocks until a step closes the
// dialog.
constexpr int kFaceList = 1136;
constexpr int kSizeField = 1152;
constexpr int kBold = 1040;

class FontChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400);
    ShowWindow(owner, SW_SHOW);
    // A negative height is the character height in pixels: 16 * 72 / 96 = 12 points, the size the
    // dialog shows at first.
    font.lfHeight = -16;
    // A width other than 0 lets the tests tell a kept width from one that was reset.
    font.lfWidth = 8;
    font.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(font.lfFaceName, "ＭＳ ゴシック");
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
    cf.nFontType = SCREEN_FONTTYPE;
  }
  void TearDown() override {
    DestroyWindow(owner);
    Recorder::instance().reset();
  }
  HWND owner = nullptr;
  LOGFONT font{};
  CHOOSEFONT cf{};
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(FontChooser, FaceBoldAndSizeAreChosen) {
  Script script({idle(), clickRow(kFaceList, "ＭＳ 明朝", false), click(kBold),
                 [](HWND dialog) {
                   HWND size = GetDlgItem(dialog, kSizeField);
                   SetFocus(size);
                   // The whole size is selected so that typing 20 replaces the 12 instead of
                   // adding to it.
                   SendMessage(size, EM_SETSEL, 0, -1);
                 },
                 type("20"), idle(),
                 qor::test::check([](HWND dialog) { qor::test::saveImageIfAsked(dialog); }),
                 press(kKeyReturn)},
                owner);
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_STREQ(font.lfFaceName, "ＭＳ 明朝");
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  // 20 * 96 / 72 is 26.67, rounded to 27 and negated to mean character height.
  EXPECT_EQ(font.lfHeight, -27) << "20 points at 96 pixels an inch";
  // Zero leaves the width to the font mapper; the old 8 went with the old height.
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
  // iPointSize is in tenths of a point.
  EXPECT_EQ(cf.iPointSize, 200);
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
}

TEST_F(FontChooser, UnchangedSizeKeepsHeightAndWidth) {
  std::string size;
  Script script({idle(), qor::test::check([&](HWND dialog) {
                   size = qor::test::itemText(dialog, kSizeField);
                 }),
                 press(kKeyReturn)},
                owner);
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_EQ(size, "12");
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfWidth, 8);
  EXPECT_STREQ(font.lfFaceName, "ＭＳ ゴシック");
  EXPECT_EQ(cf.iPointSize, 120);
  // SetUp leaves lfWeight at 0, and the chooser reports that as regular.
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | REGULAR_FONTTYPE);
}

TEST_F(FontChooser, CancelLeavesTheFont) {
  // The face is selected in the dialog before Escape, so the test shows that a selection alone
  // does not reach the LOGFONT.
  Script script({idle(), clickRow(kFaceList, "Terminal", false), press(kKeyEscape)}, owner);
  EXPECT_FALSE(ChooseFont(&cf));
  EXPECT_STREQ(font.lfFaceName, "ＭＳ ゴシック");
  EXPECT_EQ(font.lfHeight, -16);
}

}  // namespace
