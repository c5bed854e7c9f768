// The directory settings dialog (ten folders, each browse-able) and the
// file-name dialog it opens.
#include <cstring>
#include <iterator>
#include <new>

#include "resource_ids.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/home.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/text_functions.h"

namespace {

constexpr int kFirstRow = IDC_DIRECTORY_ROW_FIRST;
constexpr int kFileNameFirstRow = IDC_FILE_NAME_ROW_FIRST;
// A row keeps room for the separator OK adds.
constexpr int kDirectoryChars = kPathValueBytes - 2;
// The terminator is the one byte held back here, since store adds no separator to a file name.
constexpr int kFileNameChars = kPathValueBytes - 1;

using DirectoryField = char (DirectorySettings::*)[kPathValueBytes];
// The position in this table decides which control edits which folder: entry i belongs to control
// kFirstRow + i, in fill and store alike. A change of order here needs the same change in the
// dialog template.
constexpr DirectoryField kDirectoryRows[] = {
    &DirectorySettings::Log,      &DirectorySettings::Send,   &DirectorySettings::BackLog,
    &DirectorySettings::Macro,    &DirectorySettings::Upload, &DirectorySettings::Download,
    &DirectorySettings::NetData,  &DirectorySettings::Icon,   &DirectorySettings::Access,
    &DirectorySettings::BinaryLog};
constexpr int kDirectoryRowCount = static_cast<int>(std::size(kDirectoryRows));
// Catches a folder added on one side only. It compares counts, so two swapped rows would still
// pass.
static_assert(IDC_DIRECTORY_ROW_LAST - IDC_DIRECTORY_ROW_FIRST + 1 == kDirectoryRowCount);

using FileNameField = char (FileNameSettings::*)[kPathValueBytes];
constexpr FileNameField kFileNameRows[] = {
    &FileNameSettings::BackLog,   &FileNameSettings::Net,     &FileNameSettings::Access,
    &FileNameSettings::BinaryLog, &FileNameSettings::OnCDLog, &FileNameSettings::AccessTable,
    &FileNameSettings::Editor};
static_assert(IDC_FILE_NAME_ROW_LAST - IDC_FILE_NAME_ROW_FIRST + 1 == std::size(kFileNameRows));

// Works straight on Settings.Directory without a copy, so nothing changes until store runs. The
// browse range is inclusive: ten rows end at kFirstRow + 9.
class DirectorySettingsDialog : public SettingsDialog {
 public:
  DirectorySettingsDialog() {
    helpKeyword = IDH_DIRECTORY_SETTINGS;
    browseFirst = kFirstRow;
    browseLast = kFirstRow + kDirectoryRowCount - 1;
  }

 protected:
  void fill() override {
    int id = kFirstRow;
    for (DirectoryField field : kDirectoryRows) {
      // Transfers show the folder they use, which for the default is a
      // folder of its own.
      char shown[kPathValueBytes] = "";
      // OK stores what the row shows, so a transfer folder left on its default is written back as
      // the explicit path that transferFolderPath gave.
      if (field == &DirectorySettings::Download || field == &DirectorySettings::Upload)
        transferFolderPath(field == &DirectorySettings::Download, shown, sizeof shown);
      else
        copyBounded(shown, Settings.Directory.*field, sizeof shown);
      // EM_LIMITTEXT bounds what the user types, not text set by the program, so the bound passed
      // to readRow in store is still needed.
      sendItemMessage(id, EM_LIMITTEXT, kDirectoryChars, 0);
      setItemText(id++, shown);
    }
  }
  bool store() override {
    // The home folder stands in for emptied rows in the loop below, so it has to be known before
    // the first row is read.
    if (homeDirectory[0] == '\0') computeHomeDirectory();
    int id = kFirstRow;
    for (DirectoryField field : kDirectoryRows) {
      char* value = Settings.Directory.*field;
      readRow(id++, value, kDirectoryChars);
      // An emptied row takes the default: the data folder.
      if (value[0] == '\0') copyBounded(value, homeDirectory, kPathValueBytes);
      // A row filled to kDirectoryChars, plus this separator and the terminator, takes exactly
      // kPathValueBytes.
      appendBackslash(value, kPathValueBytes);
    }
    saveDirectories();
    return true;
  }
  // The file-name dialog stores into Settings.FileName on its own OK, so cancelling the directory
  // dialog afterwards does not take those names back.
  bool onOwnCommand(int id, UINT /*code*/) override {
    if (id != IDC_EXTRA_BUTTON) return false;
    runFileNameDialog(handles.window);
    return true;
  }
  int choose(LPSTR path) override { return runFolderChooser(handles.window, path); }
};

// Rows map to fields by position, as in the directory dialog, but an emptied row simply stays
// empty: no default is filled in and no separator is added.
class FileNameDialog : public SettingsDialog {
 public:
  FileNameDialog() { helpKeyword = IDH_FILE_NAMES; }

 protected:
  void fill() override {
    int id = kFileNameFirstRow;
    for (FileNameField field : kFileNameRows) setItemText(id++, Settings.FileName.*field);
  }
  bool store() override {
    int id = kFileNameFirstRow;
    for (FileNameField field : kFileNameRows)
      readRow(id++, Settings.FileName.*field, kFileNameChars);
    return true;
  }
};

}  // namespace

int runDirectorySettingsDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) DirectorySettingsDialog, IDD_DIRECTORY_SETTINGS,
                           parent);
}

int runFileNameDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) FileNameDialog, IDD_FILE_NAMES, parent);
}
