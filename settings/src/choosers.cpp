// The folder and file choosers: a list box filled by DlgDirList with the
// listed folder shown above it; double-clicks move through drives and
// folders, and in the file chooser a double-clicked file acts as OK.
#include <cstring>
#include <iterator>
#include <new>

#include "resource_ids.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/paths.h"
#include "shell/text_functions.h"
#include "win/choosers.h"

namespace {

// Lets the user walk through drives and folders in a list box and puts the chosen path into the
// caller's buffer. The base class picks the starting folder, lists it and, on a double-click,
// either moves to another folder or hands a file to the derived class. The folder being listed is
// kept with a trailing backslash, because names and patterns are appended to it directly. The
// caller's buffer is written only when the choice is stored on OK, so a cancelled dialog leaves it
// as it was.
constexpr UINT kFolderListing = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY | DDL_READONLY;
// Without DDL_EXCLUSIVE, ordinary files are listed along with drives and folders.
constexpr UINT kFileListing = DDL_DRIVES | DDL_DIRECTORY | DDL_READONLY;
constexpr const char* kEveryName = "*.*";

// A selection that names a drive or a folder rather than a file.
bool movesFolder(LPCSTR selection) {
  return isDriveSpec(selection) != 0 || endsWithSeparator(selection) != 0;
}

// The result buffer must hold kChooserBytes bytes. It and the filter are kept as pointers, so both
// must outlive the dialog.
class ChooserDialog : public SettingsDialog {
 public:
  ChooserDialog(LPSTR result, LPCSTR filter, UINT listing)
      : result_(result), filter_(filter), listing_(listing) {
    copyBounded(name_, result, sizeof name_);
  }

 protected:
  void fill() override {
    OFSTRUCT found{};
    // OF_EXIST only tests for the file and leaves nothing open. An existing C:\SND\A.WAV starts
    // the list in C:\SND\, while a folder, a missing file or an empty text starts it in the
    // current directory.
    if (name_[0] != '\0' && OpenFile(name_, &found, OF_EXIST) != HFILE_ERROR) {
      copyBounded(folder_, name_, sizeof folder_);
      stripFileName(folder_);
    } else {
      GetCurrentDirectory(sizeof folder_, folder_);
    }
    appendBackslash(folder_, sizeof folder_);
    list();
  }
  bool onOwnCommand(int id, UINT code) override {
    if (id == IDC_CHOOSER_LIST) {
      if (code == LBN_DBLCLK) openSelection();
      return true;
    }
    return false;
  }
  // Double-click on a file (the folder chooser lists none).
  virtual void openFile() {}

  // The selection (kChooserBytes); false when nothing is selected.
  bool selection(LPSTR output) const {
    // Cleared first, so that no selection leaves an empty text. The return value of DlgDirSelectEx
    // is no help here, as it tells only whether the selection is a folder.
    output[0] = '\0';
    DlgDirSelectEx(handles.window, output, kChooserBytes, IDC_CHOOSER_LIST);
    return output[0] != '\0';
  }
  void moveTo(LPCSTR selected) {
    if (isDriveSpec(selected)) {
      // The one drive's current directory is the process's.
      GetCurrentDirectory(sizeof folder_, folder_);
    } else if (selected[0] == '.' && selected[1] == '.') {
      char trimmed[kChooserBytes];
      copyTrimmedPath(trimmed, folder_);
      stripFileName(trimmed);
      copyBounded(folder_, trimmed, sizeof folder_);
    } else if (std::strlen(folder_) + std::strlen(selected) < sizeof folder_) {
      std::strcat(folder_, selected);
    }
    // A name too long for the buffer was not appended, in which case the same folder is listed
    // again.
    appendBackslash(folder_, sizeof folder_);
    list();
  }
  void list() {
    // DlgDirList may change the text it is given, so it works on a copy and folder_ stays intact.
    copyBounded(name_, folder_, sizeof name_);
    if (std::strlen(name_) + std::strlen(filter_) < sizeof name_) std::strcat(name_, filter_);
    DlgDirList(handles.window, name_, IDC_CHOOSER_LIST, IDC_CHOOSER_PATH, listing_);
  }

  char name_[kChooserBytes] = "";
  char folder_[kChooserBytes] = "";
  LPSTR result_;

 private:
  void openSelection() {
    char selected[kChooserBytes];
    if (!selection(selected)) return;
    if (movesFolder(selected))
      moveTo(selected);
    else
      openFile();
  }

  LPCSTR filter_;
  UINT listing_;
};

class FolderChooserDialog : public ChooserDialog {
 public:
  explicit FolderChooserDialog(LPSTR result) : ChooserDialog(result, kEveryName, kFolderListing) {}

 protected:
  bool store() override {
    // Takes the path shown above the list, which DlgDirList wrote there.
    readRow(IDC_CHOOSER_PATH, result_, kChooserBytes - 1);
    return true;
  }
};

class FileChooserDialog : public ChooserDialog {
 public:
  FileChooserDialog(LPSTR result, LPCSTR filter) : ChooserDialog(result, filter, kFileListing) {}

 protected:
  bool store() override {
    char selected[kChooserBytes];
    // A drive or folder is no answer for a file chooser, so nothing is stored.
    if (!selection(selected) || movesFolder(selected)) return false;
    // The joined path may have at most 256 characters, which leaves one byte for the terminator.
    if (std::strlen(folder_) + std::strlen(selected) >= kChooserBytes) return false;
    copyBounded(result_, folder_, kChooserBytes);
    std::strcat(result_, selected);
    return true;
  }
  bool onOwnCommand(int id, UINT code) override {
    if (id != IDC_EXTRA_BUTTON) return ChooserDialog::onOwnCommand(id, code);
    char selected[kChooserBytes];
    // The bare file name is enough to play the sound, because listing has made its folder the
    // current directory.
    if (selection(selected) && !movesFolder(selected))
      sndPlaySound(selected, SND_NODEFAULT | SND_NOSTOP);
    return true;
  }
  // A posted IDOK takes the same route as a click on the OK button, after the double-click has
  // been handled.
  void openFile() override { PostMessage(handles.window, WM_COMMAND, IDOK, 0); }
};

}  // namespace

int runFolderChooser(HWND parent, LPSTR path) {
  if (path == nullptr) return 0;
  // Any answer other than 1 becomes 0, so callers can't tell a cancelled dialog from one that
  // could not be created.
  return runSettingsDialog(new (std::nothrow) FolderChooserDialog(path), IDD_FOLDER_CHOOSER,
                           parent) == 1
             ? 1
             : 0;
}

int runFileChooser(HWND parent, LPSTR path, LPCSTR filter) {
  if (path == nullptr || filter == nullptr) return 0;
  return runSettingsDialog(new (std::nothrow) FileChooserDialog(path, filter), IDD_FILE_CHOOSER,
                           parent) == 1
             ? 1
             : 0;
}

int runWaveFileChooser(HWND parent, LPSTR path) { return runFileChooser(parent, path, "*.WAV"); }
