// The settings tree: defaults, round trips through the registry store, the
// values that are read but never saved, and reported write failures.
#include <cstring>
#include <string>

#include "records/net_entry.h"
#include "shell/home.h"
#include "shell/settings.h"
#include "shell/window_settings.h"
#include "shell_test_support.h"
#include "testsupport/save_probes.h"
#include "win/testing.h"

namespace {

// Runs each test on freshly allocated settings, with both the home folder and the registry store
// in the test's temporary folder.
class ShellSettingsStore : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Must be set before computeHomeDirectory, and both must precede the loads, because default
    // folders such as Download are built from the home directory.
    setenv("QORDIR", folder_.path().c_str(), 1);
    computeHomeDirectory();
    ASSERT_EQ(allocGlobalBlocks(), 1);
    // Set only after the allocation has succeeded. Tests that need the other language set it to 0
    // themselves.
    Settings.Startup.Japanese = 1;
    TakeMessageBoxRecords();
  }
  void TearDown() override {
    freeGlobalBlocks();
    unsetenv("QORDIR");
    RegistryTest::TearDown();
  }
  // Saves with the test resource library bound, as the program does at exit.
  int saveWithLibrary() {
    // Binding again would overwrite library_, and TearDown could then free only the last handle.
    // Tests that save several times rely on this check.
    if (resourceInstance == nullptr) {
      EXPECT_TRUE(bindTestLibrary("QorShellRes"));
    }
    return saveSettings();
  }
  // The trailing slash matches the form in which the settings keep directories.
  std::string home() const { return folder_.path() + "/"; }
  static constexpr const char* kRoot = "Software\\Olvento\\Terminal";
  std::string key(const char* sub) { return std::string(kRoot) + "\\" + sub; }
};

TEST_F(ShellSettingsStore, NoTreeGivesTheDefaults) {
  loadSettings();
  EXPECT_EQ(Settings.Task.ResetDelay, 680);
  EXPECT_EQ(Settings.Startup.Port, 2);
  EXPECT_EQ(Settings.Startup.AutoCursoronDialog, 1);
  EXPECT_STREQ(Settings.Modems.BUSY2, "NO CAR");
  EXPECT_STREQ(Settings.Modems.Error, "ERROR");
  EXPECT_STREQ(Settings.FileName.OnCDLog, "TEMP$M$D.LOG");
  EXPECT_STREQ(Settings.Sound.WaveName[8], "chimes.wav");
  EXPECT_STREQ(Settings.Directory.Download,
               home().c_str());  // the user's folder, not the install folder
  EXPECT_EQ(Settings.View.CursorPercentage, 25);
  // Sessions count from 0 here and from 1 in the registry, so Port[4] belongs to the key Port5.
  EXPECT_EQ(Settings.Port[4].Baudrate, 2400);
  EXPECT_STREQ(Settings.Port[4].telnetPort, "telnet");
  EXPECT_STREQ(Settings.SavedStringBox[8].title[14], "F15");
  // The table maps 252 to itself but 253 to 0, so the identity does not run through all byte
  // values.
  EXPECT_EQ(receiveTranslation[252], 252);
  EXPECT_EQ(receiveTranslation[253], 0);
  EXPECT_EQ(networkSlots[0].noWindow, 1);
  EXPECT_EQ(Settings.SmartIcon.Max, 8);
  EXPECT_EQ(Settings.SmartIcon.Entries[0].command, CMD_ICON_PAGE_LEFT);
  EXPECT_EQ(Settings.SmartIcon.Entries[9].command, 1304);
  // kUnsetRect in x marks a window whose position was never stored.
  EXPECT_EQ(Settings.WindowPosition.RectBacklogShadow[8][4].x, kUnsetRect);
}

TEST_F(ShellSettingsStore, SessionRecordsStartWithTheIdOfNoEntry) {
  // Entry ids start at 0: a zero-filled record would name the first entry.
  for (int i = 0; i < kSessionCount; ++i) EXPECT_EQ(sessionRecords[i].id, -1) << i;
}

TEST_F(ShellSettingsStore, FirstExitCreatesTheKeysTheExitWrites) {
  loadSettings();
  ASSERT_EQ(saveWithLibrary(), 1);
  for (const char* written :
       {"Dial", "FileName", "Buffers", "View", "Backlog", "Fonts\\ViewFont", "Fonts\\BinaryFont",
        "Color", "Startup", "NetSelect", "Task", "LineEdit", "Sound", "Mail"}) {
    EXPECT_TRUE(keyExists(key(written).c_str())) << written;
  }
  // The port keys are missing because no port was marked in portSettingsChanged.
  for (const char* notWritten : {"Directory", "Modems", "Execute", "SmartIcon", "Extension",
                                 "WindowPosition", "Port1", "Port9"}) {
    EXPECT_FALSE(keyExists(key(notWritten).c_str())) << notWritten;
  }
}

// A save of the settings rewrites the store once, whatever it changes,
// and the partial saves once each: a kill between two rewrites could
// otherwise leave half of a save.
TEST_F(ShellSettingsStore, EachSaveRewritesTheStoreOnce) {
  loadSettings();
  ASSERT_TRUE(bindTestLibrary("QorShellRes"));
  // Marks every session, so the full save has all port keys to write and must still fit them into
  // one rewrite.
  for (int n = 0; n < kSessionCount; ++n) portSettingsChanged[n] = 1;
  // Counts rewrites of "registry" in the test's folder, the file that QOR_REGISTRY_FILE names. It
  // starts after the load and the bind, so only the saves are measured.
  qor::testing::RewriteCounter rewrites(folder_.path(), "registry");
  struct Save {
    const char* name;
    int (*save)();
  } saves[] = {
      {"settings", saveSettings},
      {"settings again", saveSettings},
      {"directories", saveDirectories},
      {"programs", saveExecuteList},
      {"modem strings", saveModemStrings},
      {"string box", [] { return regWriteStringBox(2, &Settings.SavedStringBox[2]); }},
  };
  for (const Save& save : saves) {
    ASSERT_EQ(save.save(), 1) << save.name;
    // take also resets the count, so each save is judged alone. Even the second settings save,
    // with nothing changed in between, rewrites once.
    EXPECT_EQ(rewrites.take(), 1) << save.name;
  }
  // Shows that the single rewrite did include the ports, down to the last session.
  EXPECT_TRUE(keyExists(key("Port9").c_str()));
}

TEST_F(ShellSettingsStore, NothingIsSavedWithoutAResourceLibrary) {
  loadSettings();
  // Without a library the save reports success, yet not even the root key appears.
  EXPECT_EQ(saveSettings(), 1);
  EXPECT_FALSE(keyExists(kRoot));
}

TEST_F(ShellSettingsStore, ValuesRoundTrip) {
  loadSettings();
  Settings.Startup.Port = 7;
  Settings.Startup.EscapeCut = 1;
  Settings.Startup.AutoCursoronDialog = 0;
  Settings.Startup.TimeLong = 1;
  Settings.NetSelect.IconXsize = 48;
  Settings.Dial.Plus = 1;
  Settings.Dial.RedialTime = 9;
  std::strcpy(Settings.FileName.Editor, "/usr/bin/vi");
  Settings.Buffers.BackLog = 64;
  Settings.View.Width = 132;
  Settings.View.StringBox = 1;
  Settings.Backlog.Save = 1000;
  Settings.LineEdit.AutoIndent = 0;
  Settings.Sound.Wave = 1;
  std::strcpy(Settings.Sound.WaveName[3], "done.wav");
  Settings.Mail.Used = 1;
  std::strcpy(Settings.Mail.UserName, "ユーザー");
  std::strcpy(Settings.Mail.Password, "pass word");
  // A negative coordinate is valid and must come back with its sign.
  Settings.WindowPosition.RectDial[2] = {10, -20, 300, 200, 1};
  ASSERT_EQ(saveWithLibrary(), 1);

  // Wipes the values set above, so whatever the checks find must have come from the store.
  setDefaultSettings();
  loadSettings();
  EXPECT_EQ(Settings.Startup.Port, 7);
  EXPECT_EQ(Settings.Startup.EscapeCut, 1);
  EXPECT_EQ(Settings.Startup.AutoCursoronDialog, 0);
  EXPECT_EQ(Settings.Startup.TimeLong, 1);
  EXPECT_EQ(Settings.NetSelect.IconXsize, 48);
  EXPECT_EQ(Settings.Dial.Plus, 1);
  EXPECT_EQ(Settings.Dial.RedialTime, 9);
  EXPECT_STREQ(Settings.FileName.Editor, "/usr/bin/vi");
  EXPECT_EQ(Settings.Buffers.BackLog, 64);
  EXPECT_EQ(Settings.View.Width, 132);
  EXPECT_EQ(Settings.View.StringBox, 1);
  EXPECT_EQ(Settings.Backlog.Save, 1000);
  EXPECT_EQ(Settings.LineEdit.AutoIndent, 0);
  EXPECT_EQ(Settings.Sound.Wave, 1);
  EXPECT_STREQ(Settings.Sound.WaveName[3], "done.wav");
  EXPECT_EQ(Settings.Mail.Used, 1);
  EXPECT_STREQ(Settings.Mail.UserName, "ユーザー");
  EXPECT_STREQ(Settings.Mail.Password, "pass word");
  const WindowRect& r = Settings.WindowPosition.RectDial[2];
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, -20);
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 200);
  // A rectangle that was never set stays unset after the round trip, and the save creates no key
  // for such a one, as the last check shows.
  EXPECT_EQ(Settings.WindowPosition.RectDial[3].x, kUnsetRect);
  EXPECT_FALSE(keyExists(key("WindowPosition\\RectPort1").c_str()));
}

TEST_F(ShellSettingsStore, LanguageChoiceSurvivesARestart) {
  HKEY startup = createKey(key("Startup").c_str());
  setString(startup, "Japanese", "No");
  RegCloseKey(startup);
  // The language is already decided when the settings are loaded, and the load must not turn it
  // back to Japanese.
  Settings.Startup.Japanese = 0;  // as the library loader chose it
  loadSettings();
  EXPECT_EQ(Settings.Startup.Japanese, 0);
  ASSERT_EQ(saveWithLibrary(), 1);
  startup = createKey(key("Startup").c_str());
  // The test stored "No"; the capitals are the library's word and prove that the save wrote the
  // value anew.
  EXPECT_EQ(getString(startup, "Japanese"), "NO");
  RegCloseKey(startup);
}

TEST_F(ShellSettingsStore, HeaderKeepsItsStoredForm) {
  HKEY startup = createKey(key("Startup").c_str());
  // The registry holds the two characters \e, while the setting in memory holds the single escape
  // byte 0x1b.
  setString(startup, "Header", "\\e[7m>\\e[m ");
  RegCloseKey(startup);
  loadSettings();
  EXPECT_STREQ(Settings.Startup.Header, "\x1b[7m>\x1b[m ");
  ASSERT_EQ(saveWithLibrary(), 1);
  loadSettings();
  // The second load starts from what the save wrote, so a save that stored the raw escape byte, or
  // a load that kept the backslash, would show here.
  EXPECT_STREQ(Settings.Startup.Header, "\x1b[7m>\x1b[m ");  // decoded once, not again
  startup = createKey(key("Startup").c_str());
  EXPECT_EQ(getString(startup, "Header"), "\\e[7m>\\e[m ");
  RegCloseKey(startup);
  // A header changed during the run is stored in escaped form.
  std::strcpy(Settings.Startup.Header, "a\\b\"\t");
  ASSERT_EQ(saveWithLibrary(), 1);
  loadSettings();
  EXPECT_STREQ(Settings.Startup.Header, "a\\b\"\t");
}

TEST_F(ShellSettingsStore, ReadOnlyValuesTakeEffectAndAreNeverOverwritten) {
  HKEY task = createKey(key("Task").c_str());
  setDword(task, "ResetDelay", 100);
  RegCloseKey(task);
  HKEY startup = createKey(key("Startup").c_str());
  setString(startup, "BaudrateCheck", "No");
  setString(startup, "Resource", "qorreseg.dll");
  RegCloseKey(startup);
  HKEY extension = createKey(key("Extension").c_str());
  setString(extension, "Ext3", "LZHX");  // longer than 3 characters: cut
  setDword(extension, "Exec3", 2);
  RegCloseKey(extension);
  loadSettings();
  EXPECT_EQ(Settings.Task.ResetDelay, 100);
  EXPECT_EQ(Settings.Startup.BaudrateCheck, 0);
  EXPECT_STREQ(Settings.Extension[3].ext, "LZH");
  EXPECT_EQ(Settings.Extension[3].exec, 2);
  // Both values now differ from the stored ones, so a save that included them would be noticed
  // below.
  Settings.Task.ResetDelay = 5;
  Settings.Startup.BaudrateCheck = 1;
  ASSERT_EQ(saveWithLibrary(), 1);
  task = createKey(key("Task").c_str());
  int delay = 0;
  DWORD size = sizeof delay;
  // Reads the stored number directly, because Settings holds the changed 5.
  RegQueryValueEx(task, "ResetDelay", nullptr, nullptr, reinterpret_cast<BYTE*>(&delay), &size);
  EXPECT_EQ(delay, 100);
  RegCloseKey(task);
  startup = createKey(key("Startup").c_str());
  // The mixed case is the word the test stored; the library would have written capitals.
  EXPECT_EQ(getString(startup, "BaudrateCheck"), "No");
  RegCloseKey(startup);
}

TEST_F(ShellSettingsStore, DirectoriesGainASeparator) {
  HKEY directory = createKey(key("Directory").c_str());
  setString(directory, "Log", "/var/tmp/logs");
  setString(directory, "Macro", "C:");
  setString(directory, "Send", "/srv/");
  RegCloseKey(directory);
  loadSettings();
  // The three folders cover a path without a separator, a bare drive, which becomes "C:/", and a
  // path that already ends in one and gets no second.
  EXPECT_STREQ(Settings.Directory.Log, "/var/tmp/logs/");
  EXPECT_STREQ(Settings.Directory.Macro, "C:/");
  EXPECT_STREQ(Settings.Directory.Send, "/srv/");
}

TEST_F(ShellSettingsStore, SessionIndexIsClamped) {
  struct Case {
    DWORD stored;
    int expected;
  } cases[] = {{12, 9}, {0, 1}, {static_cast<DWORD>(-3), 1}, {4, 4}};
  // Sessions run from 1 to 9. The stored -3 is a huge number when unsigned, yet it gives 1 and not
  // 9, so the value is taken as signed before it is limited.
  for (const Case& c : cases) {
    HKEY startup = createKey(key("Startup").c_str());
    setDword(startup, "Port", c.stored);
    RegCloseKey(startup);
    loadSettings();
    EXPECT_EQ(Settings.Startup.Port, c.expected) << "stored " << static_cast<int>(c.stored);
  }
}

TEST_F(ShellSettingsStore, PlainPasswordIsReadAndWrittenBackScrambled) {
  HKEY mail = createKey(key("Mail").c_str());
  setString(mail, "Password", "plain");
  RegCloseKey(mail);
  loadSettings();
  // Text without the leading '`' of the scrambled form is taken as the password itself.
  EXPECT_STREQ(Settings.Mail.Password, "plain");
  ASSERT_EQ(saveWithLibrary(), 1);
  mail = createKey(key("Mail").c_str());
  std::string stored = getString(mail, "Password");
  RegCloseKey(mail);
  // The save always writes the scrambled form, which starts with '`', so a plain password stays
  // plain only until the next save.
  EXPECT_EQ(stored[0], '`');
  EXPECT_EQ(stored.find("plain"), std::string::npos);
}

TEST_F(ShellSettingsStore, LongestPasswordSurvivesARestart) {
  loadSettings();
  // 79 characters and the terminator take 80 bytes. The whole text is compared, so a scrambled
  // form cut short in writing or reading would show.
  std::string password(79, '\x7f');
  std::strcpy(Settings.Mail.Password, password.c_str());
  ASSERT_EQ(saveWithLibrary(), 1);
  loadSettings();
  EXPECT_EQ(std::string(Settings.Mail.Password), password);
}

TEST_F(ShellSettingsStore, PortsAreWrittenOnlyWhenConfirmed) {
  loadSettings();
  Settings.Port[2].Baudrate = 9600;
  Settings.Port[3].Baudrate = 19200;
  // Only session index 2 is marked, so Port3 is written, while the new speed of index 3 stays in
  // memory only.
  portSettingsChanged[2] = 1;
  ASSERT_EQ(saveWithLibrary(), 1);
  EXPECT_TRUE(keyExists(key("Port3").c_str()));
  EXPECT_FALSE(keyExists(key("Port4").c_str()));
  loadSettings();
  EXPECT_EQ(Settings.Port[2].Baudrate, 9600);
  // The load replaces the 19200 still in memory with the default 2400, since a port without a key
  // goes back to its defaults.
  EXPECT_EQ(Settings.Port[3].Baudrate, 2400);
}

TEST_F(ShellSettingsStore, PartialSavesWriteTheirKey) {
  loadSettings();
  std::strcpy(Settings.Directory.Upload, "/up/");
  std::strcpy(Settings.Modems.Init[4], "ATZ");
  std::strcpy(Settings.Execute[9].name, "xterm");
  Settings.Execute[9].kind = 1;
  // No library is bound here: unlike saveSettings, the partial saves write without one.
  EXPECT_EQ(saveDirectories(), 1);
  EXPECT_EQ(saveModemStrings(), 1);
  EXPECT_EQ(saveExecuteList(), 1);
  setDefaultSettings();
  loadSettings();
  EXPECT_STREQ(Settings.Directory.Upload, "/up/");
  EXPECT_STREQ(Settings.Modems.Init[4], "ATZ");
  EXPECT_STREQ(Settings.Execute[9].name, "xterm");
  EXPECT_EQ(Settings.Execute[9].kind, 1);
}

TEST_F(ShellSettingsStore, UnwritableStoreIsReported) {
  loadSettings();
  writeAll(folder_ / "blocker", "x");
  // "blocker" is a regular file, so no store file can be created beneath it. The path changes only
  // after the load, so just the saves fail.
  setenv("QOR_REGISTRY_FILE", (folder_ / "blocker/registry").c_str(), 1);
  EXPECT_EQ(saveWithLibrary(), 0);
  auto boxes = TakeMessageBoxRecords();
  // A full save touches many keys but reports its failure in a single box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "書き込み失敗");
  EXPECT_EQ(saveDirectories(), 0);
  // A partial save reports its own failure, again with one box.
  EXPECT_EQ(TakeMessageBoxRecords().size(), 1u);
}

}  // namespace
