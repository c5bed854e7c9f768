#include "shell/help.h"

#include "shell/home.h"
#include "shell/paths.h"
#include "shell/resource.h"
#include "shell/text_functions.h"

namespace {

bool isFile(LPCSTR path) {
  DWORD attributes = GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The help file's path: the install folder's copy (a bare name is looked
// for there only), else the home folder's.
bool findHelpFile(LPSTR path) {
  OFSTRUCT found{};
  if (OpenFile(kHelpFileName, &found, OF_EXIST) != HFILE_ERROR && found.szPathName[0] != '\0') {
    copyBounded(path, found.szPathName, kPathBytes);
    return true;
  }
  if (homeDirectory[0] == '\0') computeHomeDirectory();
  if (homeDirectory[0] == '\0') return false;
  makeHomePath(path, kHelpFileName);
  return isFile(path);
}

}  // namespace

BOOL showHelp(HWND owner, UINT keywordId) {
  char path[kPathBytes] = "";
  if (!findHelpFile(path)) return 0;
  if (keywordId == 0) return WinHelp(owner, path, HELP_CONTENTS, 0);
  char keyword[kHelpKeywordBytes] = "";
  loadText(keywordId, keyword, sizeof keyword);
  return WinHelp(owner, path, HELP_KEY, reinterpret_cast<ULONG_PTR>(keyword));
}
