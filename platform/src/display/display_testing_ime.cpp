// Test hooks of the display: the cursor rectangle a surface gives the input
// method, asked as the toolkit asks it; a composition delivered as the
// toolkit delivers it, and the composition window it shows.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include "display_composition.h"
#include "display_state.h"
#include "display_surface.h"
#include "win/testing.h"

using namespace qor::platform::display;

// Fills the rectangle only on success. A surface that leaves the query unanswered yields an empty
// rectangle at 0,0, and the call still returns true.
bool QueryCompositionRect(HWND top, RECT* rect) {
  if (rect == nullptr || !IsWindow(top)) return false;
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    WindowState* state = stateLocked(topLevelOf(top));
    if (state && state->surface && state->surface->isVisible()) surface = state->surface;
  }
  if (surface == nullptr) return false;
  QInputMethodQueryEvent query(Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(surface, &query);
  // QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it, so the
  // edges come from width and height. A cursor at 10,20 sized 2 by 16 becomes 10,20,12,36.
  const QRect r = query.value(Qt::ImCursorRectangle).toRect();
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}

// Sends preedit and commit in one event, as an input method may when it finishes one clause and
// goes on with the next. An empty preedit with a commit ends the composition.
bool SimulateComposition(HWND top, const std::string& preedit, int cursor,
                         const std::string& commit) {
  if (!IsWindow(top)) return false;
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    WindowState* state = stateLocked(topLevelOf(top));
    if (state && state->surface && state->surface->isVisible()) surface = state->surface;
  }
  if (surface == nullptr) return false;
  QList<QInputMethodEvent::Attribute> attributes;
  // The start of a Cursor attribute is the caret's position in the preedit, counted in QString's
  // UTF-16 units, not UTF-8 bytes; the length of 1 makes the caret visible.
  attributes.push_back(
      QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1, QVariant()));
  QInputMethodEvent event(QString::fromStdString(preedit), attributes);
  event.setCommitString(QString::fromStdString(commit));
  QCoreApplication::sendEvent(surface, &event);
  return true;
}

// Either output may be null when the caller does not need it; with both null the call only tells
// whether the composition window is shown.
bool ShownCompositionWindow(HWND top, RECT* place, std::string* text) {
  if (!IsWindow(top)) return false;
  QRect r;
  if (!shownComposition(topLevelOf(top), &r, nullptr)) return false;
  if (place != nullptr)
    *place = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  if (text != nullptr) {
    // The text comes from the calling thread's composition, whichever window was passed, so call
    // this on the thread that is composing. The lock is held while the text is converted to UTF-8.
    std::lock_guard lock(compositionMutex());
    *text = Cp932ToUtf8(compositionLocked(GetCurrentThreadId()).composition);
  }
  return true;
}
