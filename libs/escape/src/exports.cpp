// The library's exports and its string table.
#include <algorithm>

#include "decoder.h"

namespace {

const StringResource kStrings[] = {
    {ESCAPE_NAME_STRING_FIRST + ESCAPE_TYPE_NONE, "none"},
    {ESCAPE_NAME_STRING_FIRST + ESCAPE_TYPE_PC98, "pc98"},
    {ESCAPE_NAME_STRING_FIRST + ESCAPE_TYPE_ANSI, "ansi"},
    {ESCAPE_NAME_STRING_FIRST + ESCAPE_TYPE_VT100, "vt100"},
};

HINSTANCE libraryModule = nullptr;

HINSTANCE thisModule() { return libraryModule != nullptr ? libraryModule : QorThisModule(); }

// The full decoding step and its commands, kept out of CheckESC's path for
// the bytes it hands on directly.
[[gnu::noinline]] int decodeAndSend(EscapeState& state, BYTE b, HWND window) {
  const qoresc::Outcome out = qoresc::decodeByte(state, b);
  // The state is final here: a receiver may read its colours, or even feed
  // the decoder again, while a command is being handled.
  for (int i = 0; i < out.commandCount; ++i) {
    SendMessage(window, WM_COMMAND, static_cast<WPARAM>(out.commands[i].id),
                static_cast<LPARAM>(out.commands[i].param));
  }
  return out.display;
}

}  // namespace

QOR_MODULE_STRINGS(kStrings)

QOR_EXPORT BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) libraryModule = module;
  return TRUE;
}

// The loader's attach hook on this platform.
QOR_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return LibMain(module, reason, reserved);
}

QOR_EXPORT EscapeState* WINAPI InitESC(EscapeState* state, int terminalType) {
  if (state != nullptr) qoresc::resetState(*state, terminalType);
  return state;
}

namespace {

// Outside a sequence every byte but ESC, SO and SI is shown as it is,
// unless the line-drawing set is in use.
inline bool shownAsItIs(const EscapeState& state, BYTE b) {
  return state.inSequence == 0 &&
         ((b != 0x1B && b != 0x0E && b != 0x0F) || state.terminalType == ESCAPE_TYPE_NONE) &&
         (state.charsets & ESCAPE_CHARSET_LINES) == 0;
}

// A parameter byte of ESC [ ... with room left: collected, nothing to do.
inline bool collectedParameter(EscapeState& state, BYTE b) {
  if (state.inSequence != 0 && state.csiSubMode == 0 && state.count >= 2 &&
      state.buffer[1] == '[' && state.count <= ESCAPE_BUFFER_SIZE - 2 &&
      ((b >= '0' && b <= '9') || b == ';' || b == '?')) {
    state.readPos = 0;
    state.buffer[state.count++] = static_cast<char>(b);
    state.buffer[state.count] = '\0';
    return true;
  }
  return false;
}

}  // namespace

QOR_EXPORT int WINAPI CheckESC(EscapeState* state, int c, HWND window) {
  if (state == nullptr) return 0;
  const BYTE b = static_cast<BYTE>(c);
  if (shownAsItIs(*state, b)) {
    state->readPos = 0;
    state->buffer[0] = static_cast<char>(b);
    state->count = 1;
    return 1;
  }
  if (collectedParameter(*state, b)) return 0;
  return decodeAndSend(*state, b, window);
}

QOR_EXPORT int WINAPI DecodeStringESC(EscapeState* state, const BYTE* bytes, int count, BYTE* out,
                                      int room, EscapeRun* run) {
  if (run == nullptr) return 0;
  *run = EscapeRun{};
  if (state == nullptr || bytes == nullptr || out == nullptr) return 0;
  int taken = 0;
  int shown = 0;
  while (taken < count && room - shown >= ESCAPE_BUFFER_SIZE) {
    if (state->inSequence == 0 && (state->charsets & ESCAPE_CHARSET_LINES) == 0) {
      // Text: up to the next ESC, SO or SI, with the record's fields in
      // locals (the stores to out might change them otherwise).
      const bool none = state->terminalType == ESCAPE_TYPE_NONE;
      const int limit = std::min(count - taken, room - ESCAPE_BUFFER_SIZE + 1 - shown);
      int n = 0;
      for (; n < limit; ++n) {
        const BYTE b = bytes[taken + n];
        if (!none && (b == 0x1B || b == 0x0E || b == 0x0F)) break;
        out[shown + n] = b;
      }
      if (n != 0) {
        // As CheckESC and one GetStringESC leave the record.
        state->buffer[0] = static_cast<char>(bytes[taken + n - 1]);
        state->readPos = 1;
        state->count = 0;
        taken += n;
        shown += n;
        continue;
      }
    }
    const BYTE b = bytes[taken++];
    if (shownAsItIs(*state, b)) {
      // As CheckESC and one GetStringESC leave the record.
      state->buffer[0] = static_cast<char>(b);
      state->readPos = 1;
      state->count = 0;
      out[shown++] = b;
      continue;
    }
    if (collectedParameter(*state, b)) continue;
    const qoresc::Outcome outcome = qoresc::decodeByte(*state, b);
    if (outcome.commandCount > 0) {
      run->commandCount = outcome.commandCount;
      for (int i = 0; i < outcome.commandCount; ++i) {
        run->commands[i] = EscapeCommand{outcome.commands[i].id, outcome.commands[i].param};
      }
      break;
    }
    BYTE d;
    if (outcome.display != 0) {
      while (qoresc::takeByte(*state, d)) out[shown++] = d;
    }
  }
  run->taken = taken;
  run->shown = shown;
  return taken;
}

QOR_EXPORT int WINAPI GetStringESC(EscapeState* state, BYTE* out) {
  if (state == nullptr || out == nullptr) return 0;
  return qoresc::takeByte(*state, *out) ? 1 : 0;
}

QOR_EXPORT int WINAPI GetEscapeMax() { return ESCAPE_TYPE_COUNT; }

QOR_EXPORT BOOL WINAPI GetEscapeName(LPSTR buffer, int index) {
  if (buffer == nullptr) return FALSE;
  buffer[0] = '\0';
  if (index < 0 || index >= ESCAPE_TYPE_COUNT) return FALSE;
  const int length = LoadString(thisModule(), ESCAPE_NAME_STRING_FIRST + static_cast<UINT>(index),
                                buffer, ESCAPE_NAME_SIZE);
  if (length <= 0) {
    buffer[0] = '\0';
    return FALSE;
  }
  return TRUE;
}
