// A new entry as prepared for the entry dialog: its id from the start, no
// hours, the retry digit of the dial settings, the default port's line
// settings and string box; and the file left as it was.
#include <cstring>
#include <string>

#include "directory/entry_dialogs.h"
#include "directory/net_file.h"
#include "directory_fixture.h"

namespace {

class NetNewEntry : public DirectoryTest {};

TEST_F(NetNewEntry, CarriesItsIdAndTheDefaultsOfAnEmptySection) {
  const std::string file = "[0]\r\nName=first\r\nStartHour=3\r\nEndHour=4\r\nPort=2\r\n";
  writeFile(net_, file);
  struct Case {
    int dialPlus;
    int startupPort;
    int32_t baudrate;  // of the default port's record
  } cases[] = {{1, 1, 19200}, {0, 3, 2400}};
  for (const Case& c : cases) {
    Settings.Dial.Plus = c.dialPlus;
    Settings.Startup.Port = c.startupPort;
    Settings.Port[c.startupPort - 1].Baudrate = c.baudrate;
    std::strcpy(Settings.SavedStringBox[c.startupPort - 1].text[0], "hello");
    NetEntry entry;
    std::memset(&entry, 0x5A, sizeof entry);
    prepareNewNetEntry(&entry, 1, net_.c_str());
    EXPECT_EQ(entry.id, 1);
    EXPECT_EQ(entry.Port, 0) << "the default port";
    EXPECT_EQ(entry.StartHour, -1);
    EXPECT_EQ(entry.EndHour, -1);
    EXPECT_EQ(entry.DialPlus, c.dialPlus);
    EXPECT_EQ(entry.LastAccess, 0);
    EXPECT_EQ(entry.connected, 0);
    EXPECT_STREQ(entry.Name, "");
    EXPECT_STREQ(entry.Icon, "");
    EXPECT_EQ(entry.portSettings.Baudrate, c.baudrate);
    EXPECT_STREQ(entry.portSettings.stringBox.text[0], "hello");
  }
  EXPECT_EQ(contents(net_), file) << "preparing writes nothing";
}

}  // namespace
