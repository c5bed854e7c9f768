// Hooks for tests: what the headless message-box presenter recorded, and
// answers to give.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

struct MessageBoxRecord {
  HWND owner;
  std::string text;     // CP932, as passed
  std::string caption;  // CP932, as passed
  UINT type;
  int answer;
};

// Boxes shown since the last call, oldest first; the list is then emptied.
std::vector<MessageBoxRecord> TakeMessageBoxRecords();
// The next boxes are answered with these buttons (IDYES, IDCANCEL, ...) in
// order instead of their default buttons.  An answer a box does not offer
// (IDYES for MB_OK) is used up, and that box answers its default button.
void QueueMessageBoxAnswers(const std::vector<int>& answers);
// Beeps played since the last call (their MB_ types); the list is emptied.
std::vector<UINT> TakeBeepRecords();
// Sounds requested since the last call (file name as passed, SND_ flags);
// the list is emptied.
struct SoundRecord {
  std::string name;
  UINT flags;
};
std::vector<SoundRecord> TakeSoundRecords();
