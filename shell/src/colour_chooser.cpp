/*
 * Shows the common colour dialog, starting from the caller's colour, and changes that colour only
 * when the user confirms.
 */
#include <cstring>

#include "shell/choosers.h"
#include "shell/settings.h"
#include "win/choosers.h"

namespace {

constexpr int kCustomColours = 16;

}  // namespace

int chooseColour(HWND owner, COLORREF* colour) {
  bool autoCursor = Settings.Startup.AutoCursoronDialog != 0;
  POINT mouse{};
  if (autoCursor) GetCursorPos(&mouse);
  COLORREF custom[kCustomColours];
  for (COLORREF& c : custom) c = 0xFFFFFFFF;
  CHOOSECOLOR cc;
  std::memset(&cc, 0, sizeof cc);
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = *colour;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  BOOL chosen = ChooseColor(&cc);
  // Puts the pointer back where it was before the dialog, after a cancel as well.
  if (autoCursor) SetCursorPos(mouse.x, mouse.y);
  if (!chosen) return 0;
  *colour = cc.rgbResult;
  // ColourTable holds copies, so a changed setting reaches it only through this call.
  copyColoursToTable();
  return 1;
}
