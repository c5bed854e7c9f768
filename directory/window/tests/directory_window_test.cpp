// The directory window: keys and selections, connecting (one request a
// connect, the new-entry dialog first), connect by name, edit, copy and
// delete, the list's limit, layouts and their menu marks, a second
// opener, the tray mode, the watch thread and the program's end.
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "directory_window_support.h"
#include "shell/font_metrics.h"
#include "shell/main_windows.h"
#include "shell/settings.h"
#include "win/testing.h"

namespace netselecttest {
namespace {

const std::vector<std::string> kFive = {"Alpha", "hotel", "Bravo", "Hiro", "Charlie"};

// Pixels of a row drawn by the window into a bitmap of its own that
// `counts` takes.
template <typename Counts>
int countIn(NetSelectWindow* w, int row, UINT state, int height, int from, int to, Counts counts) {
  const int width = 200;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_LISTBOX;
  item.CtlID = kNetListId;
  item.itemID = static_cast<UINT>(row);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = w->list;
  item.hDC = dc;
  item.rcItem = {0, 0, width, height};
  SendMessage(w->window(), WM_DRAWITEM, kNetListId, reinterpret_cast<LPARAM>(&item));
  int n = 0;
  for (int y = 2; y < height - 2; ++y) {
    for (int x = from; x < to; ++x) n += counts(GetPixel(dc, x, y)) ? 1 : 0;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return n;
}

int yellowIn(NetSelectWindow* w, int row, UINT state, int height) {
  return countIn(w, row, state, height, 0, 200, [](COLORREF c) { return c == RGB(255, 255, 0); });
}

// Pixels other than the background within the icon's columns.
int inkIn(NetSelectWindow* w, int row, int from, int to, int height) {
  return countIn(w, row, 0, height, from, to,
                 [](COLORREF c) { return c != Settings.Color.NetBack; });
}

TEST_F(NetSelectTest, CursorKeysLoopRoundOnlyWhenAsked) {
  writeEntries({"a", "b", "c", "d"});  // rows 0-3, the new-entry row 4
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->count, 4);
  const struct {
    int loop;
    int from;
    WPARAM key;
    std::vector<int> selected;
    int caret;
  } cases[] = {
      {1, 0, VK_UP, {4}, 4},    // the first row up to the new-entry row
      {1, 4, VK_DOWN, {0}, 0},  // and back down to the first
      {1, 2, VK_DOWN, {3}, 3},  // elsewhere the list moves its selection
      {0, 0, VK_UP, {0}, 0},    // without the loop: the list's own way
      {0, 4, VK_DOWN, {4}, 4},
  };
  for (const auto& c : cases) {
    Settings.NetSelect.CursorLoop = c.loop;
    select({c.from});
    SendMessage(w->list, WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(selectedRows(), c.selected) << c.loop << " " << c.from << " " << c.key;
    EXPECT_EQ(caret(), c.caret) << c.loop << " " << c.from << " " << c.key;
  }
}

TEST_F(NetSelectTest, LettersJumpToTheNextEntryWrappingRound) {
  writeEntries(kFive);
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  const struct {
    int from;
    char letter;
    int to;
  } cases[] = {
      {1, 'h', 3},  // after the caret, either case
      {3, 'H', 1},  // round past the end
      {5, 'a', 0},  // from the new-entry row
      {0, 'a', 0},  // only the caret's own row begins so
      {0, 'z', 0},  // none at all
      {2, 'c', 4},
  };
  for (const auto& c : cases) {
    select({c.from});
    SendMessage(w->list, WM_CHAR, static_cast<WPARAM>(c.letter), 0);
    EXPECT_EQ(selectedRows(), std::vector<int>{c.to}) << c.from << " " << c.letter;
    EXPECT_EQ(caret(), c.to) << c.from << " " << c.letter;
  }
  // Other characters are the list's: nothing changes.
  select({2});
  SendMessage(w->list, WM_CHAR, '5', 0);
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  EXPECT_TRUE(dials.empty());
}

TEST_F(NetSelectTest, ConnectSendsOneRequestOfTheSelectedEntries) {
  const struct {
    std::vector<int> rows;
    int take;
    std::vector<std::string> names;
    bool stays;
  } cases[] = {
      {{1}, 1, {"hotel"}, false},
      {{0, 2, 4}, 1, {"Alpha", "Bravo", "Charlie"}, false},
      {{3}, 0, {"Hiro"}, true},  // refused: freed here, the window stays
      {{}, 1, {}, true},         // nothing selected: nothing happens
  };
  Settings.Startup.Port = 2;
  for (const auto& c : cases) {
    writeEntries(kFive);
    NetSelectWindow* w = open();
    ASSERT_NE(w, nullptr);
    dials.clear();
    takeRequests = c.take;
    select(c.rows);
    SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_CONNECT, 0);
    pumpPending();
    if (c.names.empty()) {
      EXPECT_TRUE(dials.empty());
    } else {
      ASSERT_EQ(dials.size(), 1u) << c.names[0];
      EXPECT_EQ(dials[0].names, c.names);
      EXPECT_EQ(dials[0].count, static_cast<int>(c.names.size()));
      EXPECT_EQ(dials[0].remaining, static_cast<int>(c.names.size()));
      // Entries of the default port (every third, from the first) go to
      // the start-up port.
      for (size_t k = 0; k < c.rows.size(); ++k) {
        const int port = c.rows[k] % 3;
        EXPECT_EQ(dials[0].ports[k], port == 0 ? 2 : port) << c.rows[k];
      }
      EXPECT_EQ(netSelectLastIndex, c.rows[0]);
    }
    EXPECT_EQ(findNetSelect() != nullptr, c.stays) << c.rows.size();
    if (HWND still = findNetSelect()) DestroyWindow(still);
  }
}

TEST_F(NetSelectTest, TheNewEntryRowOpensTheDialogBeforeTheOthersConnect) {
  const struct {
    int answer;
    bool withOthers;
    int rowsAfter;  // entries listed afterwards
    size_t dialsAfter;
  } cases[] = {
      {1, false, 6, 0},
      {0, false, 5, 0},
      {1, true, 6, 1},
      {0, true, 5, 1},
  };
  Settings.Dial.Plus = 1;
  for (const auto& c : cases) {
    writeEntries(kFive);
    NetSelectWindow* w = open();
    ASSERT_NE(w, nullptr);
    dials.clear();
    dialogEntries.clear();
    dialogAnswer = c.answer;
    dialogEdit = [](NetEntry* entry) { lstrcpy(entry->Name, "新しい接続先"); };
    std::vector<int> rows = {5};
    if (c.withOthers) rows = {0, 3, 5};
    select(rows);
    SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_CONNECT, 0);
    pumpPending();
    ASSERT_EQ(dialogEntries.size(), 1u);
    const NetEntry& asked = dialogEntries[0];
    // Given its id before the dialog, with the hours and the retry digit
    // a read of an entry gives.
    EXPECT_EQ(asked.id, 0);
    EXPECT_EQ(asked.StartHour, -1);
    EXPECT_EQ(asked.EndHour, -1);
    EXPECT_EQ(asked.DialPlus, 1);
    EXPECT_EQ(asked.Port, 0);
    EXPECT_EQ(dials.size(), c.dialsAfter);
    if (c.withOthers && !dials.empty()) {
      EXPECT_EQ(dials[0].names, (std::vector<std::string>{"Alpha", "Hiro"}));
    }
    NetEntry stored{};
    readNetEntry(0, &stored, net_.c_str());
    EXPECT_EQ(std::string(stored.Name), c.answer ? "新しい接続先" : "") << c.answer;
    if (NetSelectWindow* still = live()) {
      EXPECT_EQ(still->count, c.rowsAfter);
      DestroyWindow(still->window());
    }
    deleteNetSection(0, net_.c_str());
  }
}

TEST_F(NetSelectTest, TheListHoldsAtMost211Entries) {
  std::vector<std::string> names;
  for (int i = 0; i < 212; ++i) names.push_back("E" + std::to_string(i));
  writeEntries(names);
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->count, 211);
  EXPECT_EQ(SendMessage(w->list, LB_GETCOUNT, 0, 0), 212);
  const std::string before = contents(net_);
  dialogAnswer = 1;
  select({211});
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_CONNECT, 0);
  select({3});
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_COPY, 0);
  pumpPending();
  EXPECT_EQ(dialogEntries.size(), 1u);
  EXPECT_EQ(w->count, 211);
  EXPECT_EQ(contents(net_), before) << "neither the new entry nor the copy is written";
  saveImage(w->window(), "full");
}

TEST_F(NetSelectTest, ConnectByNameDialsOrSaysWhichNameIsMissing) {
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"Bravo", true}, {"bravo", false}, {"東京", false}};
  for (const auto& c : cases) {
    writeEntries(kFive);
    dials.clear();
    programEnds = 0;
    EXPECT_EQ(openNetSelectAndConnect(c.name), 1);
    pumpUntil([] { return findNetSelect() == nullptr; });
    EXPECT_EQ(dials.size(), c.found ? 1u : 0u) << c.name;
    const auto boxes = TakeMessageBoxRecords();
    if (c.found) {
      EXPECT_EQ(dials[0].names, std::vector<std::string>{c.name});
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_NE(boxes[0].text.find(c.name), std::string::npos) << boxes[0].text;
    }
    // The window closed itself, the last main window: the program ends.
    EXPECT_EQ(topLevelWindowCount, 0);
    EXPECT_EQ(programEnds, 1) << c.name;
  }
}

TEST_F(NetSelectTest, DeleteAsksAndSelectsTheRowNowInItsPlace) {
  const struct {
    int row;
    int answer;
    size_t questions;
    std::vector<std::string> left;
    int selected;
  } cases[] = {
      {1, IDYES, 1, {"Alpha", "Bravo", "Hiro", "Charlie"}, 1},
      {1, IDNO, 1, {"Alpha", "hotel", "Bravo", "Hiro", "Charlie"}, 1},
      {4, IDYES, 1, {"Alpha", "hotel", "Bravo", "Hiro"}, 4},
      {5, IDYES, 0, {"Alpha", "hotel", "Bravo", "Hiro", "Charlie"}, 5},  // new-entry row
  };
  for (const auto& c : cases) {
    writeEntries(kFive);
    NetSelectWindow* w = open();
    ASSERT_NE(w, nullptr);
    select({c.row});
    QueueMessageBoxAnswers({c.answer});
    SendMessage(w->list, WM_KEYDOWN, VK_DELETE, 0);
    const auto boxes = TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), c.questions) << c.row;
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].owner, w->window());
      EXPECT_EQ(boxes[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
    }
    std::vector<std::string> names;
    for (int i = 0; i < w->count; ++i) names.push_back(w->items[i].Name);
    EXPECT_EQ(names, c.left) << c.row;
    EXPECT_EQ(selectedRows(), std::vector<int>{c.selected}) << c.row;
    std::vector<std::string> inFile;
    scanNetFile(net_.c_str(), -1, [&](const NetListItem& item) { inFile.push_back(item.Name); });
    EXPECT_EQ(inFile, c.left) << c.row;
    DestroyWindow(w->window());
    QueueMessageBoxAnswers({});
  }
}

TEST_F(NetSelectTest, EditAndCopyChangeTheRowAndTheFile) {
  writeEntries(kFive);
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  // Editing the new-entry row opens nothing.
  select({5});
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_EDIT, 0);
  EXPECT_TRUE(dialogEntries.empty());
  dialogAnswer = 1;
  dialogEdit = [](NetEntry* entry) { lstrcpy(entry->Name, "大阪"); };
  select({2});
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_EDIT, 0);
  ASSERT_EQ(dialogEntries.size(), 1u);
  EXPECT_STREQ(dialogEntries[0].Name, "Bravo");
  EXPECT_STREQ(w->items[2].Name, "大阪");
  NetEntry stored{};
  readNetEntry(3, &stored, net_.c_str());
  EXPECT_STREQ(stored.Name, "大阪");
  // A copy: a new section with the next free id and no last access.
  WritePrivateProfileString("3", "LastAccess", "900000000", net_.c_str());
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_COPY, 0);
  ASSERT_EQ(w->count, 6);
  EXPECT_STREQ(w->items[5].Name, "大阪");
  EXPECT_EQ(w->items[5].id, 0);
  NetEntry copy{};
  readNetEntry(0, &copy, net_.c_str());
  EXPECT_STREQ(copy.Name, "大阪");
  EXPECT_EQ(copy.LastAccess, 0);
  EXPECT_STREQ(copy.TelNo, "102");
}

// A copy keeps the line settings and the string box the entry stores of
// its own; those it takes from its port go on following the port.
TEST_F(NetSelectTest, CopyKeepsTheEntrysOwnLineSettings) {
  writeEntries(kFive);  // "hotel" (id 2) on port 1
  WritePrivateProfileString("2", "Baudrate", "9600", net_.c_str());
  WritePrivateProfileString("2", "Parity", "2", net_.c_str());
  WritePrivateProfileString("2", "StringTitle1", "Login", net_.c_str());
  PortSettings& port = Settings.Port[0];
  port.Baudrate = 2400;
  port.Parity = 0;
  port.ByteSize = 7;
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  select({1});
  SendMessage(w->list, LB_SETCARETINDEX, 1, 0);
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_COPY, 0);
  ASSERT_EQ(w->count, 6);
  const int32_t id = w->items[5].id;
  EXPECT_STREQ(w->items[5].Name, "hotel");
  NetEntry copy{};
  readNetEntry(id, &copy, net_.c_str());
  EXPECT_EQ(copy.portSettings.Baudrate, 9600);
  EXPECT_EQ(copy.portSettings.Parity, 2);
  EXPECT_STREQ(copy.portSettings.stringBox.title[0], "Login");
  port.ByteSize = 8;
  readNetEntry(id, &copy, net_.c_str());
  EXPECT_EQ(copy.portSettings.ByteSize, 8) << "a setting of the port follows the port";
}

TEST_F(NetSelectTest, LayoutsSetRowsAndMenuMarks) {
  writeEntries({"東京 本社", "大阪支店", "Nagoya", "札幌"});
  // Entries with icons of their own, one whose icon file is missing
  // (drawn with the default icon) and one with a bitmap.
  const std::string icons = std::string(QOR_SOURCE_ICONS) + "/";
  writeFile(std::string(Settings.Directory.Icon) + "dialer.ico", contents(icons + "dialer.ico"));
  writeFile(std::string(Settings.Directory.Icon) + "term.ico", contents(icons + "terminal.ico"));
  WritePrivateProfileString("1", "Icon", "dialer.ico", net_.c_str());
  WritePrivateProfileString("2", "Icon", "term.ico", net_.c_str());
  WritePrivateProfileString("3", "Icon", "missing.ico", net_.c_str());
  writeFile(std::string(Settings.Directory.Icon) + "net.bmp", contents(icons + "NET.BMP"));
  WritePrivateProfileString("4", "Icon", "net.bmp", net_.c_str());
  WritePrivateProfileString("2", "LastAccess", "900000000", net_.c_str());
  Settings.NetSelect.IconXsize = 32;
  Settings.NetSelect.IconYsize = 32;
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  const int font = netSelectFontMetrics.tmHeight;
  const struct {
    UINT command;
    const char* name;
    int simple, textOnly;
    int rowHeight;
  } cases[] = {
      {CMD_NETSEL_SIMPLE, "one-line", 1, 0, std::max(font + 4, 36)},
      {CMD_NETSEL_DETAILED, "three-line", 0, 0, std::max(3 * font + 4, 36)},
      {CMD_NETSEL_TEXT_ONLY, "three-line-text", 0, 1, 3 * font + 4},
      {CMD_NETSEL_SIMPLE, "one-line-text", 1, 1, font + 4},
  };
  select({0, 2});
  for (const auto& c : cases) {
    SendMessage(w->window(), WM_COMMAND, c.command, 0);
    EXPECT_EQ(Settings.NetSelect.Simple, c.simple) << c.name;
    EXPECT_EQ(Settings.NetSelect.TextOnly, c.textOnly) << c.name;
    EXPECT_EQ(SendMessage(w->list, LB_GETITEMHEIGHT, 0, 0), c.rowHeight) << c.name;
    HMENU view = GetSubMenu(GetMenu(w->window()), 1);
    ASSERT_NE(view, nullptr);
    const UINT one = GetMenuState(view, 0, MF_BYPOSITION) & (MF_CHECKED | MFT_RADIOCHECK);
    const UINT three = GetMenuState(view, 1, MF_BYPOSITION) & (MF_CHECKED | MFT_RADIOCHECK);
    const UINT text = GetMenuState(view, 2, MF_BYPOSITION) & MF_CHECKED;
    EXPECT_EQ(one, c.simple ? static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK) : 0u) << c.name;
    EXPECT_EQ(three, c.simple ? 0u : static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK)) << c.name;
    EXPECT_EQ(text, c.textOnly ? static_cast<UINT>(MF_CHECKED) : 0u) << c.name;
    // Each entry row shows an icon unless text only: its own (icon or
    // bitmap), else the default one.
    for (int r : {0, 2, 3}) {
      if (c.textOnly) continue;
      EXPECT_GT(inkIn(w, r, 4, 36, c.rowHeight), 0) << c.name << " row " << r;
    }
    // A selected row is hatched in yellow, another is not.
    for (UINT state : {static_cast<UINT>(ODS_SELECTED), 0u}) {
      EXPECT_EQ(yellowIn(w, 0, state, c.rowHeight) > 0, state != 0) << c.name << " " << state;
    }
    InvalidateRect(w->list, nullptr, TRUE);
    UpdateWindow(w->list);
    pumpPending();
    saveImage(w->window(), c.name);
  }
}

TEST_F(NetSelectTest, ASecondOpenerFindsTheFirstWindow) {
  writeEntries(kFive);
  NetSelectWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(topLevelWindowCount, 1);
  ShowWindow(w->window(), SW_MINIMIZE);
  EXPECT_EQ(openNetSelect(), nullptr);
  EXPECT_FALSE(IsIconic(w->window())) << "brought back";
  EXPECT_EQ(topLevelWindowCount, 1);
  EXPECT_EQ(SendMessage(findNetSelect(), WM_COMMAND, CMD_NETSEL_QUERY_HIDDEN, 0), 0);
  // A name passed on to the open window.
  EXPECT_EQ(openNetSelectAndConnect("Hiro"), 0);
  pumpUntil([] { return !dials.empty(); });
  ASSERT_EQ(dials.size(), 1u);
  EXPECT_EQ(dials[0].names, std::vector<std::string>{"Hiro"});
  // The popup's item commands pick one row and connect it.
  pumpUntil([] { return findNetSelect() == nullptr; });
  w = open();
  ASSERT_NE(w, nullptr);
  dials.clear();
  select({0, 1});
  SendMessage(w->window(), WM_COMMAND, CMD_NETSEL_ITEM_FIRST + 4, 0);
  pumpUntil([] { return !dials.empty(); });
  EXPECT_EQ(dials[0].names, std::vector<std::string>{"Charlie"});
}

}  // namespace
}  // namespace netselecttest
