// GetOpenFileName and GetSaveFileName: the name field, the file list of
// the current pattern, the folder list with "[..]" and the drive, OK and
// Cancel, on the list-box directory calls (which move the current
// directory as the user moves).
#include <limits.h>

#include <cstring>
#include <string>

#include "chooser_dialog.h"

namespace qor::platform::choosers {
namespace {

// The classic control ids of the file choosers.
constexpr int kNameField = 1152;
constexpr int kFileList = 1120;
constexpr int kFolderList = 1121;
constexpr int kFolderPath = 1088;
constexpr UINT kFileKinds = DDL_READWRITE | DDL_READONLY;
constexpr UINT kFolderKinds = DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_DRIVES;
constexpr DWORD kPathSize = PATH_MAX;
constexpr int kWidth = 440;
constexpr int kListHeight = 170;

// State of one chooser call. It lives on the stack of runFileChooser, and the dialog holds a bare
// pointer to it, which stays valid because the dialog is modal.
struct FileRun {
  LPOPENFILENAME ofn = nullptr;
  bool save = false;
  std::string pattern = "*.*";
  const char* title = "";
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool hasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Offset of the part after the last separator, or 0 without one: "C:\a\b.txt" gives 5. CharNext
// steps over whole double-byte characters, so a trail byte equal to the backslash is not taken for
// a separator.
size_t nameOffset(const std::string& path) {
  size_t offset = 0;
  for (LPCSTR p = path.c_str(); *p != '\0'; p = CharNext(p)) {
    if (isSeparator(*p)) offset = static_cast<size_t>(p - path.c_str()) + 1;
  }
  return offset;
}

bool isFolder(const std::string& path) {
  DWORD attributes = GetFileAttributes(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The pattern a filter lists: its chosen pair's first pattern.
std::string filterPattern(const OPENFILENAME& ofn) {
  if (ofn.lpstrFilter == nullptr || ofn.lpstrFilter[0] == '\0') return "*.*";
  LPCSTR p = ofn.lpstrFilter;
  // Filter pairs count from 1; an index of 0 is treated as the first pair.
  DWORD pair = ofn.nFilterIndex > 0 ? ofn.nFilterIndex : 1;
  std::string pattern;
  // The filter is a run of description and pattern strings closed by an empty one. The first
  // pattern is kept as a fallback: with "Text", "*.txt", "All", "*.*", index 2 gives "*.*", while
  // index 9 runs off the end and leaves "*.txt".
  for (DWORD i = 1; *p != '\0'; ++i) {
    p += std::strlen(p) + 1;  // the description
    if (*p == '\0') break;
    if (i == pair || pattern.empty()) pattern = p;
    if (i == pair) break;
    p += std::strlen(p) + 1;
  }
  // Only the first of several alternatives is listed, so "*.c;*.h" becomes "*.c".
  pattern = pattern.substr(0, pattern.find(';'));
  return pattern.empty() ? "*.*" : pattern;
}

// Lists the files of the pattern and the folders of the current directory.
void refresh(HWND dialog, const FileRun& run) {
  // DlgDirList may write to the buffer it is given, so it gets a copy and run.pattern stays whole.
  std::string files = run.pattern;
  DlgDirList(dialog, files.data(), kFileList, 0, kFileKinds);
  char folders[] = "*.*";
  DlgDirList(dialog, folders, kFolderList, kFolderPath, kFolderKinds);
}

void focusName(HWND dialog) {
  HWND field = GetDlgItem(dialog, kNameField);
  SetFocus(field);
  SendMessage(field, EM_SETSEL, 0, -1);
}

// Lists `spec` (a folder and a pattern, or a folder); false when the
// folder is missing.
bool moveTo(HWND dialog, FileRun& run, const std::string& folder, const std::string& pattern) {
  std::string spec = folder + pattern;
  std::string copy = spec;
  // This call also makes the folder of the spec current. That is why refresh can then list with
  // the bare pattern, and why run.pattern is replaced only after success.
  if (!DlgDirList(dialog, copy.data(), kFileList, 0, kFileKinds)) return false;
  run.pattern = pattern;
  refresh(dialog, run);
  return true;
}

void openSelectedFolder(HWND dialog, FileRun& run) {
  char selected[kPathSize];
  // Zero means the selection is not a folder or drive, and there is nowhere to move.
  if (!DlgDirSelectEx(dialog, selected, sizeof selected, kFolderList)) return;
  moveTo(dialog, run, selected, run.pattern);
}

std::string currentDirectory() {
  char current[kPathSize];
  DWORD length = GetCurrentDirectory(sizeof current, current);
  // A buffer that is too small makes the call return the size it needs, so a length at or above
  // the buffer size counts as failure and gives an empty string. fullPath follows the same rule.
  return length > 0 && length < sizeof current ? std::string(current) : std::string();
}

// The name's absolute form, "." and ".." resolved.
std::string fullPath(const std::string& name) {
  char full[kPathSize];
  DWORD length = GetFullPathName(name.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full) : std::string();
}

void complain(HWND dialog, const FileRun& run, Text which, const std::string& name) {
  MessageBox(dialog, format(which, name).c_str(), run.title, MB_OK | MB_ICONEXCLAMATION);
  focusName(dialog);
}

// Copies as many whole characters as fit with the terminator. With size 4 and three double-byte
// characters, the first ends at 2 and fits in 3 bytes, the second would end at 4, so 2 bytes are
// copied.
void copyBounded(LPSTR to, DWORD size, const std::string& from) {
  if (to == nullptr || size == 0) return;
  size_t length = 0;
  for (LPCSTR p = from.c_str(); *p != '\0';) {
    LPCSTR next = CharNext(p);
    if (static_cast<size_t>(next - from.c_str()) > size - 1) break;
    length = static_cast<size_t>(next - from.c_str());
    p = next;
  }
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

void finish(HWND dialog, FileRun& run, const std::string& path) {
  OPENFILENAME& ofn = *run.ofn;
  // The terminator needs room too: a path of 259 bytes needs nMaxFile of at least 260. Otherwise
  // the dialog ends with 0 and the caller finds the reason in the thread's error.
  if (path.size() + 1 > ofn.nMaxFile) {
    setError(FNERR_BUFFERTOOSMALL);
    EndDialog(dialog, 0);
    return;
  }
  std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
  size_t name = nameOffset(path);
  size_t dot = path.rfind('.');
  ofn.nFileOffset = static_cast<WORD>(name);
  // The extension offset points after the last dot, but only a dot in the name counts.
  // "/home/a.txt" has its name at 6 and extension at 8; "/a.b/c" has no extension, so the offset
  // is 6, the position of the terminator.
  ofn.nFileExtension =
      static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : path.size());
  if (ofn.lpstrFileTitle) copyBounded(ofn.lpstrFileTitle, ofn.nMaxFileTitle, path.substr(name));
  EndDialog(dialog, 1);
}

// OK with the name field's text.
void accept(HWND dialog, FileRun& run) {
  char typed[kPathSize];
  GetDlgItemText(dialog, kNameField, typed, sizeof typed);
  std::string text = typed;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return;
  size_t cut = nameOffset(text);
  if (hasWildcard(text.substr(cut))) {
    if (!moveTo(dialog, run, text.substr(0, cut), text.substr(cut))) {
      complain(dialog, run, Text::kPathMissing, text);
      return;
    }
    // The folder part is dropped from the field because that folder is now current; keeping it
    // would apply a relative folder twice at the next OK.
    SetDlgItemText(dialog, kNameField, run.pattern.c_str());
    focusName(dialog);
    return;
  }
  // Relative names resolve against the current directory, which the list calls keep equal to the
  // folder on display.
  std::string full = fullPath(text);
  if (full.empty()) {
    complain(dialog, run, Text::kPathMissing, text);
    return;
  }
  // Typing a folder's name opens it with the pattern in force instead of returning it as a file.
  if (isFolder(full)) {
    moveTo(dialog, run, full + "/", run.pattern);
    SetDlgItemText(dialog, kNameField, run.pattern.c_str());
    focusName(dialog);
    return;
  }
  std::string folder = full.substr(0, nameOffset(full));
  bool folderThere = isFolder(folder.empty() ? "/" : folder);
  DWORD flags = run.ofn->Flags;
  // Requiring the file implies requiring its folder. With neither flag a path in a missing folder
  // is accepted as typed.
  if (!folderThere && (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST))) {
    complain(dialog, run, Text::kPathMissing, text);
    return;
  }
  bool exists = GetFileAttributes(full.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!exists && (flags & OFN_FILEMUSTEXIST)) {
    complain(dialog, run, Text::kFileMissing, text);
    return;
  }
  // Any answer but yes leaves the dialog open with the name selected, ready to be changed.
  if (exists && run.save && (flags & OFN_OVERWRITEPROMPT)) {
    if (MessageBox(dialog, format(Text::kReplace, full).c_str(), run.title,
                   MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      focusName(dialog);
      return;
    }
  }
  finish(dialog, run, full);
}

void layOut(HWND dialog) {
  int line = lineHeight(dialog);
  // Two equal columns with margins of 10 around and between them: (440 - 30) / 2 = 205, so the
  // right one starts at 225.
  int column = (kWidth - 30) / 2;
  int right = 20 + column;
  addControl(dialog, "STATIC", text(Text::kFileName), SS_LEFT, 10, 10, column, line, -1);
  HWND field = addControl(dialog, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10,
                          14 + line, column, line + 6, kNameField);
  // The name field ends at 20 + 2 * line, which leaves a gap of 6 above the lists.
  int listTop = 26 + 2 * line;
  addControl(dialog, "LISTBOX", "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 10, listTop,
             column, kListHeight, kFileList);
  addControl(dialog, "STATIC", text(Text::kFolders), SS_LEFT, right, 10, column, line, -1);
  addControl(dialog, "STATIC", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, right, 17 + line, column, line,
             kFolderPath);
  addControl(dialog, "LISTBOX", "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, right,
             listTop, column, kListHeight, kFolderList);
  int buttonTop = listTop + kListHeight + 12, buttonHeight = line + 10, buttonWidth = 90;
  addControl(dialog, "BUTTON", text(Text::kOk), BS_DEFPUSHBUTTON | WS_TABSTOP,
             kWidth - 2 * buttonWidth - 20, buttonTop, buttonWidth, buttonHeight, IDOK);
  addControl(dialog, "BUTTON", text(Text::kCancel), BS_PUSHBUTTON | WS_TABSTOP,
             kWidth - buttonWidth - 10, buttonTop, buttonWidth, buttonHeight, IDCANCEL);
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  placeDialog(dialog, kWidth, buttonTop + buttonHeight + 10);
  // One less than the buffer in accept, so the longest typed text still fits with its terminator.
  SendMessage(field, EM_LIMITTEXT, kPathSize - 1, 0);
}

// The starting folder and name from the initial directory and the buffer.
void start(HWND dialog, FileRun& run) {
  const OPENFILENAME& ofn = *run.ofn;
  if (ofn.lpstrInitialDir && ofn.lpstrInitialDir[0] != '\0')
    SetCurrentDirectory(ofn.lpstrInitialDir);
  run.pattern = filterPattern(ofn);
  // The length is bounded by nMaxFile, so a buffer without a terminator is not read past its end.
  std::string initial =
      ofn.lpstrFile ? std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile)) : "";
  size_t cut = nameOffset(initial);
  // A folder in the file buffer is applied after lpstrInitialDir and so wins over it. When that
  // folder does not exist, the text stays whole in the name field.
  if (cut > 0 && isFolder(initial.substr(0, cut))) {
    SetCurrentDirectory(initial.substr(0, cut).c_str());
    initial.erase(0, cut);
  }
  if (hasWildcard(initial)) {
    run.pattern = initial;
  }
  // The lists are filled only now because they depend on both the current directory and the
  // pattern settled above.
  refresh(dialog, run);
  SetDlgItemText(dialog, kNameField, initial.empty() ? run.pattern.c_str() : initial.c_str());
}

INT_PTR CALLBACK fileProcedure(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, hence the test under WM_COMMAND.
  auto* run = reinterpret_cast<FileRun*>(GetWindowLongPtr(dialog, DWL_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWL_USER, lParam);
      run = reinterpret_cast<FileRun*>(lParam);
      layOut(dialog);
      start(dialog, *run);
      focusName(dialog);
      // FALSE keeps the focus that focusName has just set; TRUE would let the dialog manager
      // choose the control.
      return FALSE;
    case WM_COMMAND: {
      if (!run) return FALSE;
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kFileList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        char name[kPathSize];
        // Zero here means the selection is a plain file, whose name goes to the field. A double
        // click then accepts that field at once.
        if (!DlgDirSelectEx(dialog, name, sizeof name, kFileList))
          SetDlgItemText(dialog, kNameField, name);
        if (code == LBN_DBLCLK) accept(dialog, *run);
      } else if (id == kFolderList && code == LBN_DBLCLK) {
        openSelectedFolder(dialog, *run);
      } else if (id == IDOK) {
        // Enter arrives as IDOK wherever the focus is. In the folder list it opens the selected
        // folder; elsewhere it accepts the name.
        if (GetFocus() == GetDlgItem(dialog, kFolderList)) {
          openSelectedFolder(dialog, *run);
        } else {
          accept(dialog, *run);
        }
      } else if (id == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL runFileChooser(LPOPENFILENAME ofn, bool save) {
  setError(0);
  if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    setError(CDERR_INITIALIZATION);
    return FALSE;
  }
  // Taken before the dialog runs, since browsing changes the directory of the whole process.
  std::string original = currentDirectory();
  FileRun run;
  run.ofn = ofn;
  run.save = save;
  run.title = ofn->lpstrTitle ? ofn->lpstrTitle : text(save ? Text::kSaveTitle : Text::kOpenTitle);
  INT_PTR result =
      runDialog(ofn->hwndOwner, run.title, fileProcedure, reinterpret_cast<LPARAM>(&run));
  if (result < 0) setError(CDERR_INITIALIZATION);
  // After a cancel or a failure the directory is always put back. After a choice it stays at the
  // browsed folder unless OFN_NOCHANGEDIR is set.
  if ((result != 1 || (ofn->Flags & OFN_NOCHANGEDIR)) && !original.empty())
    SetCurrentDirectory(original.c_str());
  return result == 1;
}

}  // namespace
}  // namespace qor::platform::choosers

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
  return qor::platform::choosers::runFileChooser(ofn, false);
}

BOOL GetSaveFileName(LPOPENFILENAME ofn) {
  return qor::platform::choosers::runFileChooser(ofn, true);
}
