// The shutdown sequence of the last main window: settings stored, the
// core's timer stopped and the libraries unloaded, the loop ended with 0.
#include "program/startup.h"
#include "shell/core_driver.h"
#include "shell/reg_values.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "startup_fixture.h"

namespace {

using Shutdown = StartupTest;

TEST_F(Shutdown, SavesSettingsStopsTheCoreAndEndsTheLoop) {
  writeIni("QORFAKE_OK.DLL");
  setStartupValue("Japanese", "True");
  ASSERT_EQ(loadResourceLibrary(), 1);
  ASSERT_EQ(allocGlobalBlocks(), 1);
  readDriverName();
  ASSERT_EQ(bindCoreDriver(), 1);
  ASSERT_EQ(startCoreTimer(), 1);
  loadSettings();
  Settings.Startup.AllwaysNetSelect = 1;

  shutDown();
  EXPECT_EQ(runMessageLoop(), 0);
  EXPECT_EQ(coreLog(), "InitTimer\nEndTimer\n");
  EXPECT_EQ(coreInstance, nullptr);
  EXPECT_EQ(resourceInstance, nullptr);
  EXPECT_EQ(Settings.Port, nullptr);
  EXPECT_TRUE(TakeMessageBoxRecords().empty());

  // The settings went to the registry store.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Olvento\\Terminal\\Startup", 0,
                         KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  Settings.Startup.AllwaysNetSelect = 0;
  regReadBool(key, "AllwaysNetSelect", &Settings.Startup.AllwaysNetSelect);
  RegCloseKey(key);
  EXPECT_EQ(Settings.Startup.AllwaysNetSelect, 1);
}

}  // namespace
