// Event sounds and their beep fallback.
#include <cstring>

#include "shell/event_sound.h"
#include "shell/settings.h"
#include "shell_test_support.h"
#include "win/testing.h"

namespace {

class ShellEventSound : public ::testing::Test {
 protected:
  // Taking the records here throws away what earlier tests left, so each test counts its own
  // sounds and beeps. The wave file is a bare stub, since the tests check the request and not the
  // sound.
  void SetUp() override {
    setDefaultSettings();
    TakeSoundRecords();
    TakeBeepRecords();
    wave_ = folder_ / "bell.wav";
    writeAll(wave_, "RIFF");
  }
  TempFolder folder_;
  std::string wave_;
};

TEST_F(ShellEventSound, WaveOffOrEmptyNameBeeps) {
  std::strcpy(Settings.Sound.WaveName[0], wave_.c_str());
  playEventSound(0);  // Wave is off by default
  Settings.Sound.Wave = 1;
  Settings.Sound.WaveName[1][0] = '\0';
  playEventSound(1);
  EXPECT_TRUE(TakeSoundRecords().empty());
  // One beep for each case: a name with Wave off, then Wave on with an empty name. The value -1
  // asks MessageBeep for the simple beep.
  EXPECT_EQ(TakeBeepRecords(), (std::vector<UINT>{static_cast<UINT>(-1), static_cast<UINT>(-1)}));
}

TEST_F(ShellEventSound, PlaysTheEventsFileWithItsFlags) {
  Settings.Sound.Wave = 1;
  std::strcpy(Settings.Sound.WaveName[3], wave_.c_str());
  playEventSound(3);
  // Sync is on by default, so the first call waited for the sound and this one does not.
  Settings.Sound.Sync = 0;
  playEventSound(3);
  auto sounds = TakeSoundRecords();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].name, wave_);
  EXPECT_EQ(sounds[0].flags, static_cast<UINT>(SND_NOSTOP | SND_SYNC));
  EXPECT_EQ(sounds[1].flags, static_cast<UINT>(SND_NOSTOP | SND_ASYNC));
  EXPECT_TRUE(TakeBeepRecords().empty());
}

TEST_F(ShellEventSound, EventsOutsideTheNineNamesAndMissingFilesBeep) {
  Settings.Sound.Wave = 1;
  // Names run from 0 to 8, so -1 and 9 are the nearest misses.
  for (int event : {-1, 9, 1000}) playEventSound(event);
  EXPECT_TRUE(TakeSoundRecords().empty());
  std::strcpy(Settings.Sound.WaveName[2], (folder_ / "missing.wav").c_str());
  playEventSound(2);
  EXPECT_EQ(TakeSoundRecords().size(), 1u);
  // Three events out of range and one missing file, which is tried first and therefore left a
  // sound record as well.
  EXPECT_EQ(TakeBeepRecords().size(), 4u);
}

}  // namespace
