// ChooseFont: the face names the layer maps to installed fonts in a list,
// bold and italic check boxes, the size in points and a sample.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chooser_dialog.h"

namespace qor::platform::choosers {
namespace {

// The classic control ids of the font chooser.
constexpr int kFaceList = 1136;
constexpr int kSizeField = 1152;
constexpr int kBold = 1040;
constexpr int kItalic = 1041;
constexpr int kSample = 1092;
// Points and pixels are converted at this fixed ratio, not at the resolution of a device.
constexpr int kPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr int kSmallestPoints = 1;
constexpr int kLargestPoints = 200;
constexpr int kDefaultPoints = 10;
constexpr int kWidth = 380;

// The faces offered: the names the program's settings use, each mapped to
// an installed font by the layer.
constexpr const char* kFaces[] = {
    "FixedSys",        "Terminal",    "System",    "Courier New", "ＭＳ ゴシック", "ＭＳ 明朝",
    "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝", "IPAGothic", "IPAMincho",   "IPAPGothic",    "IPAPMincho",
};

// State of one ChooseFont call. font holds the starting values, and its fields without a control
// pass through unchanged; sample is the font now shown, owned here and deleted when replaced or
// when the call ends.
struct FontRun {
  LPCHOOSEFONT cf = nullptr;
  LOGFONT font{};
  int initialPoints = kDefaultPoints;
  HFONT sample = nullptr;
};

int pointsOf(const LOGFONT& lf) {
  if (lf.lfHeight == 0) return kDefaultPoints;
  // A negative height means character height and a positive one cell height; both are read as the
  // same number of pixels.
  int pixels = std::abs(static_cast<int>(lf.lfHeight));
  // Adding half the divisor rounds to the nearest point: 13 pixels give (936 + 48) / 96 = 10.
  return std::max(kSmallestPoints, (pixels * kPointsPerInch + kPixelsPerInch / 2) / kPixelsPerInch);
}

// The result stays within 1 to 200 while the user types: an empty field parses as 0 and gives 1,
// and 999 gives 200.
int pointsField(HWND dialog) {
  char text[16];
  GetDlgItemText(dialog, kSizeField, text, sizeof text);
  long value = std::strtol(text, nullptr, 10);
  if (value < kSmallestPoints) return kSmallestPoints;
  return value > kLargestPoints ? kLargestPoints : static_cast<int>(value);
}

// The LOGFONT of what the controls show.
LOGFONT chosen(HWND dialog, const FontRun& run) {
  LOGFONT lf = run.font;
  LRESULT row = SendDlgItemMessage(dialog, kFaceList, LB_GETCURSEL, 0, 0);
  // Without a selection the list returns a negative row, and the starting face name is kept.
  if (row >= 0) {
    char face[256] = "";
    // The name must leave room for its terminator in lfFaceName; a longer one is ignored. Clearing
    // the field before the copy supplies that terminator.
    if (SendDlgItemMessage(dialog, kFaceList, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0) <
        LF_FACESIZE) {
      SendDlgItemMessage(dialog, kFaceList, LB_GETTEXT, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(face));
      std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
      std::memcpy(lf.lfFaceName, face, std::strlen(face));
    }
  }
  // Weights are reduced to the two states of the check box, so a starting weight of 500 comes back
  // as FW_NORMAL.
  lf.lfWeight = IsDlgButtonChecked(dialog, kBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = IsDlgButtonChecked(dialog, kItalic) ? 1 : 0;
  int points = pointsField(dialog);
  // The height is recomputed only when the size differs from the starting one, because rounding
  // does not survive the round trip: 14 pixels show as 11 points, and 11 points would give back 15
  // pixels.
  if (points != run.initialPoints) {
    lf.lfHeight = -((points * kPixelsPerInch + kPointsPerInch / 2) / kPointsPerInch);
    // A width of 0 lets the font mapper choose one that suits the new height.
    lf.lfWidth = 0;
  }
  return lf;
}

void showSample(HWND dialog, FontRun& run) {
  LOGFONT lf = chosen(dialog, run);
  HFONT font = CreateFontIndirect(&lf);
  SendDlgItemMessage(dialog, kSample, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The old font is deleted only after the control has received the new one, so the control does
  // not hold a deleted handle.
  if (run.sample) DeleteObject(run.sample);
  run.sample = font;
}

void layOut(HWND dialog, FontRun& run) {
  int line = lineHeight(dialog);
  int column = 200;
  addControl(dialog, "STATIC", text(Text::kFontFace), SS_LEFT, 10, 10, column, line, -1);
  HWND list = addControl(dialog, "LISTBOX", "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
                         10, 14 + line, column, 150, kFaceList);
  std::vector<std::string> faces(std::begin(kFaces), std::end(kFaces));
  std::string current(run.font.lfFaceName, strnlen(run.font.lfFaceName, LF_FACESIZE));
  bool listed = false;
  for (const std::string& face : faces)
    listed = listed || lstrcmpi(face.c_str(), current.c_str()) == 0;
  // A face the list does not offer is put first, so the caller's font can be shown and selected.
  // The comparison ignores case, so "fixedsys" selects "FixedSys" and takes that spelling.
  if (!listed && !current.empty()) faces.insert(faces.begin(), current);
  for (const std::string& face : faces) {
    LRESULT row = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
    if (lstrcmpi(face.c_str(), current.c_str()) == 0)
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }
  int x = 20 + column;
  addControl(dialog, "STATIC", text(Text::kFontSize), SS_LEFT, x, 10, kWidth - x - 10, line, -1);
  HWND size = addControl(dialog, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_NUMBER, x, 14 + line, 60,
                         line + 6, kSizeField);
  // Three digits are enough for the largest size of 200.
  SendMessage(size, EM_LIMITTEXT, 3, 0);
  SetDlgItemInt(dialog, kSizeField, static_cast<UINT>(run.initialPoints), FALSE);
  int y = 30 + 2 * line;
  addControl(dialog, "BUTTON", text(Text::kBold), BS_AUTOCHECKBOX | WS_TABSTOP, x, y,
             kWidth - x - 10, line + 4, kBold);
  addControl(dialog, "BUTTON", text(Text::kItalic), BS_AUTOCHECKBOX | WS_TABSTOP, x, y + line + 10,
             kWidth - x - 10, line + 4, kItalic);
  CheckDlgButton(dialog, kBold, run.font.lfWeight >= FW_BOLD ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kItalic, run.font.lfItalic ? BST_CHECKED : BST_UNCHECKED);
  // The list starts at 14 + line and is 150 high, which leaves a gap of 10 above the sample.
  y = 24 + line + 150;
  addControl(dialog, "STATIC", text(Text::kSample), SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_BORDER, 10,
             y, kWidth - 20, 60, kSample);
  y += 70;
  int buttonHeight = line + 10;
  addControl(dialog, "BUTTON", text(Text::kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - 200, y, 90,
             buttonHeight, IDOK);
  addControl(dialog, "BUTTON", text(Text::kCancel), BS_PUSHBUTTON | WS_TABSTOP, kWidth - 100, y, 90,
             buttonHeight, IDCANCEL);
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  placeDialog(dialog, kWidth, y + buttonHeight + 10);
  // Comes last because chosen reads the list, the size field and both check boxes, which now hold
  // their starting values.
  showSample(dialog, run);
}

void accept(HWND dialog, FontRun& run) {
  LOGFONT lf = chosen(dialog, run);
  *run.cf->lpLogFont = lf;
  int points = pointsField(dialog);
  // iPointSize counts tenths of a point, so 12 points are stored as 120.
  run.cf->iPointSize = points * 10;
  run.cf->nFontType = static_cast<WORD>(
      SCREEN_FONTTYPE | (lf.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
      (lf.lfItalic ? ITALIC_FONTTYPE : 0));
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK fontProcedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* run = reinterpret_cast<FontRun*>(GetWindowLongPtr(dialog, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG:
      // Stored before the controls are made, since filling the size field can already send
      // EN_CHANGE and lead to showSample. The local run was read before this and is still null, so
      // lParam is used below.
      SetWindowLongPtr(dialog, DWL_USER, lParam);
      layOut(dialog, *reinterpret_cast<FontRun*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      if (!run) return FALSE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // The notification code matters here: the list and the field also report events such as
      // focus changes, which need no new sample.
      if ((id == kFaceList && code == LBN_SELCHANGE) || (id == kSizeField && code == EN_CHANGE) ||
          ((id == kBold || id == kItalic) && code == BN_CLICKED)) {
        showSample(dialog, *run);
      } else if (id == IDOK || (id == kFaceList && code == LBN_DBLCLK)) {
        accept(dialog, *run);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace qor::platform::choosers

BOOL ChooseFont(LPCHOOSEFONT cf) {
  using namespace qor::platform::choosers;
  setError(0);
  if (cf == nullptr || cf->lpLogFont == nullptr) {
    setError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FontRun run;
  run.cf = cf;
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
    run.font = *cf->lpLogFont;
    // Forces an end to the caller's face name before it is used as a string.
    run.font.lfFaceName[LF_FACESIZE - 1] = '\0';
  } else {
    std::strcpy(run.font.lfFaceName, "FixedSys");
    run.font.lfCharSet = SHIFTJIS_CHARSET;
  }
  run.initialPoints = (cf->Flags & CF_INITTOLOGFONTSTRUCT) ? pointsOf(run.font) : kDefaultPoints;
  INT_PTR result = runDialog(cf->hwndOwner, text(Text::kFontTitle), fontProcedure,
                             reinterpret_cast<LPARAM>(&run));
  // The sample's font outlives the dialog's controls only until here.
  if (run.sample) DeleteObject(run.sample);
  // A cancel gives 0 and leaves the error at 0, which lets the caller tell it from a dialog that
  // could not be made.
  if (result < 0) setError(CDERR_INITIALIZATION);
  return result == 1;
}
