// The cancellable activities of a session: their bits (the answer of
// CMD_QUERY_ACTIVITY) and the table of what cancels each, shared by the
// terminal window's cancel popup and the cancel selector.
#pragma once

#include <cstdint>

#include "win.h"

inline constexpr uint16_t ACTIVITY_MACRO = 0x01;      // the interpreter runs a macro
inline constexpr uint16_t ACTIVITY_DIAL = 0x02;       // a dialler is open
inline constexpr uint16_t ACTIVITY_BACKLOG = 0x04;    // the backlog pane is shown
inline constexpr uint16_t ACTIVITY_TRANSFER = 0x08;   // a transfer runs
inline constexpr uint16_t ACTIVITY_LOGIN = 0x10;      // a one-shot login script is active
inline constexpr uint16_t ACTIVITY_TEXT_SEND = 0x20;  // a text file is being sent

#pragma pack(push, 1)
struct CancelEntry {
  uint16_t bit;      // the activity
  uint32_t command;  // sent to the terminal window to cancel it
  uint16_t caption;  // string id of its caption (80 bytes)
};
#pragma pack(pop)
static_assert(sizeof(CancelEntry) == 8);

inline constexpr int kCancelEntryCount = 6;
inline constexpr int kCancelCaptionBytes = 80;
// In this order: login, backlog, macro, dial, transfer, text send.
extern const CancelEntry cancelEntries[kCancelEntryCount];
