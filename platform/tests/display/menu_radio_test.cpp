// Radio marks: one item of a range chosen, the others cleared.
#include <gtest/gtest.h>

#include "win.h"

namespace {

// Keeps just the two mark bits. A missing position would give -1, which masks to both bits set and
// looks like a radio mark, so callers stay within the four items.
UINT marks(HMENU menu, int position) {
  return GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) &
         (MF_CHECKED | MFT_RADIOCHECK);
}

TEST(MenuRadio, OneItemOfTheRangeIsChosen) {
  HMENU menu = CreatePopupMenu();
  for (UINT id : {10u, 11u, 12u, 13u}) AppendMenu(menu, MF_STRING, id, "item");
  CheckMenuItem(menu, 3, MF_BYPOSITION | MF_CHECKED);
  const UINT on = MF_CHECKED | MFT_RADIOCHECK;
  // The cases share one menu and run in order, so each row starts from the marks the previous one
  // left. The refused rows therefore repeat the third row's marks. Item 3 keeps its plain check
  // because no accepted range includes it.
  const struct {
    UINT first, last, check, flags;
    BOOL result;
    UINT expected[4];
  } cases[] = {
      {0, 1, 1, MF_BYPOSITION, TRUE, {0, on, 0, MF_CHECKED}},
      {0, 2, 0, MF_BYPOSITION, TRUE, {on, 0, 0, MF_CHECKED}},
      {10, 12, 12, MF_BYCOMMAND, TRUE, {0, 0, on, MF_CHECKED}},
      {0, 1, 3, MF_BYPOSITION, FALSE, {0, 0, on, MF_CHECKED}},  // outside the range
      {0, 9, 0, MF_BYPOSITION, FALSE, {0, 0, on, MF_CHECKED}},  // no such item
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckMenuRadioItem(menu, c.first, c.last, c.check, c.flags), c.result)
        << c.first << ".." << c.last << " " << c.check;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(marks(menu, i), c.expected[i]) << c.check << " " << i;
  }
  DestroyMenu(menu);
}

}  // namespace
