// Event sounds: the wave file of Settings.Sound.WaveName[event], or a beep.
#pragma once

// Events the program uses: 0 the terminal bell, 1 connection made, 2
// connection ended, 3 end of a file transfer; login scripts and macros may
// ask for others.  With Settings.Sound.Wave on and a file name set for the
// event, the file is played (synchronously with Settings.Sound.Sync; a
// sound still playing is not interrupted); otherwise, for an event outside
// 0-8, or when the file cannot be played, the system beep sounds.  A call
// made while one is in progress does nothing.
void playEventSound(int event);
