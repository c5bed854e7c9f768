/*
 * Runs the common open and save dialogs through one helper that fills the structure and gives the
 * focus back afterwards. The caller's path buffer carries the initial name in and the chosen path
 * out.
 */
#include "shell/choosers.h"

#include <cstring>

#include "shell/paths.h"
#include "shell/text_functions.h"
#include "win/choosers.h"

namespace {

// The path buffer must hold kChooserPathBytes, as that size is passed on whatever the caller
// really has.
int runFileChooser(BOOL (*chooser)(LPOPENFILENAME), HWND owner, LPCSTR initialDirectory,
                   LPCSTR title, LPSTR path, DWORD flags) {
  HWND focus = GetFocus();
  // An empty path becomes the pattern "*.*", and may still hold it after a cancel.
  if (path[0] == '\0') copyBounded(path, "*.*", kChooserPathBytes);
  OPENFILENAME ofn;
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = path;
  ofn.nMaxFile = kChooserPathBytes;
  ofn.lpstrInitialDir = initialDirectory;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  BOOL chosen = chooser(&ofn);
  if (focus != nullptr) SetFocus(focus);
  return chosen;
}

}  // namespace

int chooseOpenFile(HWND owner, LPCSTR initialDirectory, LPCSTR title, LPSTR path) {
  char folder[kPathBytes];
  LPCSTR initial = nullptr;
  if (initialDirectory != nullptr) {
    // copyTrimmedPath takes no size, so the directory is cut to kPathBytes before it is trimmed
    // into folder.
    char bounded[kPathBytes];
    copyBounded(bounded, initialDirectory, sizeof bounded);
    copyTrimmedPath(folder, bounded);
    initial = folder;
  }
  return runFileChooser(GetOpenFileName, owner, initial, title, path,
                        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
}

int chooseSaveFile(HWND owner, LPCSTR initialDirectory, LPCSTR title, LPSTR path) {
  return runFileChooser(GetSaveFileName, owner, initialDirectory, title, path,
                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
}
