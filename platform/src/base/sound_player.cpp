// Wave sounds: handed to the installed player, or recorded.
#include <mutex>
#include <string>
#include <vector>

#include "win.h"
#include "win/testing.h"

namespace {

// Plays a sound through the installed player or, when there is none, records the request and
// reports whether its file exists. The player and the records share one mutex.
struct SoundState {
  std::mutex mutex;
  SoundPlayer player = nullptr;
  std::vector<SoundRecord> records;
};

SoundState& state() {
  static auto* instance = new SoundState;  // outlives static destructors
  return *instance;
}

}  // namespace

BOOL sndPlaySound(LPCSTR name, UINT flags) {
  if (name == nullptr || name[0] == '\0') return FALSE;
  SoundState& s = state();
  SoundPlayer player;
  {
    std::lock_guard lock(s.mutex);
    player = s.player;
    if (player == nullptr) s.records.push_back({name, flags});
  }
  // The player runs after the lock is released, so it may itself call SetSoundPlayer or play
  // another sound without deadlock.
  if (player != nullptr) return player(name, flags);
  DWORD attributes = GetFileAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

SoundPlayer SetSoundPlayer(SoundPlayer player) {
  SoundState& s = state();
  std::lock_guard lock(s.mutex);
  SoundPlayer previous = s.player;
  s.player = player;
  return previous;
}

std::vector<SoundRecord> TakeSoundRecords() {
  SoundState& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<SoundRecord> taken;
  // The swap hands over the records and leaves the shared list empty, so a record is returned
  // once.
  taken.swap(s.records);
  return taken;
}
