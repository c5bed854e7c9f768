/*
 * Holds the defaults for fonts and colours and moves them between Settings and the registry. Fonts
 * go through member tables that reading and writing share, so both use the same value names;
 * colours are described by a table that other code can process. The drawing colours are copied
 * into ColourTable separately, so a change in Settings.Color shows there only after
 * copyColoursToTable.
 */
#include <cstring>
#include <vector>

#include "settings_values.h"
#include "shell/font_metrics.h"
#include "shell/reg_values.h"
#include "shell/text_functions.h"
#include "shell/window_settings.h"

// Slots 0, 1 and 10 to 14 are filled by copyColoursToTable; slots 2 to 9 keep the fixed colours
// given here.
COLORREF ColourTable[kColourTableSize] = {
    0,
    0,
    RGB(0, 0, 0),
    RGB(0, 0, 255),
    RGB(255, 0, 0),
    RGB(255, 0, 255),
    RGB(0, 255, 0),
    RGB(0, 255, 255),
    RGB(255, 255, 0),
    RGB(255, 255, 255),
};

namespace {

// Used when no font can be measured, as in a program without a display.
constexpr LONG kFallbackSystemFontHeight = 16;

struct NamedFont {
  const char* name;
  LOGFONT* font;
};

// Pairs each registry subkey name with the live font in Settings, so reading through the pointers
// changes the settings directly. A font missing here is neither read nor written.
std::vector<NamedFont> fonts() {
  FontSettings& f = Settings.Fonts;
  return {{"ViewFont", &f.ViewFont},           {"BGFont", &f.BGFont},
          {"NetSelectFont", &f.NetSelectFont}, {"LineEditFont", &f.LineEditFont},
          {"ExtensionFont", &f.ExtensionFont}, {"StatusFont", &f.StatusFont},
          {"MenuFont", &f.MenuFont},           {"DialFont", &f.DialFont},
          {"BinaryFont", &f.BinaryFont}};
}

// The height of the stock system font, measured on the desktop.
LONG systemFontHeight() {
  TEXTMETRIC metrics{};
  return measureFont(LOGFONT{}, &metrics, true, SYSTEM_FONT) && metrics.tmHeight > 0
             ? metrics.tmHeight
             : kFallbackSystemFontHeight;
}

// Byte members are listed apart from the LONG ones because the registry stores both as DWORDs and
// these need narrowing.
struct ByteField {
  const char* name;
  BYTE LOGFONT::*member;
};
constexpr ByteField kByteFields[] = {{"Italic", &LOGFONT::lfItalic},
                                     {"UnderLine", &LOGFONT::lfUnderline},
                                     {"StrikeOut", &LOGFONT::lfStrikeOut},
                                     {"CharSet", &LOGFONT::lfCharSet},
                                     {"Precision", &LOGFONT::lfOutPrecision},
                                     {"Quality", &LOGFONT::lfQuality},
                                     {"PitchAndFamily", &LOGFONT::lfPitchAndFamily}};
struct LongField {
  const char* name;
  LONG LOGFONT::*member;
};
constexpr LongField kLongFields[] = {{"Height", &LOGFONT::lfHeight},
                                     {"Width", &LOGFONT::lfWidth},
                                     {"Escapement", &LOGFONT::lfEscapement},
                                     {"Orientation", &LOGFONT::lfOrientation},
                                     {"Weight", &LOGFONT::lfWeight}};

}  // namespace

void setDefaultFontsAndColours() {
  LOGFONT base{};
  // A negative height asks for character height without internal leading: a measured 16 becomes
  // -16.
  base.lfHeight = -systemFontHeight();
  base.lfCharSet = SHIFTJIS_CHARSET;
  copyBounded(base.lfFaceName, "FixedSys", LF_FACESIZE);
  FontSettings& f = Settings.Fonts;
  f.ViewFont = f.BGFont = f.LineEditFont = f.ExtensionFont = f.MenuFont = f.BinaryFont = base;
  f.DialFont = base;
  f.DialFont.lfWeight = FW_BOLD;
  f.StatusFont = base;
  f.StatusFont.lfHeight = -15;
  copyBounded(f.StatusFont.lfFaceName, "ＭＳ 明朝", LF_FACESIZE);
  // Copied after the status font got its own height and face, so both share them.
  f.NetSelectFont = f.StatusFont;

  ColorSettings& c = Settings.Color;
  c.ViewBack = c.BackLogBack = c.EditBack = GetSysColor(COLOR_WINDOW);
  c.ViewText = c.BackLogText = c.EditText = GetSysColor(COLOR_WINDOWTEXT);
  c.BackLogBar = GetSysColor(COLOR_SCROLLBAR);
  // COLORREF runs blue, green, red from the high byte: 0xC8C800 is blue 200, green 200, red 0, a
  // cyan.
  c.BackLogCR = 0xC8C800;
  c.BackLogTAB = 0x00C800;
  c.NetBack = c.DialBack = c.BinaryBack = GetSysColor(COLOR_BTNFACE);
  c.NetText = GetSysColor(COLOR_BTNTEXT);
  c.NetLineUpLeft = 0xFFFFFF;
  c.NetLineDownRight = 0x000000;
  c.BinaryBackShadow = GetSysColor(COLOR_BTNSHADOW);
  c.StatusBack = c.StatusBox = GetSysColor(COLOR_MENU);
  c.StatusText = GetSysColor(COLOR_MENUTEXT);
}

void copyColoursToTable() {
  const ColorSettings& c = Settings.Color;
  ColourTable[0] = c.ViewBack;
  ColourTable[1] = c.ViewText;
  ColourTable[10] = c.BackLogBack;
  ColourTable[11] = c.BackLogText;
  ColourTable[12] = c.BackLogBar;
  ColourTable[13] = c.BackLogCR;
  ColourTable[14] = c.BackLogTAB;
}

// A missing subkey leaves the font as it was, so defaults set beforehand survive.
void regReadFont(HKEY key, LPCSTR subKey, LOGFONT* font) {
  HKEY sub = nullptr;
  if (RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) return;
  for (const LongField& f : kLongFields) regReadDword(sub, f.name, &(font->*f.member));
  for (const ByteField& f : kByteFields) {
    // Read into an int first: a DWORD written straight into a one-byte member would overwrite its
    // neighbours. A value is cut to its low byte, so 300 would become 44.
    int value = font->*f.member;
    if (regReadDword(sub, f.name, &value)) font->*f.member = static_cast<BYTE>(value);
  }
  regReadString(sub, "FaceName", font->lfFaceName, LF_FACESIZE);
  // Clip precision is not among the stored values, so it is reset here whatever the font held
  // before.
  font->lfClipPrecision = 0;
  RegCloseKey(sub);
}

int regWriteFont(HKEY key, LPCSTR subKey, const LOGFONT* font) {
  HKEY sub = nullptr;
  if (RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  // The write stands left of "&& ok", so one failure does not stop the later values from being
  // written; ok only remembers that something failed.
  bool ok = true;
  for (const LongField& f : kLongFields)
    ok = regWriteDword(sub, f.name, font->*f.member) == ERROR_SUCCESS && ok;
  for (const ByteField& f : kByteFields)
    ok = regWriteDword(sub, f.name, font->*f.member) == ERROR_SUCCESS && ok;
  ok = regWriteString(sub, "FaceName", font->lfFaceName) == ERROR_SUCCESS && ok;
  // The close comes first in the expression, so the key is closed even when a value failed, and a
  // failing close also makes the result 0.
  return closeWrittenKey(sub) && ok;
}

// Without a Fonts key every font keeps its present value.
void readFonts(HKEY terminal) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(terminal, "Fonts", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (const NamedFont& f : fonts()) regReadFont(key, f.name, f.font);
  RegCloseKey(key);
}

int writeFonts(HKEY terminal) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(terminal, "Fonts", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  int ok = 1;
  // Unlike &&, the &= always calls regWriteFont, so the remaining fonts are still written after a
  // failure.
  for (const NamedFont& f : fonts()) ok &= regWriteFont(key, f.name, f.font);
  return closeWrittenKey(key) && ok;
}

// The entries point into Settings.Color itself, so whoever reads values through the table changes
// the settings in place. The names are registry value names: renaming one loses what users have
// stored under it.
KeyTable colourValues() {
  ColorSettings& c = Settings.Color;
  struct Named {
    const char* name;
    COLORREF* value;
  };
  const Named named[] = {{"ViewBack", &c.ViewBack},
                         {"ViewText", &c.ViewText},
                         {"BackLogBack", &c.BackLogBack},
                         {"BackLogText", &c.BackLogText},
                         {"BackLogBar", &c.BackLogBar},
                         {"BackLogCR", &c.BackLogCR},
                         {"BackLogTAB", &c.BackLogTAB},
                         {"NetBack", &c.NetBack},
                         {"NetText", &c.NetText},
                         {"NetLineUpLeft", &c.NetLineUpLeft},
                         {"NetLineDownRight", &c.NetLineDownRight},
                         {"DialBack", &c.DialBack},
                         {"BinaryBack", &c.BinaryBack},
                         {"BinaryBackShadow", &c.BinaryBackShadow},
                         {"EditBack", &c.EditBack},
                         {"EditText", &c.EditText},
                         {"StatusBack", &c.StatusBack},
                         {"StatusBox", &c.StatusBox},
                         {"StatusText", &c.StatusText}};
  KeyTable table{"Color", {}};
  for (const Named& n : named) table.values.push_back({n.name, Form::Dword, n.value, 0});
  return table;
}
