// The directory entry's dialog templates (15, the entry; 16, its line
// settings) in both libraries: each control the dialogs read and write is
// there once, of its kind.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "libraries.h"
#include "template_reader.h"
#include "win.h"

namespace qor::resources::testing {
namespace {

// Loads each language's library, parses dialog templates 15 and 16 from it and checks their
// controls against tables of ids and kinds. The items of a template are grouped by id first, so a
// missing control and a doubled one both show up as a group whose size is not one. isKind then
// judges the single item left by its window class ordinal and style bits. A control that the
// tables do not list passes unnoticed.
constexpr WORD kButton = 0x80;
constexpr WORD kEdit = 0x81;
constexpr WORD kStatic = 0x82;
constexpr WORD kCombo = 0x85;

enum Kind { kEditBox, kDropDown, kDropList, kCheck, kRadio, kPush, kLabel };

struct Expected {
  int id;
  Kind kind;
};

bool isKind(const DialogItem& item, Kind kind) {
  const DWORD style = item.header.style;
  // A class given by name has no ordinal; the 0 used instead equals none of the class constants,
  // so such an item fails every kind.
  const WORD cls = item.windowClass.ordinal.value_or(0);
  switch (kind) {
    case kEditBox:
      return cls == kEdit;
    case kDropDown:
      // The low two bits hold one number, not flags: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3,
      // so testing the bit of 2 alone would accept both.
      return cls == kCombo && (style & 3) == CBS_DROPDOWN;
    case kDropList:
      return cls == kCombo && (style & 3) == CBS_DROPDOWNLIST;
    case kCheck:
      // A button's type is likewise a number, in the low four bits; the automatic and the manual
      // form both count.
      return cls == kButton && ((style & 0xF) == BS_AUTOCHECKBOX || (style & 0xF) == BS_CHECKBOX);
    case kRadio:
      return cls == kButton &&
             ((style & 0xF) == BS_AUTORADIOBUTTON || (style & 0xF) == BS_RADIOBUTTON);
    case kPush:
      // Push buttons are the types 0 (plain) and 1 (default).
      return cls == kButton && (style & 0xF) <= BS_DEFPUSHBUTTON;
    case kLabel:
      return cls == kStatic;
  }
  return false;
}

const std::vector<Expected> kEntryControls = {
    {8213, kEditBox},  {8214, kEditBox},  {8215, kEditBox},  {8216, kEditBox},  {8217, kEditBox},
    {8218, kEditBox},  {8219, kEditBox},  {8220, kEditBox},  {8221, kEditBox},  {8222, kEditBox},
    {8264, kDropDown}, {8263, kDropList}, {8265, kDropList}, {8266, kDropList}, {8283, kCheck},
    {8284, kCheck},    {8323, kLabel},    {8243, kPush},     {IDOK, kPush},     {IDCANCEL, kPush},
    {0x0525, kPush},
};

// An id's kind belongs to its template: 8264 is a drop-down in the entry but a drop list here, and
// 8266 the other way round.
const std::vector<Expected> kLineControls = {
    {8266, kDropDown}, {8193, kRadio},    {8194, kRadio},    {8195, kRadio},    {8196, kRadio},
    {8197, kRadio},    {8198, kRadio},    {8199, kRadio},    {8200, kRadio},    {8201, kRadio},
    {8202, kRadio},    {8286, kCheck},    {8287, kCheck},    {8288, kCheck},    {8283, kCheck},
    {8284, kCheck},    {8289, kCheck},    {8290, kCheck},    {8213, kEditBox},  {8263, kDropList},
    {8264, kDropList}, {8265, kDropList}, {8267, kDropList}, {8268, kDropList}, {8269, kDropList},
    {8270, kDropList}, {8271, kDropList}, {8272, kDropList}, {8273, kDropList}, {8214, kEditBox},
    {8215, kEditBox},  {8323, kLabel},    {2332, kPush},     {IDOK, kPush},     {IDCANCEL, kPush},
    {0x0525, kPush},
};

TEST(ResEntryTemplates, EachControlIsThereOnceOfItsKind) {
  for (const char* name : {kJapanese, kEnglish}) {
    LoadedLibrary library(name);
    ASSERT_NE(library.module(), nullptr) << name;
    for (const auto& [id, expected] : std::vector<std::pair<WORD, std::vector<Expected>>>{
             {15, kEntryControls}, {16, kLineControls}}) {
      ResourceData data = findResourceData(library.module(), id, RT_DIALOG);
      ASSERT_NE(data.data, nullptr) << name << " template " << id;
      auto dialog = readDialog(data.data, data.size);
      ASSERT_TRUE(dialog.has_value()) << name << " template " << id;
      EXPECT_FALSE(dialog->title.empty());
      std::map<int, std::vector<const DialogItem*>> byId;
      // The map points into dialog->items, which must stay unchanged while the map is in use.
      for (const DialogItem& item : dialog->items) byId[item.header.id].push_back(&item);
      for (const Expected& e : expected) {
        // Looking up an absent id adds an empty group, so the size is 0 and the fatal assertion
        // returns before element 0 is read.
        ASSERT_EQ(byId[e.id].size(), 1u) << name << " template " << id << " control " << e.id;
        EXPECT_TRUE(isKind(*byId[e.id][0], e.kind))
            << name << " template " << id << " control " << e.id;
      }
    }
  }
}

}  // namespace
}  // namespace qor::resources::testing
