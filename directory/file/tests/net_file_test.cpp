// Entries of the directory file: read, written, stamped, deleted, and the
// id of a new entry.
#include <cstring>
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "directory_fixture.h"
#include "shell/password.h"
#include "shell/port_settings.h"
#include "win/testing.h"

namespace {

class NetFile : public DirectoryTest {
 protected:
  // The default "<missing>" tells an absent key from one with an empty value.
  std::string value(const char* section, const char* key) {
    char text[512];
    GetPrivateProfileString(section, key, "<missing>", text, sizeof text, net_.c_str());
    return text;
  }
  // Begins with a zeroed record, since the read-back test compares all its bytes, those behind the
  // end of each text included. Ports count from 1 and their records from 0, so port 3 takes its
  // line settings from Settings.Port[2].
  NetEntry fullEntry(int32_t id) {
    NetEntry entry{};
    entry.id = id;
    entry.Port = 3;
    std::strcpy(entry.Name, "ホスト一");
    std::strcpy(entry.TelNo, "03-1234-5678|03-9999-0000");
    std::strcpy(entry.UserID, "guest");
    std::strcpy(entry.Password, "secret pw");
    std::strcpy(entry.Log, "H$M$D.LOG");
    std::strcpy(entry.AutoLogin, "login:|guest^M");
    std::strcpy(entry.Icon, "host.ico,2");
    std::strcpy(entry.Macro, "start.mbc");
    entry.LastAccess = 850000000;
    std::strcpy(entry.AutoStr1, "a1");
    std::strcpy(entry.AutoStr2, "a2");
    std::strcpy(entry.AutoStr3, "a3");
    entry.FixedLine = 24;
    entry.StartHour = 22;
    entry.EndHour = 5;
    entry.DialPlus = 1;
    entry.TAPIUsed = 0;
    entry.portSettings = Settings.Port[2];
    entry.portSettings.Baudrate = 9600;
    entry.portSettings.TelMoney = 1;
    std::strcpy(entry.portSettings.telnetPort, "2323");
    return entry;
  }
  // The key names of a section's lines in file order.
  std::vector<std::string> keyOrder(const std::string& file, const std::string& section) {
    std::vector<std::string> keys;
    const std::string header = "[" + section + "]\r\n";
    size_t at = file.find(header);
    // A missing section gives an empty list. The header has to match with its CR LF.
    if (at == std::string::npos) return keys;
    at += header.size();
    // The section ends at the next line that begins with "[" or at the end of the file. A line
    // without "=" is listed whole.
    while (at < file.size() && file[at] != '[') {
      const size_t end = file.find("\r\n", at);
      const std::string line = file.substr(at, end - at);
      keys.push_back(line.substr(0, line.find('=')));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return keys;
  }
};

TEST_F(NetFile, PathIsTheDataFolderAndTheFileName) {
  std::strcpy(Settings.Directory.NetData, "/data/");
  std::strcpy(Settings.FileName.Net, "MY.NET");
  char path[kNetPathBytes];
  makeNetFilePath(path, sizeof path);
  EXPECT_STREQ(path, "/data/MY.NET");
  char small[8];
  makeNetFilePath(small, sizeof small);
  // Eight bytes hold seven characters and the terminator, so the path is cut but still ends
  // properly.
  EXPECT_STREQ(small, "/data/M");
}

TEST_F(NetFile, WrittenEntryReadsBackWithItsKeysInOrderAndCrLf) {
  NetEntry entry = fullEntry(7);
  // A null mask writes every line setting. The id is not among the keys; it is the section's name.
  ASSERT_EQ(writeNetEntry(&entry, nullptr, net_.c_str()), 1);
  const std::string file = contents(net_);
  const std::vector<std::string> expected = {
      "Name",      "Port",      "TelNo",      "UserID",    "Password",   "Log",      "AutoLogin",
      "Icon",      "Macro",     "LastAccess", "AutoStr1",  "AutoStr2",   "AutoStr3", "FixedLine",
      "StartHour", "EndHour",   "DialPlus",   "TAPIUsed",  "Baudrate",   "Parity",   "ByteSize",
      "StopBits",  "Flow",      "Download",   "Upload",    "Initialize", "DBCS",     "SISO",
      "Escape",    "TelMoney",  "SendDelay",  "RecvCR",    "RecvLF",     "SendCR",   "SendLF",
      "LocalEcho", "BplusAuto", "ZmodemAuto", "telnetPort"};
  EXPECT_EQ(keyOrder(file, "7"), expected);
  EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);  // CR LF
  EXPECT_EQ(value("7", "Name"), "ホスト一");          // CP932 bytes as they stand
  EXPECT_EQ(value("7", "DialPlus"), "True");
  // The marker in front tells a reader that the password is stored scrambled. A value without it
  // is taken as it stands.
  EXPECT_EQ(value("7", "Password").substr(0, 1), std::string(1, kPasswordMarker));
  EXPECT_EQ(file.find("String1"), std::string::npos);  // never the string box

  NetEntry back{};
  // These two fields have no key in the file. Values other than zero show that reading leaves them
  // alone; they go back to zero before the comparison because the written record has zeros there.
  back.prevAccess = 42;
  back.connected = 1;
  ASSERT_EQ(readNetEntry(7, &back, net_.c_str()), 1);
  EXPECT_EQ(back.connected, 1);  // untouched
  EXPECT_EQ(back.prevAccess, 42);
  back.connected = 0;
  back.prevAccess = 0;
  EXPECT_EQ(std::memcmp(&back, &entry, sizeof entry), 0);
}

TEST_F(NetFile, OtherSectionsKeysAndLinesSurviveAWrite) {
  writeFile(net_,
            "; the user's notes\r\n[Tools]\r\nEditor=vi\r\n\r\n[7]\r\nName=old\r\nMine=kept\r\n"
            "[8]\r\nName=next\r\n");
  // The section already holds Name and the user's own key Mine. Name has to change on its own
  // line, and the keys not there yet are added behind Mine, not in its place.
  NetEntry entry = fullEntry(7);
  ASSERT_EQ(writeNetEntry(&entry, nullptr, net_.c_str()), 1);
  const std::string file = contents(net_);
  const std::string head = "; the user's notes\r\n[Tools]\r\nEditor=vi\r\n\r\n[7]\r\n";
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_EQ(value("7", "Mine"), "kept");
  EXPECT_EQ(value("7", "Name"), "ホスト一");
  EXPECT_EQ(value("8", "Name"), "next");
  EXPECT_LT(file.find("[7]"), file.find("[8]"));  // the section stays in place
  EXPECT_EQ(keyOrder(file, "7").at(1), "Mine");   // the old key first, new keys after it
}

TEST_F(NetFile, MaskWritesOnlyTheFlaggedLineSettings) {
  NetEntry entry = fullEntry(3);
  // An empty mask is not the same as a null one: it writes no line setting at all, while null
  // writes them all.
  const ChangeMask none = 0;
  ASSERT_EQ(writeNetEntry(&entry, &none, net_.c_str()), 1);
  EXPECT_EQ(value("3", "Baudrate"), "<missing>");
  const ChangeMask some = portKeyFlag(PORT_KEY_BAUDRATE) | portKeyFlag(PORT_KEY_TELNETPORT);
  ASSERT_EQ(writeNetEntry(&entry, &some, net_.c_str()), 1);
  EXPECT_EQ(value("3", "Baudrate"), "9600");
  EXPECT_EQ(value("3", "telnetPort"), "2323");
  EXPECT_EQ(value("3", "TelMoney"), "<missing>");

  // The unflagged settings follow the port's record when read.
  Settings.Port[2].TelMoney = 5;
  NetEntry back{};
  readNetEntry(3, &back, net_.c_str());
  EXPECT_EQ(back.portSettings.Baudrate, 9600);
  // The record written had TelMoney 1, but its flag was not set and the value never reached the
  // file. So the 5 now held for port 3 is read.
  EXPECT_EQ(back.portSettings.TelMoney, 5);
}

TEST_F(NetFile, MissingKeysTakeTheirDefaults) {
  writeFile(net_, "[12]\r\nName=only a name\r\n");
  Settings.Dial.Plus = 1;
  // An entry without a Port reads as 0, which stands for the default port. With that set to 4, the
  // line settings and the string box come from the records at index 3.
  Settings.Startup.Port = 4;
  Settings.Port[3].Baudrate = 57600;
  std::strcpy(Settings.SavedStringBox[3].text[0], "saved text");
  NetEntry entry{};
  ASSERT_EQ(readNetEntry(12, &entry, net_.c_str()), 1);
  EXPECT_EQ(entry.id, 12);
  EXPECT_STREQ(entry.Name, "only a name");
  EXPECT_EQ(entry.Port, 0);
  EXPECT_STREQ(entry.TelNo, "");
  EXPECT_EQ(entry.LastAccess, 0);
  // -1 means that no hour is set; 0 would be midnight.
  EXPECT_EQ(entry.StartHour, -1);
  EXPECT_EQ(entry.EndHour, -1);
  EXPECT_EQ(entry.FixedLine, 0);
  EXPECT_EQ(entry.DialPlus, 1);
  EXPECT_EQ(entry.TAPIUsed, 0);
  EXPECT_EQ(entry.portSettings.Baudrate, 57600);  // the default port's settings
  EXPECT_STREQ(entry.portSettings.stringBox.text[0], "saved text");

  NetEntry none{};
  // Even without a file the result is 1 and the record gets its defaults, so the return value does
  // not tell whether the entry exists.
  ASSERT_EQ(readNetEntry(99, &none, (folder_ / "absent.net").c_str()), 1);
  EXPECT_STREQ(none.Name, "");
  EXPECT_EQ(none.StartHour, -1);
}

TEST_F(NetFile, PortIsNormalisedAndChoosesTheLineSettings) {
  Settings.Port[0].Baudrate = 1200;   // port 1
  Settings.Port[1].Baudrate = 2400;   // port 2, the default port
  Settings.Port[5].Baudrate = 19200;  // the first network slot
  const struct {
    // With five serial ports, 6 is the highest number kept: 7 and 99 both become 6 and take the
    // record at index 5. Negative numbers and text become 0 and so use port 2's rate.
    const char* stored;
    int32_t port;
    int32_t baudrate;
  } cases[] = {{"0", 0, 2400},  {"1", 1, 1200},   {"5", 5, 9600},  {"6", 6, 19200},
               {"7", 6, 19200}, {"99", 6, 19200}, {"-3", 0, 2400}, {"x", 0, 2400}};
  // Gives port 5 a rate of its own, so that the case "5" cannot pass with a neighbour's record.
  Settings.Port[4].Baudrate = 9600;
  for (const auto& c : cases) {
    WritePrivateProfileString("1", "Port", c.stored, net_.c_str());
    NetEntry entry{};
    readNetEntry(1, &entry, net_.c_str());
    EXPECT_EQ(entry.Port, c.port) << c.stored;
    EXPECT_EQ(entry.portSettings.Baudrate, c.baudrate) << c.stored;
  }
}

TEST_F(NetFile, TextsAreCutAtTheirFieldsAtWholeCharacters) {
  WritePrivateProfileString("1", "Name", std::string(40, 'n').c_str(), net_.c_str());
  // 16 double-byte characters: the 17th would not fit 33 bytes.
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "あ";
  WritePrivateProfileString("2", "Name", wide.c_str(), net_.c_str());
  WritePrivateProfileString("1", "Icon", "a-very-long-icon-name.ico", net_.c_str());
  NetEntry entry{};
  readNetEntry(1, &entry, net_.c_str());
  EXPECT_EQ(std::string(entry.Name), std::string(33, 'n'));
  // The icon field holds 15 bytes, so the last letter of the extension is lost.
  EXPECT_STREQ(entry.Icon, "a-very-long-ico");
  readNetEntry(2, &entry, net_.c_str());
  // One byte stays unused. Filling it would leave the first half of the 17th character at the end
  // of the name.
  EXPECT_EQ(std::strlen(entry.Name), 32u);
}

// A hand-typed password of up to 81 bytes is written back scrambled (up
// to twice as long) and reads back whole.
TEST_F(NetFile, LongPasswordSurvivesItsScrambledForm) {
  const std::string plain = std::string(40, '%') + std::string(41, 'z');
  WritePrivateProfileString("4", "Password", plain.c_str(), net_.c_str());
  NetEntry entry{};
  readNetEntry(4, &entry, net_.c_str());
  EXPECT_EQ(std::string(entry.Password), plain);  // no marker: as it stands
  ASSERT_EQ(writeNetEntry(&entry, nullptr, net_.c_str()), 1);
  // The stored form is longer than the 81 plain bytes and their terminator together. A reader with
  // a buffer of just that size would cut it before unscrambling.
  EXPECT_GT(value("4", "Password").size(), 82u);
  NetEntry back{};
  readNetEntry(4, &back, net_.c_str());
  EXPECT_EQ(std::string(back.Password), plain);
}

TEST_F(NetFile, NewIdIsFreeInTheListAndInTheFile) {
  writeFile(net_, "[0]\r\nName=a\r\n[1]\r\nName=unlisted\r\n[03]\r\n[x]\r\n[3]\r\n");
  NetListItem items[2]{};
  items[0].id = 0;
  items[1].id = 2;
  // 0 and 2 listed, 1 and 3 only in the file; "03" is no id's section.
  EXPECT_EQ(newEntryId(items, 2, net_.c_str()), 4);
  // Without a list and a file the ids begin at 0. In the next call only the first item counts, so
  // 0 is taken and 1 is free.
  EXPECT_EQ(newEntryId(nullptr, 0, (folder_ / "absent.net").c_str()), 0);
  EXPECT_EQ(newEntryId(items, 1, (folder_ / "absent.net").c_str()), 1);
}

// Stands in for the directory window. Its answer is the id plus 1000, so the result shows both
// that the message arrived and for which entry; 0 means that nobody answered.
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == CMD_NETSEL_REDRAW_ITEM) {
    return static_cast<LRESULT>(lParam) + 1000;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(NetFile, StampGoesToExistingSectionsAndTellsTheDirectoryWindow) {
  writeFile(net_, "[5]\r\nName=five\r\nLastAccess=1\r\n[6]\r\nName=six\r\n");
  EXPECT_EQ(recordLastAccessAt(5, 900000000, net_.c_str()), 0);  // no window open
  EXPECT_EQ(value("5", "LastAccess"), "900000000");
  EXPECT_EQ(recordLastAccessAt(6, 900000001, net_.c_str()), 0);
  EXPECT_EQ(value("6", "LastAccess"), "900000001");
  // A deleted entry is not made again as a nameless row.
  EXPECT_EQ(recordLastAccessAt(77, 900000002, net_.c_str()), 0);
  EXPECT_EQ(contents(net_).find("[77]"), std::string::npos);

  char className[128];
  char title[80];
  // The window gets its class name and title from the resource texts, and the 1005 below shows
  // that the stamp's message finds it.
  loadText(IDS_NET_SELECT_CLASS, className, sizeof className);
  loadText(IDS_NET_SELECT_TITLE, title, sizeof title);
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = recordingProc;
  windowClass.lpszClassName = className;
  ASSERT_NE(RegisterClass(&windowClass), 0);
  HWND window = CreateWindow(className, title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(recordLastAccessAt(5, 900000003, net_.c_str()), 1005);
  // The window is open, yet an id without a section sends it nothing: an answer would have been
  // 1077.
  EXPECT_EQ(recordLastAccessAt(77, 900000003, net_.c_str()), 0);
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClass(className, nullptr);
}

TEST_F(NetFile, DeleteRemovesOnlyThatSection) {
  writeFile(net_, "[5]\r\nName=five\r\n[6]\r\nName=six\r\n");
  // The result 1 reports success, and the comparison of the whole file shows that the section's
  // header goes along with its keys.
  EXPECT_EQ(deleteNetSection(5, net_.c_str()), 1);
  EXPECT_EQ(contents(net_), "[6]\r\nName=six\r\n");
}

// A file past the size the private-profile functions read gives defaults
// and is never rewritten.
TEST_F(NetFile, HugeFileReadsAsDefaultsAndIsLeftAlone) {
  std::string big = "[1]\r\nName=one\r\n";
  big += "[2]\r\nPad=" + std::string(10 * 1024 * 1024, 'p') + "\r\n";
  writeFile(net_, big);
  NetEntry entry{};
  // The result is 1 here too, although Name, which stands near the start of the file, was not
  // read.
  EXPECT_EQ(readNetEntry(1, &entry, net_.c_str()), 1);
  EXPECT_STREQ(entry.Name, "");
  NetEntry other = fullEntry(1);
  // The write has to fail. Going on from a file that was not read would replace all its entries
  // with this single one.
  EXPECT_EQ(writeNetEntry(&other, nullptr, net_.c_str()), 0);
  EXPECT_EQ(contents(net_).size(), big.size());
  EXPECT_EQ(newEntryId(nullptr, 0, net_.c_str()), 0);
}

TEST_F(NetFile, DamagedFileStillReads) {
  std::string damaged = "[3]\r\nName=ok\r\n";
  const char junk[] = "\0\x01\xff junk\r\r\n=\n\x81\n[3\n";
  // The length is given because the junk begins with a zero byte, at which a plain C string would
  // end. Its last line, "[3", has no closing bracket and opens no section, so the keys that follow
  // still belong to entry 3.
  damaged += std::string(junk, sizeof junk - 1);
  damaged += "Port=2\r\nTelNo=\"quoted\"\r\nKept=yes\r\n[]\r\nPort=4\r\n";
  writeFile(net_, damaged);
  NetEntry entry{};
  readNetEntry(3, &entry, net_.c_str());
  EXPECT_STREQ(entry.Name, "ok");
  EXPECT_EQ(entry.Port, 2);
  // Reading takes off the quotes around a value.
  EXPECT_STREQ(entry.TelNo, "quoted");
  // Rewriting the entry keeps the keys after the damaged lines.
  ASSERT_EQ(writeNetEntry(&entry, nullptr, net_.c_str()), 1);
  EXPECT_EQ(value("3", "Kept"), "yes");
  // "[]" is a section with an empty name. Its Port is kept apart from entry 3's, which is 2, and
  // outlives the rewriting.
  EXPECT_EQ(value("", "Port"), "4");
}

}  // namespace
