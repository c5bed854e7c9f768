// The input method's composition (internal): the thread's input context,
// the toolkit's input-method events turned into the IME messages, and the
// system's composition window.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <mutex>
#include <string>

#include "win.h"

namespace qor::platform::display {

// What a thread's input context holds (imm_context.cpp).
struct CompositionState {
  COMPOSITIONFORM form{};   // where the composition window goes
  std::string composition;  // CP932, empty while none
  LONG cursor = 0;          // bytes into `composition`
  std::string result;       // CP932, the text last committed
  bool composing = false;
  HWND target = nullptr;  // the window composed into
};
// The input context of a thread, made on first use; the caller holds
// compositionMutex().
std::mutex& compositionMutex();
CompositionState& compositionLocked(DWORD threadId);

// The toolkit's input-method event for a top-level window: the text being
// composed (empty when none), the cursor in it (UTF-16 units) and the text
// committed (empty when none) (display_composition.cpp).
void compositionFromToolkit(HWND top, const QString& preedit, int cursor, const QString& commit);
// DefWindowProc of WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and
// WM_IME_ENDCOMPOSITION: the system's composition window shown, redrawn,
// hidden.
bool compositionDefault(HWND hwnd, UINT msg);
// The composition window forgets a destroyed window.
void compositionWindowDestroyed(HWND hwnd);
// The composition window shown over a top-level window: its rectangle in
// that window's image and its pixels; false while none is.
bool shownComposition(HWND top, QRect* place, QImage* image);

}  // namespace qor::platform::display
