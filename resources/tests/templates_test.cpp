// Dialog templates, menus, accelerator tables, icons and string blocks
// found with FindResource and read back from their binary layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "byte_builder.h"
#include "libraries.h"
#include "template_reader.h"

namespace qor::resources::testing {
namespace {

// Reads templates out of the two language libraries and checks them in two ways. The parameterized
// tests find a resource by id, pass its bytes to the template reader and compare the fields with
// the texts of one language. The layout tests build the expected bytes by hand and compare them
// directly, so a mistake shared by reader and template would still show. The remaining tests cover
// accelerator bindings, icon groups, string blocks and the lookup functions themselves. A library
// has to stay loaded while its resource data is in use, so each of these tests keeps it in a local
// object.
constexpr WORD kButton = 0x80;
constexpr WORD kEdit = 0x81;
// The table's commands run upwards from this one without gaps, so a key's number is its command
// minus this value.
constexpr WORD kKeyFirst = 0x3001;

// One library with the texts that differ between the languages. Ids, styles and item order are
// expected to be the same in both, so the tests hold them as constants.
struct Language {
  const char* library;
  const char* caption;
  const char* cancel;
  const char* firstPopup;
  const char* face;
};

class ResEachLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(ResEachLanguage, TextInputDialogReadsBack) {
  LoadedLibrary library(GetParam().library);
  ASSERT_NE(library.module(), nullptr);
  ResourceData data = findResourceData(library.module(), 22, RT_DIALOG);
  ASSERT_NE(data.data, nullptr);
  auto dialog = readDialog(data.data, data.size);
  ASSERT_TRUE(dialog.has_value());
  // Masking first leaves the other style bits free to differ.
  EXPECT_EQ(dialog->header.style & (WS_POPUP | DS_SETFONT),
            static_cast<DWORD>(WS_POPUP | DS_SETFONT));
  EXPECT_EQ(dialog->title, GetParam().caption);
  EXPECT_EQ(dialog->face, GetParam().face);
  EXPECT_GT(dialog->pointSize, 0);
  // An absent menu has neither an ordinal nor a name, so both forms are checked.
  EXPECT_FALSE(dialog->menu.ordinal.has_value());
  EXPECT_TRUE(dialog->menu.text.empty());
  ASSERT_EQ(dialog->items.size(), 3u);

  const DialogItem& edit = dialog->items[0];
  EXPECT_EQ(edit.header.id, 8213);
  EXPECT_EQ(edit.windowClass.ordinal, kEdit);
  EXPECT_TRUE(edit.title.text.empty());
  EXPECT_EQ(edit.header.style & (WS_CHILD | WS_VISIBLE | WS_TABSTOP),
            static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP));

  const DialogItem& ok = dialog->items[1];
  EXPECT_EQ(ok.header.id, IDOK);
  EXPECT_EQ(ok.windowClass.ordinal, kButton);
  EXPECT_EQ(ok.title.text, "OK");
  // The low four bits of a button's style hold its type, and 1 is BS_DEFPUSHBUTTON.
  EXPECT_EQ(ok.header.style & 0xF, 1u) << "OK is the default push button";

  const DialogItem& cancel = dialog->items[2];
  EXPECT_EQ(cancel.header.id, IDCANCEL);
  EXPECT_EQ(cancel.title.text, GetParam().cancel);
  // Every control lies inside the dialog.
  for (const DialogItem& item : dialog->items) {
    EXPECT_GE(item.header.x, 0);
    EXPECT_LE(item.header.x + item.header.cx, dialog->header.cx) << item.header.id;
    EXPECT_LE(item.header.y + item.header.cy, dialog->header.cy) << item.header.id;
  }
}

// Collects the ids of commands under a menu level.
void commandIds(const std::vector<MenuItem>& items, std::multiset<WORD>& ids) {
  // Walks the levels depth first. A popup has no id of its own and adds only what lies below it,
  // and separators are skipped. The multiset keeps duplicates, so the caller can see a command
  // that appears in two menus. The expectations are not fatal, so one bad entry does not stop the
  // collection.
  for (const MenuItem& item : items) {
    if (item.flags & MF_POPUP) {
      EXPECT_FALSE(item.items.empty()) << item.text;
      commandIds(item.items, ids);
    } else if (!(item.flags & MF_SEPARATOR)) {
      EXPECT_FALSE(item.text.empty()) << item.id;
      ids.insert(item.id);
    }
  }
}

TEST_P(ResEachLanguage, TerminalMenuReadsBack) {
  LoadedLibrary library(GetParam().library);
  ASSERT_NE(library.module(), nullptr);
  ResourceData data = findResourceData(library.module(), 5, RT_MENU);
  ASSERT_NE(data.data, nullptr);
  auto menu = readMenu(data.data, data.size);
  ASSERT_TRUE(menu.has_value());
  // The count must match the letters below, which are indexed by menu position.
  ASSERT_EQ(menu->size(), 8u);
  EXPECT_EQ((*menu)[0].text, GetParam().firstPopup);
  // The first popup's first item is the one the session list replaces.
  ASSERT_FALSE((*menu)[0].items.empty());
  EXPECT_EQ((*menu)[0].items[0].id, 0x0900);
  // Each popup opens by the access letter the menu-opening commands use.
  const char letters[] = {'P', 'E', 'D', 'U', 'L', 'O', 'M', 'H'};
  for (size_t i = 0; i < menu->size(); ++i) {
    EXPECT_TRUE((*menu)[i].flags & MF_POPUP);
    std::string text = (*menu)[i].text;
    // The ampersand marks the access letter in either form, at the start as in "&Port" or in
    // brackets after Japanese text.
    EXPECT_NE(text.find(std::string("&") + letters[i]), std::string::npos) << text;
  }
  std::multiset<WORD> ids;
  // A count of one means that the command is present and sits in a single place in the whole menu
  // tree.
  commandIds(*menu, ids);
  for (WORD id : {0x0525, 0x0520, 0x090B, 0x0930, 0x0A09, 0x1C00})
    EXPECT_EQ(ids.count(id), 1u) << id;
}

// Runs each parameterized test once per language. The values follow the field order of the struct:
// library, caption, cancel, first popup, face.
INSTANTIATE_TEST_SUITE_P(Resources, ResEachLanguage,
                         ::testing::Values(Language{kJapanese, "文字列の入力", "キャンセル",
                                                    "ポート(&P)", "ＭＳ Ｐゴシック"},
                                           Language{kEnglish, "Enter text", "Cancel", "&Port",
                                                    "MS Sans Serif"}));

// The exact bytes of one template, written down from the layout that
// win/resource.h documents, independently of the reader.
TEST(ResLayout, TextInputDialogBytesFollowTheDocumentedLayout) {
  LoadedLibrary library(kEnglish);
  ASSERT_NE(library.module(), nullptr);
  ResourceData data = findResourceData(library.module(), 22, RT_DIALOG);
  ASSERT_NE(data.data, nullptr);
  Bytes b;
  b.d(0x80C800C0).d(0).w(3).w(0).w(0).w(204).w(50);  // popup, caption, system menu, modal frame,
                                                     // font
  b.data += '\0';                                    // no menu
  b.data += '\0';                                    // the dialog class
  // The header and the two zero bytes take 20 bytes, the caption 11, the point size 2 and the face
  // 14. That makes 47, so one byte of padding starts the first item at 48.
  b.s("Enter text").w(8).s("MS Sans Serif").pad4();
  // The edit control takes 25 bytes with its empty title and its zero count of creation data. It
  // ends at 73 and is padded to 76.
  b.d(0x50810080).d(0).w(7).w(8).w(190).w(12).w(8213).w(0xFFFF).w(0x81).s("").w(0).pad4();
  b.d(0x50010001).d(0).w(93).w(29).w(50).w(14).w(IDOK).w(0xFFFF).w(0x80).s("OK").w(0).pad4();
  // The last item is not padded, so the resource ends right after its creation data count.
  b.d(0x50010000).d(0).w(147).w(29).w(50).w(14).w(IDCANCEL).w(0xFFFF).w(0x80).s("Cancel").w(0);
  // The data holds zero bytes, so the string is built from pointer and size rather than up to a
  // terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(data.data), data.size), b.data);
}

TEST(ResLayout, MenuAndAcceleratorBytesFollowTheDocumentedLayout) {
  LoadedLibrary library(kEnglish);
  ASSERT_NE(library.module(), nullptr);
  ResourceData menu = findResourceData(library.module(), 5, RT_MENU);
  ASSERT_NE(menu.data, nullptr);
  Bytes head;
  head.w(0)
      .w(0)
      .w(MF_POPUP)
      .s("&Port")
      .w(0)
      .w(0x0900)
      .s("Sessions")
      .w(0)
      .w(0x090D)
      .s("&Settings...");
  // Only the start is compared here: the first popup with its first two items.
  EXPECT_EQ(std::string(static_cast<const char*>(menu.data), head.data.size()), head.data);
  Bytes tail;  // the last popup and its last item end their levels
  tail.w(MF_POPUP | MF_END).s("&Help").w(0).w(0x0525).s("&Contents").w(MF_SEPARATOR).w(0).s("");
  tail.w(MF_END).w(0x0520).s("&About...");
  // Keeps the subtraction below from wrapping round when the menu is shorter than the expected
  // tail.
  ASSERT_GE(menu.size, tail.data.size());
  // Counting back from the end leaves the middle of the menu free to change.
  EXPECT_EQ(std::string(static_cast<const char*>(menu.data) + menu.size - tail.data.size(),
                        tail.data.size()),
            tail.data);

  ResourceData table = findResourceData(library.module(), 20, RT_ACCELERATOR);
  ASSERT_GE(table.size, 16u);
  Bytes first;
  // The first two entries bind F1 and F2 to consecutive commands.
  first.w(FVIRTKEY).w(0x70).w(0x3001).w(0).w(FVIRTKEY).w(0x71).w(0x3002).w(0);
  EXPECT_EQ(std::string(static_cast<const char*>(table.data), 16), first.data);
  Bytes last;
  // The last of the 181 entries is Alt+Z. Its command is 0x3001 + 180, which is 0x30B5.
  last.w(FVIRTKEY | FALT | ACCEL_LAST_ENTRY).w('Z').w(0x3001 + 180).w(0);
  EXPECT_EQ(std::string(static_cast<const char*>(table.data) + table.size - 8, 8), last.data);
}

TEST(ResAccelerators, TerminalTableGivesEachKeyIdOnce) {
  LoadedLibrary library(kJapanese);
  ASSERT_NE(library.module(), nullptr);
  ResourceData data = findResourceData(library.module(), 20, RT_ACCELERATOR);
  ASSERT_NE(data.data, nullptr);
  auto table = readAccelerators(data.data, data.size);
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 181u);
  std::set<WORD> commands;
  std::set<std::pair<WORD, WORD>> keys;
  for (size_t i = 0; i < table->size(); ++i) {
    const ACCELTABLEENTRY& e = (*table)[i];
    // The comparison works both ways: the flag must be on the final entry and must be missing from
    // every earlier one.
    EXPECT_EQ((e.fVirt & ACCEL_LAST_ENTRY) != 0, i + 1 == table->size()) << i;
    EXPECT_EQ(e.pad, 0);
    EXPECT_TRUE(e.fVirt & FVIRTKEY) << i;
    commands.insert(e.cmd);
    // The last-entry flag is not part of the keystroke. Left in, it would hide a final entry that
    // repeats an earlier key.
    keys.insert({static_cast<WORD>(e.fVirt & ~ACCEL_LAST_ENTRY), e.key});
  }
  EXPECT_EQ(commands.size(), 181u);
  // With 181 distinct commands, the lowest at kKeyFirst and the highest 180 above it, each number
  // in that range is used exactly once.
  EXPECT_EQ(*commands.begin(), kKeyFirst);
  EXPECT_EQ(*commands.rbegin(), kKeyFirst + 180);
  EXPECT_EQ(keys.size(), 181u) << "a keystroke is bound twice";

  // The key number is an offset from kKeyFirst. Enter has 15, so its command must be 0x3001 + 15,
  // or 0x3010.
  struct Binding {
    WORD flags;
    WORD key;
    WORD keyNumber;
  };
  const Binding expected[] = {
      {FVIRTKEY, 0x70, 0},                        // F1: help
      {FVIRTKEY, 0x0D, 15},                       // Enter: KEY_ENTER
      {FVIRTKEY, 0x1B, 17},                       // Esc: KEY_ESCAPE
      {FVIRTKEY, 0x28, 25},                       // Down: KEY_DOWN
      {FVIRTKEY, 0x21, 30},                       // PageUp: KEY_PAGE_UP
      {FVIRTKEY | FSHIFT, 0x28, 56},              // Shift+Down: repeat down
      {FVIRTKEY | FCONTROL, 'A', 72},             // Ctrl+A types 1
      {FVIRTKEY | FCONTROL, 'Z', 97},             // Ctrl+Z types 26
      {FVIRTKEY | FSHIFT | FCONTROL, 0x70, 114},  // first string-box key
      {FVIRTKEY | FALT, 'B', 156},                // send break
      {FVIRTKEY | FALT, 'D', 158},                // opens the D menu
  };
  for (const Binding& b : expected) {
    bool found = false;
    for (const ACCELTABLEENTRY& e : *table) {
      if ((e.fVirt & ~ACCEL_LAST_ENTRY) == b.flags && e.key == b.key) {
        found = true;
        EXPECT_EQ(e.cmd, kKeyFirst + b.keyNumber) << "key " << b.keyNumber;
      }
    }
    // Without this check a binding missing from the table would pass, because the comparison above
    // would never run.
    EXPECT_TRUE(found) << "key " << b.keyNumber;
  }
}

TEST(ResIcons, EachGroupNamesImagesOfItsModule) {
  LoadedLibrary library(kEnglish);
  ASSERT_NE(library.module(), nullptr);
  for (WORD id = 10; id <= 17; ++id) {
    ResourceData group = findResourceData(library.module(), id, RT_GROUP_ICON);
    ASSERT_NE(group.data, nullptr) << id;
    ASSERT_GE(group.size, sizeof(GRPICONDIR));
    GRPICONDIR dir;
    // The directory and its entries are copied out, so the reads do not depend on how the resource
    // data is aligned.
    std::memcpy(&dir, group.data, sizeof(dir));
    EXPECT_EQ(dir.idReserved, 0);
    EXPECT_EQ(dir.idType, 1);
    // The entries follow the directory directly and must fill the resource to its end.
    ASSERT_EQ(group.size, sizeof(GRPICONDIR) + dir.idCount * sizeof(GRPICONDIRENTRY));
    for (WORD i = 0; i < dir.idCount; ++i) {
      GRPICONDIRENTRY entry;
      std::memcpy(&entry, static_cast<const char*>(group.data) + sizeof(dir) + i * sizeof(entry),
                  sizeof(entry));
      // An entry holds no pixels, only the id of an RT_ICON resource in the same module and that
      // resource's size.
      ResourceData image = findResourceData(library.module(), entry.nID, RT_ICON);
      ASSERT_NE(image.data, nullptr) << id << " image " << entry.nID;
      EXPECT_EQ(image.size, entry.dwBytesInRes);
      DWORD headerSize;
      LONG width;
      LONG height;
      std::memcpy(&headerSize, image.data, 4);
      std::memcpy(&width, static_cast<const char*>(image.data) + 4, 4);
      std::memcpy(&height, static_cast<const char*>(image.data) + 8, 4);
      // An icon image starts with a 40-byte BITMAPINFOHEADER, which has the width at offset 4 and
      // the height at 8. The height covers the colour image and the mask stacked together, so a
      // 32-pixel icon records 64.
      EXPECT_EQ(headerSize, 40u);
      EXPECT_EQ(width, entry.bWidth);
      EXPECT_EQ(height, 2 * entry.bHeight) << "image and mask";
    }
  }
}

TEST(ResStringBlocks, HoldTheSameTextsAsXLoadString) {
  LoadedLibrary library(kJapanese);
  ASSERT_NE(library.module(), nullptr);
  const UINT firstId = 0x4600;
  // Strings are stored in blocks of sixteen, and a block's id is the string id divided by 16, plus
  // one. For 0x4600 that is 0x461, and as its low four bits are zero the loop index is also the
  // slot in the block.
  ResourceData block = findResourceData(library.module(), (firstId >> 4) + 1, RT_STRING);
  ASSERT_NE(block.data, nullptr);
  const char* p = static_cast<const char*>(block.data);
  const char* end = p + block.size;
  for (UINT i = 0; i < 16; ++i) {
    // Each slot is a length word followed by that many bytes, with no terminator. An unused slot
    // has length zero and moves on by the length word alone.
    ASSERT_LE(p + 2, end);
    WORD length;
    std::memcpy(&length, p, 2);
    p += 2;
    ASSERT_LE(p + length, end);
    EXPECT_EQ(std::string(p, length), library.text(firstId + i)) << i;
    p += length;
  }
  // The sixteen slots must use up the block exactly.
  EXPECT_EQ(p, end);
}

TEST(ResFindResource, NamesIdsAndFailures) {
  LoadedLibrary library(kJapanese);
  HMODULE module = library.module();
  ASSERT_NE(module, nullptr);
  HRSRC byId = FindResource(module, MAKEINTRESOURCE(22), RT_DIALOG);
  ASSERT_NE(byId, nullptr);
  // A name that starts with # gives the id in decimal digits. The type can be written the same
  // way, and RT_DIALOG is 5. All the spellings must yield the same handle.
  EXPECT_EQ(FindResource(module, "#22", RT_DIALOG), byId);
  EXPECT_EQ(FindResource(module, "#22", "#5"), byId);

  // Clears the error code, so the value checked below has to come from the failing lookup.
  SetLastError(0);
  EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(9999), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // The id exists under another type, but the module has no fonts at all, so the error names the
  // type and not the resource.
  EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(22), RT_FONT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResource(module, "#x22", RT_DIALOG), nullptr);
  // The program itself carries no templates.
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(22), RT_DIALOG), nullptr);

  // A handle is only good with the module it came from.
  LoadedLibrary english(kEnglish);
  ASSERT_NE(english.module(), nullptr);
  EXPECT_EQ(LoadResource(english.module(), byId), nullptr);
  EXPECT_EQ(SizeofResource(english.module(), byId), 0u);
  EXPECT_NE(LoadResource(module, byId), nullptr);
  // FreeResource answers FALSE for success.
  EXPECT_EQ(FreeResource(LoadResource(module, byId)), FALSE);
}

TEST(ResFindResource, ResourcesLeaveWithTheirLibrary) {
  // Loads the library by hand, because the test has to choose the moment it is unloaded.
  HMODULE module = LoadLibrary(kEnglish);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(FindResource(module, MAKEINTRESOURCE(5), RT_MENU), nullptr);
  ASSERT_TRUE(FreeLibrary(module));
  // The stale handle is used on purpose: lookups through it must fail rather than reach the old
  // data.
  EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(5), RT_MENU), nullptr);
  char buffer[8] = "x";
  EXPECT_EQ(LoadString(module, 0x4500, buffer, sizeof(buffer)), 0);
}

}  // namespace
}  // namespace qor::resources::testing
