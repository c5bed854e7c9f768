// Port records and string boxes in the registry and in INI sections.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shell/port_settings.h"
#include "shell/settings.h"
#include "shell_test_support.h"
#include "testsupport/save_probes.h"

namespace {

// Saves port records and string boxes and reads them back through three stores: registry keys,
// sections of an INI file, and a section held in memory. The fixture allocates the global blocks
// before each test and frees them afterwards, and it names one INI file in the test's folder that
// the INI tests write and read. Registry values reach the Settings records only through
// loadSettings, so tests write their keys before calling it. The INI readers instead take a
// separate record of defaults, which supplies whatever the section lacks.
class ShellPortStore : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(allocGlobalBlocks(), 1);
  }
  // Undoes SetUp in reverse: the blocks go first, while the base fixture is still in place.
  void TearDown() override {
    freeGlobalBlocks();
    RegistryTest::TearDown();
  }
  std::string net_ = folder_ / "QOR.NET";
  // The "<missing>" default tells an absent key from one stored with an empty value. Values longer
  // than 255 characters come back cut.
  std::string iniValue(const char* section, const char* key) {
    char text[256];
    GetPrivateProfileString(section, key, "<missing>", text, sizeof text, net_.c_str());
    return text;
  }
};

TEST_F(ShellPortStore, RegistryBooleansAndTheDifferentlyCasedName) {
  // Key names count ports from 1 and the array from 0, so Port3 fills Port[2]. Port[1] is checked
  // as well, to catch a value landing one place off.
  HKEY port = createKey("Software\\Olvento\\Terminal\\Port3");
  setString(port, "SISO", "True");
  RegCloseKey(port);
  loadSettings();
  EXPECT_EQ(Settings.Port[2].SISO, 1);
  EXPECT_EQ(Settings.Port[1].SISO, 0);

  PortSettings record;
  setDefaultPortSettings(&record);
  record.BplusAuto = 1;
  record.Parity = 2;
  record.ByteSize = 7;
  record.Baudrate = 115200;
  record.CDTrue = 1;
  std::strcpy(record.telnetPort, "2323");
  HKEY key = createKey("Software\\Olvento\\Terminal\\Port5");
  ASSERT_EQ(regWritePortSettings(key, &record), 1);
  // A flag is stored as the word True, not as the 1 held in the record.
  EXPECT_EQ(getString(key, "BplusAuto"), "True");
  PortSettings back;
  setDefaultPortSettings(&back);
  regReadPortSettings(key, &back);
  RegCloseKey(key);
  EXPECT_EQ(back.BplusAuto, 1);
  EXPECT_EQ(back.Parity, 2);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.Baudrate, 115200);
  EXPECT_EQ(back.CDTrue, 1);
  EXPECT_STREQ(back.telnetPort, "2323");
}

TEST_F(ShellPortStore, StringBoxHasItsOwnSaveAndLongCaptionsAreCut) {
  StringBoxSet box;
  setDefaultStringBox(&box);
  std::strcpy(box.title[0], "Login");
  std::strcpy(box.text[14], "exit\r");
  // The port is given as an index from 0, so 6 writes under the key Port7 opened next.
  ASSERT_EQ(regWriteStringBox(6, &box), 1);
  HKEY port = createKey("Software\\Olvento\\Terminal\\Port7");
  // A caption keeps 9 characters and a text 128; what goes beyond is cut rather than refused.
  // StringTitle2 and String3 count from 1, so they land in title[1] and text[2].
  setString(port, "StringTitle2", "ABCDEFGHIJKL");
  setString(port, "String3", std::string(300, 't'));
  RegCloseKey(port);
  loadSettings();
  EXPECT_STREQ(Settings.SavedStringBox[6].title[0], "Login");
  EXPECT_STREQ(Settings.SavedStringBox[6].title[1], "ABCDEFGHI");
  EXPECT_EQ(std::string(Settings.SavedStringBox[6].text[2]), std::string(128, 't'));
  EXPECT_STREQ(Settings.Port[6].stringBox.text[14], "exit\r");  // live copy of the saved set
  EXPECT_EQ(regWriteStringBox(9, &box), 0);                     // no such port
}

TEST_F(ShellPortStore, IniRoundTripAndDefaultsRecord) {
  PortSettings record;
  setDefaultPortSettings(&record);
  record.Baudrate = 38400;
  record.StopBits = 2;
  record.DBCS = 2;
  record.ZmodemAuto = 1;
  record.Escape = 3;
  std::strcpy(record.telnetPort, "23");
  ASSERT_EQ(iniWritePortSettings("Host", &record, net_.c_str()), 1);
  EXPECT_EQ(iniValue("Host", "Baudrate"), "38400");
  EXPECT_EQ(iniValue("Host", "ZmodemAuto"), "True");
  EXPECT_EQ(iniValue("Host", "RecvMax"), "<missing>");  // not part of the INI form

  PortSettings defaults;
  setDefaultPortSettings(&defaults);
  defaults.XonLimits = 1111;  // kept from the defaults record
  // Left unset on purpose of the check: each field compared below has to come from the section or
  // from the defaults record.
  PortSettings back;
  iniReadPortSettings("Host", &back, &defaults, net_.c_str());
  EXPECT_EQ(back.Baudrate, 38400);
  EXPECT_EQ(back.StopBits, 2);
  EXPECT_EQ(back.DBCS, 2);
  EXPECT_EQ(back.ZmodemAuto, 1);
  EXPECT_EQ(back.Escape, 3);
  EXPECT_STREQ(back.telnetPort, "23");
  EXPECT_EQ(back.XonLimits, 1111);

  // This section holds Flow alone, so the other fields must fall back to the defaults.
  WritePrivateProfileString("Other", "Flow", "2", net_.c_str());
  defaults.DBCS = 3;
  iniReadPortSettings("Other", &back, &defaults, net_.c_str());
  EXPECT_EQ(back.DBCS, 3);  // the defaults record's value, not 5
  EXPECT_EQ(back.Flow, 2);
  // With one record as both input and output, the reader must not clear the output before it has
  // taken the defaults from it.
  iniReadPortSettings("Other", &defaults, &defaults, net_.c_str());  // same record in and out
  EXPECT_EQ(defaults.Flow, 2);
}

TEST_F(ShellPortStore, MaskWritesOnlyTheFlaggedKeys) {
  PortSettings record;
  setDefaultPortSettings(&record);
  // The first save has no mask and writes Baudrate as 2400; the masked save must leave that value
  // although the record now says 300.
  ASSERT_EQ(iniWritePortSettings("E", &record, net_.c_str()), 1);
  record.Flow = 0;
  record.Baudrate = 300;
  std::strcpy(record.telnetPort, "4000");
  ASSERT_EQ(iniWritePortSettings("E", &record, net_.c_str(),
                                 portKeyFlag(PORT_KEY_FLOW) | portKeyFlag(PORT_KEY_TELNETPORT)),
            1);
  EXPECT_EQ(iniValue("E", "Flow"), "0");
  EXPECT_EQ(iniValue("E", "telnetPort"), "4000");
  EXPECT_EQ(iniValue("E", "Baudrate"), "2400");
}

TEST_F(ShellPortStore, IniStringBoxTakesMissingKeysFromTheDefaults) {
  StringBoxSet box;
  setDefaultStringBox(&box);
  std::strcpy(box.text[0], "hello");
  ASSERT_EQ(iniWriteStringBox("E", &box, net_.c_str()), 1);
  // A null value deletes the key, so the caption at index 4 can only come from the defaults
  // record.
  WritePrivateProfileString("E", "StringTitle5", nullptr, net_.c_str());
  StringBoxSet defaults;
  setDefaultStringBox(&defaults);
  std::strcpy(defaults.title[4], "Five");
  StringBoxSet back;
  iniReadStringBox("E", &back, &defaults, net_.c_str());
  EXPECT_STREQ(back.text[0], "hello");
  EXPECT_STREQ(back.title[4], "Five");
  EXPECT_STREQ(back.title[5], "F6");
}

// The string box and the line settings of a directory section go into the
// file in one rewrite, which keeps the section's other keys and the other
// sections; a save killed at any of its writes leaves the section all old.
TEST_F(ShellPortStore, IniSavesAreOneRewriteAndAKillLeavesNoMixture) {
  // Only the first button is stored; the other buttons come from the saved box passed as defaults.
  const std::string before =
      "[1]\r\nName=host\r\nStringTitle1=Old1\r\nString1=old text\r\n[2]\r\nName=other\r\n";
  writeAll(net_, before);
  StringBoxSet oldBox;
  iniReadStringBox("1", &oldBox, &Settings.SavedStringBox[0], net_.c_str());
  StringBoxSet newBox;
  // Every caption and text is changed, so a file holding some old and some new entries matches
  // neither box.
  for (int n = 0; n < kStringBoxButtons; ++n) {
    wsprintf(newBox.title[n], "New%d", n + 1);
    wsprintf(newBox.text[n], "new text %d", n + 1);
  }
  auto readBox = [&] {
    StringBoxSet box;
    iniReadStringBox("1", &box, &Settings.SavedStringBox[0], net_.c_str());
    return box;
  };
  auto same = [](const StringBoxSet& a, const StringBoxSet& b) {
    for (int n = 0; n < kStringBoxButtons; ++n) {
      if (std::strcmp(a.title[n], b.title[n]) != 0 || std::strcmp(a.text[n], b.text[n]) != 0)
        return false;
    }
    return true;
  };
  // A save that finishes before its nth write isn't killed; then only the comparison with the two
  // boxes applies, not the one with the old bytes.
  for (int nth : {1, 2, 3, 30}) {
    // The file is put back each round, since an earlier save may have completed.
    writeAll(net_, before);
    const auto end = qor::testing::saveKilledAtWrite(
        "QOR.NET", nth, [&] { iniWriteStringBox("1", &newBox, net_.c_str()); });
    ASSERT_NE(end, qor::testing::SaveEnd::kFailed) << nth;
    const StringBoxSet box = readBox();
    EXPECT_TRUE(same(box, oldBox) || same(box, newBox)) << "killed at write " << nth;
    if (end == qor::testing::SaveEnd::kKilled) {
      EXPECT_EQ(readAll(net_), before) << nth;
    }
  }

  // Created after the loop above, so that it counts only the saves that follow.
  qor::testing::RewriteCounter rewrites(folder_.path(), "QOR.NET");
  ASSERT_EQ(iniWriteStringBox("1", &newBox, net_.c_str()), 1);
  EXPECT_EQ(rewrites.take(), 1);
  EXPECT_TRUE(same(readBox(), newBox));
  PortSettings record = Settings.Port[0];
  record.Baudrate = 38400;
  ASSERT_EQ(iniWritePortSettings("1", &record, net_.c_str()), 1);
  // The count is 1 again, not 2, because take() starts afresh after each call.
  EXPECT_EQ(rewrites.take(), 1);
  EXPECT_EQ(iniValue("1", "Baudrate"), "38400");
  EXPECT_EQ(iniValue("1", "Name"), "host");
  EXPECT_EQ(iniValue("2", "Name"), "other");
  // The record carries a string box of its own, but saving the line settings must not write it
  // over the stored one.
  EXPECT_TRUE(same(readBox(), newBox));
}

// A section held in memory: what the directory file's reader hands over.
struct MemorySection : IniSectionValues {
  std::vector<std::pair<std::string, std::string>> values;
  // Key names compare without regard to case, and the first match wins. The pointer returned
  // belongs to the stored string, so a later set() may invalidate it; null means the key is
  // absent.
  LPCSTR find(LPCSTR key) const override {
    for (const auto& [name, value] : values) {
      if (lstrcmpi(name.c_str(), key) == 0) return value.c_str();
    }
    return nullptr;
  }
  // Appends without looking for an existing key, so setting a key twice leaves two entries and
  // changes the count checked below.
  void set(LPCSTR key, LPCSTR value) override { values.emplace_back(key, value); }
};

TEST_F(ShellPortStore, SectionInMemoryReadsAndWritesAsTheFile) {
  // The values are awkward on purpose: signs, trailing letters, words for numbers, an empty text
  // and a key in other case. Both readers must treat each of them alike.
  const std::vector<std::pair<std::string, std::string>> stored = {{"baudrate", "-12x"},
                                                                   {"Parity", "+3"},
                                                                   {"ByteSize", "300"},
                                                                   {"StopBits", "x"},
                                                                   {"Flow", "-1"},
                                                                   {"Download", "7"},
                                                                   {"SISO", "yes"},
                                                                   {"Escape", ""},
                                                                   {"TelMoney", "2"},
                                                                   {"LocalEcho", "TRUE"},
                                                                   {"BPlusAuto", "what"},
                                                                   {"ZmodemAuto", "1"},
                                                                   {"telnetPort", "telnet-alt"},
                                                                   {"StringTitle3", "Three"},
                                                                   {"String15", "bye\\r"}};
  MemorySection section;
  for (const auto& [key, value] : stored) {
    WritePrivateProfileString("S", key.c_str(), value.c_str(), net_.c_str());
    section.values.emplace_back(key, value);
  }
  PortSettings defaults;
  setDefaultPortSettings(&defaults);
  defaults.Flow = 9;
  std::strcpy(defaults.stringBox.title[0], "Own");
  PortSettings fromFile;
  PortSettings fromMemory;
  iniReadPortSettings("S", &fromFile, &defaults, net_.c_str());
  iniReadPortSettings(section, &fromMemory, &defaults);
  iniReadStringBox("S", &fromFile.stringBox, &defaults.stringBox, net_.c_str());
  iniReadStringBox(section, &fromMemory.stringBox, &defaults.stringBox);
  // Compares whole records, including the bytes behind string terminators, although both started
  // unset; so both readers must fill every byte the same way.
  EXPECT_EQ(std::memcmp(&fromFile, &fromMemory, sizeof fromFile), 0);
  // Reading "-12x" stops at the letter and keeps the sign; the lower-case key "baudrate" is still
  // found.
  EXPECT_EQ(fromMemory.Baudrate, -12);
  EXPECT_EQ(fromMemory.SISO, 1);
  EXPECT_STREQ(fromMemory.stringBox.title[2], "Three");

  MemorySection written;
  const ChangeMask mask = kAllPortKeys & ~portKeyFlag(PORT_KEY_FLOW);
  iniWritePortSettings(written, &fromMemory, mask);
  ASSERT_EQ(iniWritePortSettings("W", &fromMemory, net_.c_str(), mask), 1);
  // The count is checked first because the loop below would pass on an empty list. One key is
  // missing, as the mask leaves out Flow.
  ASSERT_EQ(written.values.size(), static_cast<size_t>(PORT_KEY_COUNT - 1));
  for (const auto& [key, value] : written.values)
    EXPECT_EQ(iniValue("W", key.c_str()), value) << key;
}

}  // namespace
