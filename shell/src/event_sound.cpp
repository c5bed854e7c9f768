/*
 * Plays the wave set for an event and beeps if none is set or it can't start, which includes
 * another sound still playing, because of SND_NOSTOP. A static flag drops calls made while one is
 * running.
 */
#include "shell/event_sound.h"

#include "shell/settings.h"

void playEventSound(int event) {
  static bool inProgress = false;
  if (inProgress) return;
  inProgress = true;
  bool played = false;
  if (Settings.Sound.Wave && event >= 0 && event < kWaveCount &&
      Settings.Sound.WaveName[event][0] != '\0') {
    UINT flags = SND_NOSTOP | (Settings.Sound.Sync ? SND_SYNC : SND_ASYNC);
    played = sndPlaySound(Settings.Sound.WaveName[event], flags) != FALSE;
  }
  if (!played) MessageBeep(static_cast<UINT>(-1));
  inProgress = false;
}
