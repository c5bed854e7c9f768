// ChooseColor: 48 basic colours and the 16 custom ones as swatch grids,
// and (opened at once with CC_FULLOPEN, else by its button) red, green
// and blue fields with a sample and a button that stores the colour as a
// custom one.
#include <cstdio>
#include <cstdlib>

#include "chooser_dialog.h"
#include "chooser_swatches.h"

namespace qor::platform::choosers {
namespace {

// The classic control ids of the colour chooser.
constexpr int kRedField = 706;
constexpr int kGreenField = 707;
constexpr int kBlueField = 708;
constexpr int kAddCustom = 712;
constexpr int kDefineCustom = 719;
constexpr int kBasicGrid = 720;
constexpr int kCustomGrid = 721;
constexpr int kSample = 709;
constexpr int kColumns = 8;
constexpr int kCustomCount = 16;
constexpr int kCell = 26;
// The grid is 8 * 26 = 208 wide; with 10 on either side this makes 228.
constexpr int kLeftWidth = kColumns * kCell + 20;
constexpr int kRightWidth = 200;

// The count 48 is repeated in markSwatch and layOut, and the grid's height there assumes 6 rows of
// kColumns; change them together.
constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 64, 64),    RGB(255, 255, 255),
};

// Lives on ChooseColor's stack while the dialog runs, and the dialog reaches it through DWL_USER.
// colour is the current choice, which the fields, sample and swatch marks follow. Its top byte
// stays clear so that it compares equal to table entries.
struct ColourRun {
  LPCHOOSECOLOR cc = nullptr;
  COLORREF colour = 0;
  // A working copy; addCustom also writes each stored colour to the caller's array.
  COLORREF custom[kCustomCount] = {};
  // The slot addCustom fills when no custom swatch is chosen.
  int nextCustom = 0;
  bool filling = false;  // the fields are being set by the dialog itself
  bool open = false;     // the custom part is shown
};

// The controls of the custom part exist from the start; opening it only shows them and widens the
// dialog.
void showCustomPart(HWND dialog, ColourRun& run, bool show) {
  run.open = show;
  for (int id : {kRedField, kGreenField, kBlueField, kAddCustom, kSample}) {
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
  }
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The field labels share one id, so GetDlgItem could not reach them all and the children are
    // walked instead.
    if (GetDlgCtrlID(c) == -2) ShowWindow(c, show ? SW_SHOW : SW_HIDE);  // the fields' labels
  }
  // The button works once: it is off while the part is open, and stays off under
  // CC_PREVENTFULLOPEN.
  EnableWindow(GetDlgItem(dialog, kDefineCustom), !show && !(run.cc->Flags & CC_PREVENTFULLOPEN));
  RECT client;
  GetClientRect(dialog, &client);
  placeDialog(dialog, kLeftWidth + (show ? kRightWidth : 0), client.bottom);
}

// Shows the colour in the fields and the sample.
void showColour(HWND dialog, ColourRun& run) {
  // Setting a field raises EN_CHANGE, whose handler would read the colour back from half-filled
  // fields. Going from red 255 to green 128, the first call would yield black and the 128 would be
  // lost.
  run.filling = true;
  SetDlgItemInt(dialog, kRedField, GetRValue(run.colour), FALSE);
  SetDlgItemInt(dialog, kGreenField, GetGValue(run.colour), FALSE);
  SetDlgItemInt(dialog, kBlueField, GetBValue(run.colour), FALSE);
  run.filling = false;
  setSampleColour(GetDlgItem(dialog, kSample), run.colour);
}

// Marks the swatch of the colour in one grid and clears the other.
void markSwatch(HWND dialog, const ColourRun& run) {
  int basic = -1, custom = -1;
  // The basic grid is searched first and the custom one only if that fails, so at most one swatch
  // is marked; -1 clears a grid.
  for (int i = 0; i < 48 && basic < 0; ++i) {
    if (kBasic[i] == run.colour) basic = i;
  }
  for (int i = 0; i < kCustomCount && basic < 0 && custom < 0; ++i) {
    // Custom colours come from the caller and may have bits in the top byte, which colour never
    // has.
    if ((run.custom[i] & 0x00FFFFFF) == run.colour) custom = i;
  }
  SendDlgItemMessage(dialog, kBasicGrid, kSwatchSetChoice, static_cast<WPARAM>(basic), 0);
  SendDlgItemMessage(dialog, kCustomGrid, kSwatchSetChoice, static_cast<WPARAM>(custom), 0);
}

// A field's value, 0 to 255 (blank or not a number: 0; more: 255).
int fieldValue(HWND dialog, int id) {
  char text[16];
  GetDlgItemText(dialog, id, text, sizeof text);
  long value = std::strtol(text, nullptr, 10);
  // Typing 300 gives 255 in the colour while the field still reads 300, since the change handler
  // does not rewrite the fields.
  return value < 0 ? 0 : (value > 255 ? 255 : static_cast<int>(value));
}

// y runs down the left column, and the custom part is placed to its right. Labels with id -1 stay
// visible, while those with -2 are switched by showCustomPart. Creation order is also the Tab
// order.
void layOut(HWND dialog, ColourRun& run) {
  int line = lineHeight(dialog);
  int y = 10;
  addControl(dialog, "STATIC", text(Text::kBasicColours), SS_LEFT, 10, y, kLeftWidth - 20, line,
             -1);
  y += line + 4;
  HWND basic = addControl(dialog, kSwatchClass, "", WS_TABSTOP, 10, y, kColumns * kCell, 6 * kCell,
                          kBasicGrid);
  // The column count travels in the low word and the number of colours in the high word.
  SendMessage(basic, kSwatchSetColours, MAKEWPARAM(kColumns, 48), reinterpret_cast<LPARAM>(kBasic));
  y += 6 * kCell + 8;
  addControl(dialog, "STATIC", text(Text::kCustomColours), SS_LEFT, 10, y, kLeftWidth - 20, line,
             -1);
  y += line + 4;
  HWND custom = addControl(dialog, kSwatchClass, "", WS_TABSTOP, 10, y, kColumns * kCell, 2 * kCell,
                           kCustomGrid);
  SendMessage(custom, kSwatchSetColours, MAKEWPARAM(kColumns, kCustomCount),
              reinterpret_cast<LPARAM>(run.custom));
  y += 2 * kCell + 10;
  int buttonHeight = line + 10;
  addControl(dialog, "BUTTON", text(Text::kDefineCustom), BS_PUSHBUTTON | WS_TABSTOP, 10, y,
             kColumns * kCell, buttonHeight, kDefineCustom);
  y += buttonHeight + 10;
  // (208 - 10) / 2 = 99, so OK covers 10 to 109 and Cancel 119 to 218, ending flush with the grid.
  int half = (kColumns * kCell - 10) / 2;
  addControl(dialog, "BUTTON", text(Text::kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, 10, y, half,
             buttonHeight, IDOK);
  addControl(dialog, "BUTTON", text(Text::kCancel), BS_PUSHBUTTON | WS_TABSTOP, 20 + half, y, half,
             buttonHeight, IDCANCEL);
  // The left column alone sets the height, and the custom part has to fit within it.
  int height = y + buttonHeight + 10;

  int x = kLeftWidth;
  addControl(dialog, kSampleClass, "", 0, x, 10 + line + 4, kRightWidth - 10, 3 * kCell, kSample);
  // Repeats the sample's top, then adds its height and a gap of 12; move the two together.
  int fieldTop = 10 + line + 4 + 3 * kCell + 12;
  const struct {
    Text label;
    int id;
  } fields[] = {{Text::kRed, kRedField}, {Text::kGreen, kGreenField}, {Text::kBlue, kBlueField}};
  for (const auto& f : fields) {
    addControl(dialog, "STATIC", text(f.label), SS_LEFT, x, fieldTop + 3, 90, line, -2);
    HWND field = addControl(dialog, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_NUMBER, x + 100,
                            fieldTop, 60, line + 6, f.id);
    SendMessage(field, EM_LIMITTEXT, 3, 0);
    fieldTop += line + 14;
  }
  addControl(dialog, "BUTTON", text(Text::kAddCustom), BS_PUSHBUTTON | WS_TABSTOP, x, fieldTop + 4,
             kRightWidth - 10, buttonHeight, kAddCustom);
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  // showCustomPart takes its height from the client area set here, so layOut has to run before it.
  placeDialog(dialog, kLeftWidth, height);
}

void addCustom(HWND dialog, ColourRun& run) {
  int slot = static_cast<int>(SendDlgItemMessage(dialog, kCustomGrid, kSwatchGetChoice, 0, 0));
  // A chosen custom swatch is overwritten. Otherwise the slots are filled in turn, going from 15
  // back to 0.
  if (slot < 0 || slot >= kCustomCount) {
    slot = run.nextCustom;
    run.nextCustom = (run.nextCustom + 1) % kCustomCount;
  }
  run.custom[slot] = run.colour;
  // Written at once, so a stored colour remains with the caller even if the dialog is cancelled.
  if (run.cc->lpCustColors) run.cc->lpCustColors[slot] = run.colour;
  SendDlgItemMessage(dialog, kCustomGrid, kSwatchSetColours, MAKEWPARAM(kColumns, kCustomCount),
                     reinterpret_cast<LPARAM>(run.custom));
  SendDlgItemMessage(dialog, kCustomGrid, kSwatchSetChoice, static_cast<WPARAM>(slot), 0);
}

void onCommand(HWND dialog, ColourRun& run, int id, int code) {
  switch (id) {
    case kBasicGrid:
    case kCustomGrid: {
      if (code != kSwatchChanged) return;
      int choice = static_cast<int>(SendDlgItemMessage(dialog, id, kSwatchGetChoice, 0, 0));
      if (choice < 0) return;
      run.colour = static_cast<COLORREF>(SendDlgItemMessage(dialog, id, kSwatchGetColour,
                                                            static_cast<WPARAM>(choice), 0)) &
                   0x00FFFFFF;
      // Clears the other grid, so the two never show a choice at the same time.
      SendDlgItemMessage(dialog, id == kBasicGrid ? kCustomGrid : kBasicGrid, kSwatchSetChoice,
                         static_cast<WPARAM>(-1), 0);
      showColour(dialog, run);
      return;
    }
    case kRedField:
    case kGreenField:
    case kBlueField:
      // Changes made by showColour itself are ignored.
      if (code != EN_CHANGE || run.filling) return;
      run.colour = RGB(fieldValue(dialog, kRedField), fieldValue(dialog, kGreenField),
                       fieldValue(dialog, kBlueField));
      // showColour is not used here: rewriting the field being typed in would send its caret back
      // to the start.
      setSampleColour(GetDlgItem(dialog, kSample), run.colour);
      markSwatch(dialog, run);
      return;
    case kAddCustom:
      addCustom(dialog, run);
      return;
    case kDefineCustom:
      showCustomPart(dialog, run, true);
      return;
    case IDOK:
      // The caller's result is written on OK alone; Cancel leaves it as it was.
      run.cc->rgbResult = run.colour;
      EndDialog(dialog, 1);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

INT_PTR CALLBACK colourProcedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<ColourRun*>(GetWindowLongPtr(dialog, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWL_USER, lParam);
      run = reinterpret_cast<ColourRun*>(lParam);
      layOut(dialog, *run);
      // CC_PREVENTFULLOPEN overrides CC_FULLOPEN.
      showCustomPart(dialog, *run,
                     (run->cc->Flags & CC_FULLOPEN) && !(run->cc->Flags & CC_PREVENTFULLOPEN));
      showColour(dialog, *run);
      markSwatch(dialog, *run);
      return TRUE;
    case WM_COMMAND:
      // run is still null for messages that arrive before WM_INITDIALOG has stored it.
      if (run) onCommand(dialog, *run, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace qor::platform::choosers

BOOL ChooseColor(LPCHOOSECOLOR cc) {
  using namespace qor::platform::choosers;
  setError(0);
  if (cc == nullptr) {
    setError(CDERR_INITIALIZATION);
    return FALSE;
  }
  ColourRun run;
  run.cc = cc;
  // Without CC_RGBINIT the caller's rgbResult is ignored and the choice starts at black.
  run.colour = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0x00FFFFFF) : RGB(0, 0, 0);
  for (int i = 0; i < kCustomCount; ++i)
    run.custom[i] = cc->lpCustColors ? cc->lpCustColors[i] : RGB(255, 255, 255);
  INT_PTR result = runDialog(cc->hwndOwner, text(Text::kColourTitle), colourProcedure,
                             reinterpret_cast<LPARAM>(&run));
  // OK ends with 1 and Cancel with 0. Both leave the error at 0, so a caller that gets FALSE can
  // tell a cancelled dialog from one that failed.
  if (result < 0) setError(CDERR_INITIALIZATION);
  return result == 1;
}
