// Fonts and colours of the settings tree, the colour table and the view
// palette.
#include <cstring>

#include "shell/settings.h"
#include "shell/window_settings.h"
#include "shell_test_support.h"

namespace {

// The global blocks are allocated after the registry is set up and freed before it is torn down,
// so they exist for the whole of each test.
class ShellFontsColours : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(allocGlobalBlocks(), 1);
  }
  void TearDown() override {
    freeGlobalBlocks();
    RegistryTest::TearDown();
  }
};

TEST_F(ShellFontsColours, Defaults) {
  loadSettings();
  const FontSettings& f = Settings.Fonts;
  EXPECT_LT(f.ViewFont.lfHeight, 0);
  EXPECT_STREQ(f.ViewFont.lfFaceName, "FixedSys");
  EXPECT_EQ(f.ViewFont.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(f.DialFont.lfWeight, FW_BOLD);
  EXPECT_EQ(f.StatusFont.lfHeight, -15);
  EXPECT_STREQ(f.NetSelectFont.lfFaceName, "ＭＳ 明朝");
  EXPECT_EQ(Settings.Color.BackLogCR, 0xC8C800u);
  EXPECT_EQ(ColourTable[0], GetSysColor(COLOR_WINDOW));
  // A COLORREF keeps blue in its high byte and red in its low one, so 0xFF0000 is blue.
  EXPECT_EQ(ColourTable[3], 0xFF0000u);  // blue
  // Entry 13 mirrors BackLogCR, checked above with the same value.
  EXPECT_EQ(ColourTable[13], 0xC8C800u);
}

TEST_F(ShellFontsColours, FontsAndColoursRoundTrip) {
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  loadSettings();
  Settings.Fonts.BGFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  Settings.Fonts.BGFont.lfItalic = 1;
  Settings.Fonts.BGFont.lfHeight = -21;
  Settings.Fonts.BGFont.lfClipPrecision = 3;  // not stored
  std::strcpy(Settings.Fonts.BGFont.lfFaceName, "ゴシック");
  Settings.Color.ViewText = 0x123456;
  Settings.Color.StatusText = 0x00FF00;
  ASSERT_EQ(saveSettings(), 1);
  // Wipes the values just saved, so those checked below must have come from the registry.
  setDefaultSettings();
  loadSettings();
  EXPECT_EQ(Settings.Fonts.BGFont.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
  EXPECT_EQ(Settings.Fonts.BGFont.lfItalic, 1);
  EXPECT_EQ(Settings.Fonts.BGFont.lfHeight, -21);
  EXPECT_EQ(Settings.Fonts.BGFont.lfClipPrecision, 0);
  EXPECT_STREQ(Settings.Fonts.BGFont.lfFaceName, "ゴシック");
  EXPECT_EQ(Settings.Color.ViewText, 0x123456u);
  EXPECT_EQ(Settings.Color.StatusText, 0x00FF00u);
  // Loading refreshes the colour table as well: entry 1 follows ViewText without a separate copy.
  EXPECT_EQ(ColourTable[1], 0x123456u);
}

TEST_F(ShellFontsColours, ExtensionFontFollowsTheViewFont) {
  HKEY view = createKey("Software\\Olvento\\Terminal\\Fonts\\ViewFont");
  setDword(view, "Height", static_cast<DWORD>(-30));
  setDword(view, "Width", 12);
  RegCloseKey(view);
  HKEY extension = createKey("Software\\Olvento\\Terminal\\Fonts\\ExtensionFont");
  // Stored to be ignored: height and width come from the view font, so -30 is expected and not
  // -99, while weight and character set are the extension font's own.
  setDword(extension, "Height", static_cast<DWORD>(-99));
  setDword(extension, "Weight", 700);
  setDword(extension, "CharSet", 0x1FF);  // only the low byte is taken
  RegCloseKey(extension);
  loadSettings();
  EXPECT_EQ(Settings.Fonts.ExtensionFont.lfHeight, -30);
  EXPECT_EQ(Settings.Fonts.ExtensionFont.lfWidth, 12);
  EXPECT_EQ(Settings.Fonts.ExtensionFont.lfWeight, 700);
  EXPECT_EQ(Settings.Fonts.ExtensionFont.lfCharSet, 0xFF);
}

TEST_F(ShellFontsColours, ViewPaletteHoldsTheColourTable) {
  loadSettings();
  // Three different channel values, so a mix-up of red, green and blue would show.
  Settings.Color.ViewBack = RGB(1, 2, 3);
  // Needed before the palette is made, since createViewPalette reads the table and not the
  // settings.
  copyColoursToTable();
  HPALETTE palette = createViewPalette(nullptr);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[kColourTableSize] = {};
  EXPECT_EQ(GetPaletteEntries(palette, 0, kColourTableSize, entries),
            static_cast<UINT>(kColourTableSize));
  EXPECT_EQ(entries[0].peRed, 1);
  EXPECT_EQ(entries[0].peGreen, 2);
  EXPECT_EQ(entries[0].peBlue, 3);
  EXPECT_EQ(entries[4].peRed, 255);  // red
  EXPECT_EQ(entries[4].peBlue, 0);
  HPALETTE next = createViewPalette(palette);  // the old one is deleted
  EXPECT_NE(next, nullptr);
  // The first palette went with the second call, so this is the one left to delete.
  DeleteObject(next);
}

}  // namespace
