// DlgDirList and DlgDirSelectEx: a folder's files, subdirectories, parent
// and the one drive in a list box, the folder made the current directory.
#include <limits.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "win.h"
#include "win/choosers.h"

namespace {

// Row data that marks what a row of a listing is (a file named "[x]" is
// still a file).
constexpr LPARAM kFileRow = 0x444C0001;
constexpr LPARAM kDirectoryRow = 0x444C0002;
constexpr LPARAM kParentRow = 0x444C0003;
constexpr LPARAM kDriveRow = 0x444C0004;
constexpr char kDriveLetter = 'c';
// Has to keep the shape kindOf recognises, with the letter at index 2, where DlgDirSelectEx reads
// it.
constexpr const char* kDriveRowText = "[-c-]";
constexpr DWORD kPathSize = PATH_MAX;

// One line of the list box: the text it shows and the mark stored as its item data.
struct Row {
  std::string text;
  LPARAM kind;
};

// A backslash byte can also be the second half of a CP932 character, so walk a path with CharNext
// before asking this.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Offset just after the last separator (outside double-byte characters).
size_t nameOffset(const std::string& path) {
  size_t offset = 0;
  for (LPCSTR p = path.c_str(); *p != '\0'; p = CharNext(p)) {
    if (isSeparator(*p)) offset = static_cast<size_t>(p - path.c_str()) + 1;
  }
  return offset;
}

// Folds only ASCII letters; bytes from 0x80 up compare by value. When one name is the start of the
// other, the shorter comes first.
bool lessWithoutCase(const Row& a, const Row& b) {
  size_t n = std::min(a.text.size(), b.text.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a.text[i]),
                  y = static_cast<unsigned char>(b.text[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return x < y;
  }
  return a.text.size() < b.text.size();
}

// Whether a name from a listing can be reached through its CP932 form
// (a name with characters CP932 lacks cannot).
bool reachable(const char* name) {
  // Only a name holding a question mark costs a file lookup. The lookup is relative, so the listed
  // folder must already be the current directory.
  return std::strchr(name, '?') == nullptr || GetFileAttributes(name) != INVALID_FILE_ATTRIBUTES;
}

bool fileListed(DWORD attributes, UINT type) {
  bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  bool hidden = attributes & FILE_ATTRIBUTE_HIDDEN;
  // Hidden and read-only files each need their own flag, and a file that is both needs both.
  // Exclusive then drops the ordinary files: with DDL_HIDDEN and DDL_EXCLUSIVE a plain file is
  // left out, a hidden one is listed, and a hidden read-only one has already failed for lack of
  // DDL_READONLY.
  if (hidden && !(type & DDL_HIDDEN)) return false;
  if (readOnly && !(type & DDL_READONLY)) return false;
  if (type & DDL_EXCLUSIVE)
    return (readOnly && (type & DDL_READONLY)) || (hidden && (type & DDL_HIDDEN));
  return true;
}

// The rows of the current directory.
std::vector<Row> listing(const std::string& mask, UINT type, bool atRoot) {
  // Files and directories are gathered apart because the mask narrows only the files; directories
  // are searched with "*", so the user can still move on when no file matches.
  std::vector<Row> files, directories;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(mask.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          fileListed(data.dwFileAttributes, type) && reachable(data.cFileName)) {
        files.push_back({data.cFileName, kFileRow});
      }
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  if (type & DDL_DIRECTORY) {
    find = FindFirstFile("*", &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        bool hidden = data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0 &&
            (!hidden || (type & DDL_HIDDEN)) && reachable(data.cFileName)) {
          directories.push_back({std::string("[") + data.cFileName + "]", kDirectoryRow});
        }
      } while (FindNextFile(find, &data));
      FindClose(find);
    }
  }
  std::sort(files.begin(), files.end(), lessWithoutCase);
  std::sort(directories.begin(), directories.end(), lessWithoutCase);
  // Files come first, then the parent, the directories and the drive. The root has no parent row.
  std::vector<Row> rows = std::move(files);
  if ((type & DDL_DIRECTORY) && !atRoot) rows.push_back({"[..]", kParentRow});
  rows.insert(rows.end(), directories.begin(), directories.end());
  if (type & DDL_DRIVES) rows.push_back({kDriveRowText, kDriveRow});
  return rows;
}

// What kind of row a list box row is: by its data when a listing made it,
// else by its text.
LPARAM kindOf(const std::string& text, LPARAM data) {
  if (data == kFileRow || data == kDirectoryRow || data == kParentRow || data == kDriveRow)
    return data;
  // The drive and parent shapes are tested before the directory one, since "[-c-]" and "[..]"
  // would pass its bracket test too. Rows the program added itself, with other data, end up here.
  if (text.size() == 5 && text[0] == '[' && text[1] == '-' && text[3] == '-' && text[4] == ']')
    return kDriveRow;
  if (text == "[..]") return kParentRow;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') return kDirectoryRow;
  return kFileRow;
}

// Copies at most size - 1 bytes, never half a double-byte character.
void copyBounded(LPSTR to, int size, const std::string& from) {
  if (to == nullptr || size <= 0) return;
  // One byte is kept for the NUL. With size 3, a letter followed by a double-byte character copies
  // the letter alone, because the pair would end at 3, past the limit of 2.
  size_t limit = static_cast<size_t>(size) - 1, length = 0;
  for (LPCSTR p = from.c_str(); *p != '\0';) {
    LPCSTR next = CharNext(p);
    size_t end = static_cast<size_t>(next - from.c_str());
    if (end > limit) break;
    length = end;
    p = next;
  }
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

}  // namespace

// Splits the text into folder and mask, enters the folder, then fills the controls; an id of 0
// skips that control. The text must be writable, as the pattern is written back into it. The
// change of current directory affects the whole process and outlasts the call.
int DlgDirList(HWND dialog, LPSTR pathSpec, int listBoxId, int staticId, UINT fileType) {
  std::string spec = pathSpec ? pathSpec : "";
  // The one drive: "c:" alone is its current directory.
  if (spec.size() >= 2 && spec[1] == ':' && std::isalpha(static_cast<unsigned char>(spec[0]))) {
    if (std::tolower(static_cast<unsigned char>(spec[0])) != kDriveLetter) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    spec.erase(0, 2);
  }
  size_t cut = nameOffset(spec);
  std::string folder = spec.substr(0, cut), mask = spec.substr(cut);
  // A last part without wildcards may name a folder: "sub" is entered and listed with "*.*" if it
  // is a directory. Otherwise it stays the mask, so "sub/a.c" lists just that file.
  if (!mask.empty() && !hasWildcard(mask)) {
    DWORD attributes = GetFileAttributes((folder + mask).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      folder += mask;
      mask.clear();
    }
  }
  if (mask.empty()) mask = "*.*";
  // Must precede the listing, which searches the current directory. A folder that cannot be
  // entered returns here, with the list box still untouched.
  if (!folder.empty() && !SetCurrentDirectory(folder.c_str())) return FALSE;
  char current[kPathSize];
  DWORD length = GetCurrentDirectory(sizeof current, current);
  // A length that reaches the buffer size means the path did not fit.
  if (length == 0 || length >= sizeof current) return FALSE;
  if (listBoxId != 0) {
    HWND list = GetDlgItem(dialog, listBoxId);
    if (!list) return FALSE;
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const Row& row : listing(mask, fileType, std::strcmp(current, "/") == 0)) {
      LRESULT index =
          SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text.c_str()));
      // A sorted list box may place the row anywhere, so the mark goes to the index it returned. A
      // negative index means the row was not added.
      if (index >= 0) SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), row.kind);
    }
  }
  if (staticId != 0) SetDlgItemText(dialog, staticId, current);
  // The buffer keeps the pattern alone (when it fits in the text the caller passed).
  if (pathSpec && mask.size() <= std::strlen(pathSpec))
    std::memcpy(pathSpec, mask.c_str(), mask.size() + 1);
  return TRUE;
}

// Returns nonzero for a directory, parent or drive and FALSE for a file, as well as when nothing
// is selected. The buffer is emptied first, so a failure leaves an empty string rather than old
// text.
BOOL DlgDirSelectEx(HWND dialog, LPSTR buffer, int count, int listBoxId) {
  if (buffer && count > 0) buffer[0] = '\0';
  HWND list = GetDlgItem(dialog, listBoxId);
  if (!list) return FALSE;
  LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (selected < 0) return FALSE;
  LRESULT textLength = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (textLength < 0) return FALSE;
  // One extra byte holds the NUL that LB_GETTEXT writes; the resize below cuts the string back to
  // its text.
  std::string text(static_cast<size_t>(textLength) + 1, '\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(selected),
              reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  LPARAM kind = kindOf(text, SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  std::string result;
  // The results can go straight back to DlgDirList: "[sub]" becomes "sub/", whose closing slash
  // makes it all folder and no mask, and "[-c-]" becomes "c:", the drive's current directory.
  switch (kind) {
    case kDriveRow:
      result =
          std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[2])))) +
          ":";
      break;
    case kParentRow:
      result = "../";
      break;
    case kDirectoryRow:
      result = text.substr(1, text.size() - 2) + "/";
      break;
    default:
      result = text;
      break;
  }
  copyBounded(buffer, count, result);
  return kind != kFileRow;
}
