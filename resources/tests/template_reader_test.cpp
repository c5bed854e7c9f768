// The template reader takes well-formed layouts apart and refuses
// truncated, overlong or unterminated ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_builder.h"
#include "template_reader.h"

namespace qor::resources::testing {
namespace {

// A dialog with one button; the items argument is the count the header claims.
Bytes dialog(unsigned items) {
  // The parts come to 18 bytes of header, 4 of menu, 1 of class, 6 of title and 5 of font. That is
  // 34, so two zero bytes of padding put the item at offset 36.
  Bytes b;
  b.d(WS_POPUP | DS_SETFONT).d(0).w(items).w(0).w(0).w(100).w(50);
  b.w(0xFFFF).w(7);  // menu 7
  b.s("");           // default class
  b.s("Title");
  b.w(9).s("MS");  // ends two bytes short of a 4-byte boundary
  b.pad4();
  b.d(WS_CHILD).d(0).w(1).w(2).w(30).w(14).w(IDOK);
  // The final word counts the creation data bytes that follow. The item runs from 36 to 65 and
  // gets no padding after it.
  b.w(0xFFFF).w(0x80).s("OK").w(2);
  b.data += "xy";  // creation data
  return b;
}

TEST(ResTemplateReader, DialogFieldsReadBack) {
  Bytes b = dialog(1);
  auto parsed = readDialog(b.data.data(), b.data.size());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->menu.ordinal, 7);
  EXPECT_TRUE(parsed->windowClass.text.empty());
  EXPECT_EQ(parsed->title, "Title");
  EXPECT_EQ(parsed->pointSize, 9);
  EXPECT_EQ(parsed->face, "MS");
  ASSERT_EQ(parsed->items.size(), 1u);
  EXPECT_EQ(parsed->items[0].header.id, IDOK);
  EXPECT_EQ(parsed->items[0].header.cx, 30);
  EXPECT_EQ(parsed->items[0].windowClass.ordinal, 0x80);
  EXPECT_EQ(parsed->items[0].title.text, "OK");
  EXPECT_EQ(parsed->items[0].creationData, "xy");
}

TEST(ResTemplateReader, MalformedDialogsAreRefused) {
  struct Case {
    const char* what;
    std::string data;
  };
  Bytes good = dialog(1);
  Bytes unterminated;
  // Without DS_SETFONT there is no point size or face, and no items are claimed, so the title is
  // the last thing read.
  unterminated.d(WS_POPUP).d(0).w(0).w(0).w(0).w(10).w(10).s("").s("");
  unterminated.data += "Title";  // no terminator
  Bytes badPadding = good;
  // The face takes three bytes with its terminator, so three past its start is the first padding
  // byte.
  badPadding.data[good.data.find("MS") + 3] = 'x';
  // Cutting three bytes from the good template removes the creation data and half of its count
  // word.
  const Case cases[] = {
      {"more items claimed than present", dialog(2).data},
      {"bytes left over", good.data + "z"},
      {"cut inside an item", good.data.substr(0, good.data.size() - 3)},
      {"header cut short", good.data.substr(0, 10)},
      {"title without terminator", unterminated.data},
      {"padding that is not zero", badPadding.data},
      {"empty", std::string()},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(readDialog(c.data.data(), c.data.size()).has_value()) << c.what;
}

TEST(ResTemplateReader, MenuLevelsFollowTheEndFlags) {
  // A popup entry has no id word, unlike a command. MF_END closes the level an entry stands in,
  // but a popup's own items still follow it: "Recent" is the last entry of "File", and "None" then
  // closes "Recent". The next entry is therefore back at the top level.
  Bytes b;
  b.w(0).w(0);
  b.w(MF_POPUP).s("File");
  b.w(0).w(100).s("Open");
  b.w(MF_SEPARATOR).w(0).s("");
  b.w(MF_POPUP | MF_END).s("Recent");
  b.w(MF_END | MF_GRAYED).w(101).s("None");
  b.w(MF_END).w(200).s("Help");
  auto menu = readMenu(b.data.data(), b.data.size());
  ASSERT_TRUE(menu.has_value());
  ASSERT_EQ(menu->size(), 2u);
  ASSERT_EQ((*menu)[0].items.size(), 3u);
  EXPECT_EQ((*menu)[0].items[0].id, 100);
  EXPECT_TRUE((*menu)[0].items[1].flags & MF_SEPARATOR);
  ASSERT_EQ((*menu)[0].items[2].items.size(), 1u);
  EXPECT_EQ((*menu)[0].items[2].items[0].text, "None");
  EXPECT_EQ((*menu)[1].id, 200);

  // The last entry is two words and five bytes of text. Without it both popups are closed but the
  // top level is not.
  std::string noEnd = b.data.substr(0, b.data.size() - 9);  // drop "Help"
  EXPECT_FALSE(readMenu(noEnd.data(), noEnd.size()).has_value()) << "a level without its end flag";
  std::string extra = b.data + "z";
  EXPECT_FALSE(readMenu(extra.data(), extra.size()).has_value()) << "bytes left over";
  Bytes version;
  version.w(1).w(0).w(MF_END).w(1).s("x");
  EXPECT_FALSE(readMenu(version.data.data(), version.data.size()).has_value()) << "unknown version";
  Bytes deep;
  deep.w(0).w(0);
  // Each popup ends its level and opens another, so the levels nest a hundred deep.
  for (int i = 0; i < 100; ++i) deep.w(MF_POPUP | MF_END).s("p");
  EXPECT_FALSE(readMenu(deep.data.data(), deep.data.size()).has_value()) << "nesting without bound";
}

TEST(ResTemplateReader, AcceleratorTablesEndAtTheLastFlag) {
  Bytes b;
  // An entry is four words: flags, key, command and padding.
  b.w(FVIRTKEY).w(0x70).w(0x3001).w(0);
  b.w(FVIRTKEY | FSHIFT | ACCEL_LAST_ENTRY).w(0x70).w(0x3020).w(0);
  auto table = readAccelerators(b.data.data(), b.data.size());
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[1].cmd, 0x3020);
  // Eight bytes are exactly the first entry, which lacks the last-entry flag.
  std::string noLast = b.data.substr(0, 8);
  EXPECT_FALSE(readAccelerators(noLast.data(), noLast.size()).has_value());
  // The surplus has the size of a whole entry, so the size alone can't give it away.
  std::string extra = b.data + "12345678";
  EXPECT_FALSE(readAccelerators(extra.data(), extra.size()).has_value());
  EXPECT_FALSE(readAccelerators("", 0).has_value());
}

}  // namespace
}  // namespace qor::resources::testing
