// Input contexts: one a thread, shared by its windows; where the
// composition window goes and what the input method composes.
#include <algorithm>
#include <cstring>
#include <map>

#include "display_composition.h"
#include "window.h"
#include "win/text.h"

namespace qor::platform::display {
namespace {

// A context's handle is its thread's id.
HIMC handleOf(DWORD threadId) { return reinterpret_cast<HIMC>(static_cast<uintptr_t>(threadId)); }
// Reverses handleOf. The handle is a number in pointer form and must not be dereferenced.
DWORD threadOf(HIMC context) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(context)); }

// Allocated once and never freed, so it stays usable during static destruction. Callers hold
// compositionMutex.
std::map<DWORD, CompositionState>& contexts() {
  static auto* all = new std::map<DWORD, CompositionState>;
  return *all;
}

// Bytes of `text` that fit in `bytes` without splitting a double-byte
// character.
size_t fitting(const std::string& text, size_t bytes) {
  size_t n = 0;
  while (n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    const size_t width = QorIsLeadByte(b) ? 2 : 1;
    // Stops before a character that would be cut: with two double-byte characters and 3 bytes of
    // room, the result is 2.
    if (n + width > bytes) break;
    n += width;
  }
  // A lone lead byte at the end is counted as two, which would run one past the text.
  return std::min(n, text.size());
}

}  // namespace

std::mutex& compositionMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The caller must hold compositionMutex. A thread's state is created on first use.
CompositionState& compositionLocked(DWORD threadId) { return contexts()[threadId]; }

}  // namespace qor::platform::display

using namespace qor::platform::display;

HIMC ImmGetContext(HWND hwnd) {
  auto window = qor::platform::lookupWindow(hwnd);
  if (!window) return nullptr;
  DWORD thread = 0;
  {
    // The thread id is copied under the window lock, which is released before the composition lock
    // is taken, so the two are not held together here.
    std::lock_guard lock(qor::platform::windowMutex());
    thread = window->threadId;
  }
  if (thread == 0) return nullptr;
  std::lock_guard lock(compositionMutex());
  // Creates the entry that the other calls look up; they fail for a thread that has none.
  compositionLocked(thread);
  return handleOf(thread);
}

// Only checks its arguments; the thread's state stays for its other windows.
BOOL ImmReleaseContext(HWND hwnd, HIMC context) {
  return IsWindow(hwnd) && context != nullptr ? TRUE : FALSE;
}

BOOL ImmSetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form) {
  if (context == nullptr || form == nullptr) return FALSE;
  std::lock_guard lock(compositionMutex());
  auto it = contexts().find(threadOf(context));
  if (it == contexts().end()) return FALSE;
  it->second.form = *form;
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, LPCOMPOSITIONFORM form) {
  if (context == nullptr || form == nullptr) return FALSE;
  std::lock_guard lock(compositionMutex());
  auto it = contexts().find(threadOf(context));
  if (it == contexts().end()) return FALSE;
  *form = it->second.form;
  return TRUE;
}

LONG ImmGetCompositionString(HIMC context, DWORD index, LPVOID buffer, DWORD bytes) {
  if (context == nullptr) return IMM_ERROR_GENERAL;
  std::lock_guard lock(compositionMutex());
  auto it = contexts().find(threadOf(context));
  if (it == contexts().end()) return IMM_ERROR_GENERAL;
  const CompositionState& state = it->second;
  const std::string* text = nullptr;
  switch (index) {
    case GCS_COMPSTR:
      text = &state.composition;
      break;
    case GCS_RESULTSTR:
      text = &state.result;
      break;
    case GCS_CURSORPOS:
      // The cursor position is the return value itself, and the buffer is not touched.
      return state.cursor;
    default:
      return IMM_ERROR_GENERAL;
  }
  // Without a buffer the answer is the size needed in bytes, with no terminator counted or later
  // written.
  if (buffer == nullptr || bytes == 0) return static_cast<LONG>(text->size());
  const size_t n = fitting(*text, bytes);
  std::memcpy(buffer, text->data(), n);
  return static_cast<LONG>(n);
}
