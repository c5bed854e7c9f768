// The colour chooser driven by synthetic input: a basic swatch clicked,
// arrow keys in the grid, the red, green and blue fields typed, a custom
// colour added, the custom part opened by its button, Cancel.
#include "chooser_test_support.h"

namespace {

using qor::test::check;
using qor::test::click;
using qor::test::idle;
using qor::test::kKeyDown;
using qor::test::kKeyEscape;
using qor::test::kKeyReturn;
using qor::test::kKeyRight;
using qor::test::makeWindow;
using qor::test::press;
using qor::test::Recorder;
using qor::test::Script;
using qor::test::Step;
using qor::test::type;

// Plays scripted mouse and key steps into the modal colour chooser and checks what comes back in
// the CHOOSECOLOR structure. A test builds its Script before calling ChooseColor, because that
// call returns only once the dialog has closed and the steps run from a timer meanwhile. What a
// step sees goes into locals captured by reference, compared after the call. The fixture holds the
// owner window, the structure and the custom colours, so a second call in one test starts from
// what the first left.
constexpr int kRedField = 706;
constexpr int kGreenField = 707;
constexpr int kAddCustom = 712;
constexpr int kDefineCustom = 719;
constexpr int kBasicGrid = 720;
constexpr int kCustomGrid = 721;

// Clicks the cell of a swatch grid (8 columns of `rows` rows) and reads the
// colour drawn at its centre.
Step clickCell(int grid, int rows, int index, COLORREF* seen) {
  // The grid is measured when the step is played, since no dialog exists yet while the script is
  // being built.
  return [=](HWND dialog) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, grid), &r);
    int width = (r.right - r.left) / 8, height = (r.bottom - r.top) / rows;
    // Cells count from 0 along the rows: index 10 is column 2 (10 % 8) of row 1 (10 / 8), and the
    // added half cell lands on its centre.
    POINT p{r.left + (index % 8) * width + width / 2, r.top + (index / 8) * height + height / 2};
    ScreenToClient(dialog, &p);
    // The pixel is read before the click, so it shows the swatch as drawn before this step selects
    // it.
    if (seen) *seen = WindowImagePixel(dialog, p.x, p.y);
    // The time stamps grow by 1000 per index, so clicks on cells 0 and 9 are 9000 apart and do not
    // pair up as a double-click.
    SimulateMouse(dialog, 1, 1, p.x, p.y, 900000 + static_cast<unsigned long>(index) * 1000);
    SimulateMouse(dialog, 2, 1, p.x, p.y, 900010 + static_cast<unsigned long>(index) * 1000);
  };
}

// Replaces the text of a field by typing over its selected text.
Step retype(int id, const std::string& text) {
  return [=](HWND dialog) {
    HWND field = GetDlgItem(dialog, id);
    SetFocus(field);
    // The range 0 to -1 selects the whole text, so the first typed character replaces the old
    // value instead of joining it.
    SendMessage(field, EM_SETSEL, 0, -1);
    type(text)(dialog);
  };
}

class ColourChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::instance().reset();
    owner = makeWindow("owner", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400);
    ShowWindow(owner, SW_SHOW);
    // 0xFFFFFFFF marks an unset entry; it differs from a stored white, which is 0x00FFFFFF.
    for (COLORREF& c : custom) c = 0xFFFFFFFF;
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = RGB(12, 34, 56);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  }
  void TearDown() override {
    DestroyWindow(owner);
    Recorder::instance().reset();
  }
  HWND owner = nullptr;
  COLORREF custom[16];
  CHOOSECOLOR cc{};
  qor::test::TimeLimit limit{qor::test::kDisplayTimeLimitMs};
};

TEST_F(ColourChooser, ClickedSwatchIsTheResult) {
  COLORREF seen = 0;
  std::string red;
  Script script({idle(), clickCell(kBasicGrid, 6, 10, &seen), idle(),
                 check([&](HWND dialog) { red = qor::test::itemText(dialog, kRedField); }),
                 press(kKeyReturn)},
                owner);
  ASSERT_TRUE(ChooseColor(&cc));
  // The mask drops the top byte, so just red, green and blue are compared.
  EXPECT_EQ(cc.rgbResult, seen & 0x00FFFFFF) << "the colour under the mouse";
  EXPECT_EQ(red, std::to_string(GetRValue(seen))) << "the fields follow the swatch";
}

TEST_F(ColourChooser, ArrowKeysMoveInTheGrid) {
  COLORREF first = 0, moved = 0;
  // From cell 0, right adds 1 and down adds 8, which gives 9. The click on cell 9 is there to
  // sample its colour; Escape then discards the selection.
  Script script({idle(), clickCell(kBasicGrid, 6, 0, &first), press(kKeyRight), press(kKeyDown),
                 idle(), clickCell(kBasicGrid, 6, 9, &moved), press(kKeyEscape)},
                owner);
  EXPECT_FALSE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(12, 34, 56)) << "Cancel leaves the colour";
  // The same moves again, ended with OK: cell 0, right, down is cell 9.
  Script again({idle(), clickCell(kBasicGrid, 6, 0, nullptr), press(kKeyRight), press(kKeyDown),
                press(kKeyReturn)},
               owner);
  // Cell 9 is not clicked in this run, so the arrow keys alone must have reached it.
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, moved & 0x00FFFFFF);
}

TEST_F(ColourChooser, TypedFieldsMakeTheColourAndAddItAsCustom) {
  std::string green;
  // Blue is not typed, so it keeps the 56 of the initial colour.
  Script script(
      {idle(), check([&](HWND dialog) { green = qor::test::itemText(dialog, kGreenField); }),
       retype(kRedField, "200"), retype(kGreenField, "999"), click(kAddCustom), click(IDOK)},
      owner);
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(green, "34") << "the initial colour is shown";
  EXPECT_EQ(cc.rgbResult, RGB(200, 255, 56)) << "a field above 255 counts as 255";
  EXPECT_EQ(custom[0], RGB(200, 255, 56));
  EXPECT_EQ(custom[1], 0xFFFFFFFFu);
}

TEST_F(ColourChooser, CustomPartOpensByItsButton) {
  // Leaving out CC_FULLOPEN starts the dialog without its custom part.
  cc.Flags = CC_RGBINIT;
  bool hiddenFirst = false, shownAfter = false, buttonOff = false;
  int narrow = 0, wide = 0;
  Script script({idle(), check([&](HWND dialog) {
                   hiddenFirst = !IsWindowVisible(GetDlgItem(dialog, kRedField));
                   RECT r;
                   GetClientRect(dialog, &r);
                   narrow = r.right;
                 }),
                 click(kDefineCustom), idle(), check([&](HWND dialog) {
                   shownAfter = IsWindowVisible(GetDlgItem(dialog, kRedField));
                   buttonOff = !IsWindowEnabled(GetDlgItem(dialog, kDefineCustom));
                   RECT r;
                   GetClientRect(dialog, &r);
                   wide = r.right;
                   qor::test::saveImageIfAsked(dialog);
                 }),
                 clickCell(kCustomGrid, 2, 3, nullptr), press(kKeyReturn)},
                owner);
  // The custom grid's 2 rows of 8 cells match the 16 entries of custom, and SetUp left index 3
  // unset.
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_TRUE(hiddenFirst);
  EXPECT_TRUE(shownAfter);
  EXPECT_TRUE(buttonOff);
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(cc.rgbResult, RGB(255, 255, 255)) << "an unset custom colour is white";
}

}  // namespace
