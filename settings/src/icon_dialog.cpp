// The command-icon setup dialog: the icons of the status and command-icon
// bar edited on a copy (titles, commands, images), with a pool where
// removed icons wait to be put back.  OK writes the registry at once and
// has the bar of the window that opened the dialog rebuilt.
#include <cstring>
#include <new>

#include "icons/icon_files.h"
#include "resource_ids.h"
#include "settings/assignable_commands.h"
#include "settings/settings_dialogs.h"
#include "settings_dialog.h"
#include "shell/choosers.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_functions.h"
#include "terminal/icon_button.h"

namespace {

constexpr UINT kImageChooserTitle = IDS_ICON_IMAGE_CHOOSER_TITLE;
constexpr int kImageChooserTitleBytes = 80;
constexpr UINT kPageLeftName = IDS_ICON_PAGE_LEFT_TITLE;
constexpr UINT kPageRightName = IDS_ICON_PAGE_RIGHT_TITLE;
constexpr int kCommandNameBytes = 128;
// Records 0 and 1 are the page buttons. Their titles and images can be edited, but they keep their
// commands and places, and cannot be deleted or moved to the pool. Settings.SmartIcon.Max leaves
// them out: a Max of 5 means 7 records.
constexpr int kPageButtons = 2;
constexpr const char* kNewTitle = "新規";

enum : int {
  kTitle = IDC_ICON_TITLE,
  kRemove = IDC_ICON_REMOVE,
  kPutBack = IDC_ICON_PUT_BACK,
  kOffImage = IDC_ICON_OFF_IMAGE,
  kOnImage = IDC_ICON_ON_IMAGE,
  kNew = IDC_ICON_NEW,
  kDelete = IDC_ICON_DELETE,
  kIcons = IDC_ICON_LIST,
  kPool = IDC_ICON_POOL,
  kCommands = IDC_ICON_COMMANDS,
};

// List rows and array elements correspond by position: row i of the icon list is entries[i], and
// row i of the pool list is pool[i]. Every insertion or removal must be made in both, and a list
// box that sorted its rows would break the match. Edits reach Settings only through store.
class SmartIconSetupDialog : public SettingsDialog {
 public:
  explicit SmartIconSetupDialog(HWND ownerWindow) : owner(ownerWindow) {
    helpKeyword = IDH_SMART_ICON_SETTINGS;
  }

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // For WM_DRAWITEM wParam carries the control's id, which picks out the two image buttons. TRUE
    // tells Windows that the drawing is done.
    if (message == WM_DRAWITEM && (wParam == kOffImage || wParam == kOnImage)) {
      drawImage(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return SettingsDialog::onMessage(message, wParam, lParam);
  }

 protected:
  void fill() override {
    poolCount = 0;
    sendItemMessage(kIcons, LB_RESETCONTENT, 0, 0);
    sendItemMessage(kPool, LB_RESETCONTENT, 0, 0);
    int max = Settings.SmartIcon.Max;
    // The stored number is clamped before it sizes the loop over entries, so a negative or
    // oversized Max cannot drive the copy out of range. A Max of -3 leaves just the two page
    // buttons.
    if (max < 0) max = 0;
    if (max > kSmartIconUserMax) max = kSmartIconUserMax;
    count = max + kPageButtons;
    for (int i = 0; i < count; ++i) {
      entries[i] = Settings.SmartIcon.Entries[i];
      // The title is handed on as a C string, so its last byte is forced to a terminator in case
      // the stored record has none.
      entries[i].title[kSmartIconTitleBytes - 1] = '\0';
      addRow(kIcons, -1, entries[i].title);
    }
    sendItemMessage(kIcons, LB_SETCURSEL, 0, 0);
    enable(kRemove, false);
    enable(kPutBack, false);
    sendItemMessage(kCommands, LB_RESETCONTENT, 0, 0);
    for (int row = 0; row < kAssignableCommandCount; ++row) {
      char name[kCommandNameBytes] = "";
      // The first two rows carry the page buttons' names in place of the ones from the assignable
      // range, matching the rows commandRow returns for those two commands.
      const UINT id = row == 0   ? kPageLeftName
                      : row == 1 ? kPageRightName
                                 : kAssignableNameFirst + static_cast<UINT>(row);
      loadText(id, name, sizeof name);
      addRow(kCommands, -1, name);
    }
    // Refreshed at once, so that the page buttons' rows are guarded before
    // the first selection change.
    refresh();
  }

  bool store() override {
    saveSmartIcons(count, entries);
    // SendMessage returns only after the owner has handled the message, so the close request is
    // dealt with while Settings still holds the old records. The rebuild is requested after the
    // records and Max are both new.
    if (owner != nullptr) SendMessage(owner, WM_COMMAND, CMD_ICONS_CLOSE, 0);
    for (int i = 0; i < count; ++i) Settings.SmartIcon.Entries[i] = entries[i];
    // The inverse of the sum in fill: 7 records are stored as a Max of 5. Records still waiting in
    // the pool are not saved and go with the dialog.
    Settings.SmartIcon.Max = count - kPageButtons;
    if (owner != nullptr) SendMessage(owner, WM_COMMAND, CMD_ICONS_REBUILD, 0);
    return true;
  }

  bool onOwnCommand(int id, UINT code) override {
    switch (id) {
      case kIcons:
        if (code == LBN_SELCHANGE) refresh();
        return true;
      case kTitle:
        if (code == EN_CHANGE) titleChanged();
        return true;
      case kCommands:
        if (code == LBN_SELCHANGE) commandChosen();
        return true;
      case kOnImage:
      case kOffImage:
        if (code == BN_CLICKED) chooseImage(id == kOnImage);
        return true;
      case kNew:
        addNew();
        return true;
      case kDelete:
        deleteSelected();
        return true;
      case kRemove:
        removeToPool();
        return true;
      case kPutBack:
        putBack();
        return true;
      default:
        return false;
    }
  }

 private:
  // LB_GETCURSEL gives LB_ERR, which is negative, when nothing is selected. A row at or past count
  // also becomes -1, so a caller that rejects negative results can index entries directly.
  int selected() const {
    const int row = static_cast<int>(sendItemMessage(kIcons, LB_GETCURSEL, 0, 0));
    return row >= 0 && row < count ? row : -1;
  }
  void enable(int id, bool on) const { EnableWindow(getItem(id), on ? TRUE : FALSE); }
  // A negative row appends; otherwise the text goes in before the given row.
  void addRow(int list, int row, LPCSTR text) const {
    if (row < 0) {
      sendItemMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    } else {
      sendItemMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(row),
                      reinterpret_cast<LPARAM>(text));
    }
  }
  // LB_SETCURSEL does not send LBN_SELCHANGE, so after moving the icon selection the callers bring
  // the other controls up to date themselves, mostly through refresh.
  void selectRow(int list, int row) const {
    sendItemMessage(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }

  // The search starts at row 2 because rows 0 and 1 stand for the page commands here. A command
  // found nowhere in the table shows row 0, but the record keeps it until the user chooses
  // another.
  static int commandRow(int32_t command) {
    if (command == CMD_ICON_PAGE_LEFT) return 0;
    if (command == CMD_ICON_PAGE_RIGHT) return 1;
    for (int row = kPageButtons; row < kAssignableCommandCount; ++row)
      if (AssignableCommands[row] == command) return row;
    return 0;
  }

  // The controls after a change of the selection or of a record.
  void refresh() {
    const int row = selected();
    if (row < 0) return;
    const bool editable = row >= kPageButtons;
    enable(kRemove, editable);
    enable(kDelete, editable);
    enable(kCommands, editable);
    // Setting the text makes the edit control send EN_CHANGE before setItemText returns. The flag
    // keeps titleChanged from taking that for typing and rebuilding the list row.
    refreshing = true;
    setItemText(kTitle, entries[row].title);
    refreshing = false;
    // The images are owner-drawn, so invalidating the buttons is what brings the WM_DRAWITEM that
    // paints the newly selected record.
    InvalidateRect(getItem(kOffImage), nullptr, TRUE);
    InvalidateRect(getItem(kOnImage), nullptr, TRUE);
    selectRow(kCommands, commandRow(entries[row].command));
  }

  void titleChanged() {
    const int row = selected();
    // Only typing counts: the change must come outside refresh and while the title box has the
    // focus.
    if (refreshing || row < 0 || GetFocus() != getItem(kTitle)) return;
    readRow(kTitle, entries[row].title, kSmartIconTitleBytes - 1);
    // A list box has no message to change a row's text, so the row is deleted and inserted again
    // at the same index. Deleting the selected row drops the selection, which is why it is set
    // again.
    sendItemMessage(kIcons, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    addRow(kIcons, row, entries[row].title);
    selectRow(kIcons, row);
  }

  void commandChosen() {
    const int row = selected();
    const int chosen = static_cast<int>(sendItemMessage(kCommands, LB_GETCURSEL, 0, 0));
    if (row < 0 || chosen < 0 || chosen >= kAssignableCommandCount) return;
    // The list is disabled for page buttons, and this check holds even if a notification still
    // arrives. The selection is put back to show the command the record really has.
    if (row < kPageButtons) {
      // The page buttons keep their own commands.
      selectRow(kCommands, commandRow(entries[row].command));
      return;
    }
    entries[row].command = AssignableCommands[chosen];
  }

  // The chooser works on a separate, larger buffer, so a result of 0 leaves the record's image
  // name as it was.
  void chooseImage(bool on) {
    const int row = selected();
    if (row < 0) return;
    char* name = on ? entries[row].on : entries[row].off;
    char title[kImageChooserTitleBytes] = "";
    loadText(kImageChooserTitle, title, sizeof title);
    char path[kChooserPathBytes] = "";
    copyBounded(path, name, sizeof path);
    if (chooseOpenFile(handles.window, Settings.Directory.Icon, title, path) != 0)
      copyBounded(name, path, kSmartIconImageBytes);
    refresh();
  }

  void addNew() {
    if (count >= kSmartIconRecords) {
      MessageBeep(static_cast<UINT>(-1));
      return;
    }
    SmartIconEntry& added = entries[count];
    // takeOut leaves the old last record behind in the slot past the end, so a new record has to
    // be cleared before use.
    added = SmartIconEntry{};
    added.command = CMD_NONE;
    copyBounded(added.title, kNewTitle, sizeof added.title);
    addRow(kIcons, -1, added.title);
    selectRow(kIcons, count);
    // The count must grow before refresh, because selected treats a row at or past count as no
    // selection.
    ++count;
    refresh();
  }

  // Takes record `row` out of the list; the row before it is selected.
  void takeOut(int row) {
    // Closes the gap by moving the later records down one: with count 6 and row 3, records 4 and 5
    // move to 3 and 4. For the last record the length is zero. Callers pass a row of 2 or more, so
    // the row before it exists.
    std::memmove(&entries[row], &entries[row + 1],
                 sizeof(SmartIconEntry) * static_cast<size_t>(count - row - 1));
    --count;
    sendItemMessage(kIcons, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    selectRow(kIcons, row - 1);
  }

  void deleteSelected() {
    const int row = selected();
    if (row < kPageButtons) return;  // none, or a page button
    takeOut(row);
    refresh();
  }

  // The record is copied to the pool before takeOut, which overwrites its slot with the records
  // that follow. A full pool refuses the move with a beep and leaves the list unchanged.
  void removeToPool() {
    const int row = selected();
    if (row < kPageButtons) return;
    if (poolCount >= kSmartIconRecords) {
      MessageBeep(static_cast<UINT>(-1));
      return;
    }
    addRow(kPool, -1, entries[row].title);
    selectRow(kPool, poolCount);
    pool[poolCount++] = entries[row];
    takeOut(row);
    enable(kPutBack, true);
    refresh();
  }

  void putBack() {
    const int taken = static_cast<int>(sendItemMessage(kPool, LB_GETCURSEL, 0, 0));
    if (taken < 0 || taken >= poolCount) return;
    int target = selected();
    // The record goes in at the selected row and pushes that one down. With a page button or
    // nothing selected it goes to row 2, so the page buttons stay first.
    if (target < kPageButtons) target = kPageButtons;
    if (count >= kSmartIconRecords) {
      MessageBeep(static_cast<UINT>(-1));
      return;
    }
    if (target > count) target = count;
    // Opens a gap at target: with count 5 and target 3, records 3 and 4 move to 4 and 5. The
    // capacity check above guarantees the extra slot.
    std::memmove(&entries[target + 1], &entries[target],
                 sizeof(SmartIconEntry) * static_cast<size_t>(count - target));
    entries[target] = pool[taken];
    ++count;
    // Closes the gap in the pool array, and the LB_DELETESTRING below does the same to its list,
    // so the two keep matching rows.
    std::memmove(&pool[taken], &pool[taken + 1],
                 sizeof(SmartIconEntry) * static_cast<size_t>(poolCount - taken - 1));
    --poolCount;
    sendItemMessage(kPool, LB_DELETESTRING, static_cast<WPARAM>(taken), 0);
    selectRow(kPool, taken > 0 ? taken - 1 : 0);
    addRow(kIcons, target, entries[target].title);
    selectRow(kIcons, target);
    if (poolCount == 0) enable(kPutBack, false);
    refresh();
  }

  // The selected record's off or on image at the button's top-left corner.
  void drawImage(const DRAWITEMSTRUCT& item) const {
    const int row = selected();
    if (row < 0) return;
    const char* name = item.CtlID == kOnImage ? entries[row].on : entries[row].off;
    // Without an image name, or when the file does not load, nothing is painted.
    if (name[0] == '\0') return;
    char path[MAX_PATH];
    SmartIconButton::imagePath(name, path, sizeof path);
    EntryIcon image{};
    if (loadIconFile(path, &image) == 0) return;
    // The device context belongs to the owner-draw request, so whatever drawing changes in it is
    // restored before returning.
    const int saved = SaveDC(item.hDC);
    drawEntryIcon(item.hDC, item.rcItem.left, item.rcItem.top, image.cx, image.cy, &image);
    RestoreDC(item.hDC, saved);
    releaseEntryIcon(&image);
  }

  HWND owner;
  int count = 0;
  SmartIconEntry entries[kSmartIconRecords]{};
  int poolCount = 0;
  // Filled by removeToPool and emptied by putBack; the first poolCount records are the valid ones.
  SmartIconEntry pool[kSmartIconRecords]{};
  bool refreshing = false;
};

}  // namespace

// The parent serves twice: as the dialog's parent window and as the owner that store tells to
// close and rebuild its icon bar.
int runSmartIconSetupDialog(HWND parent) {
  return runSettingsDialog(new (std::nothrow) SmartIconSetupDialog(parent), IDD_SMART_ICON_SETTINGS,
                           parent);
}
