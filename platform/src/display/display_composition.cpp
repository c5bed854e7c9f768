// The input method's composition: the toolkit's input-method events as
// the IME messages to the focus window, and the system's composition
// window, drawn where the input context says (or at the caret) for the
// windows that leave the composition to DefWindowProc.
#include "display_composition.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRasterWindow>

#include "display_hooks.h"
#include "display_state.h"
#include "display_surface.h"
#include "gdi_internal.h"
#include "queue.h"
#include "win/text.h"

namespace qor::platform::display {
namespace {

// The composition's text on the window colour, the cursor a line before
// the character it stands at, the composed text underlined with dots.
class CompositionWindow : public QRasterWindow {
 public:
  // The window takes neither focus nor mouse input, so typing keeps going to the window being
  // composed into.
  CompositionWindow() {
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
             Qt::WindowTransparentForInput);
  }
  HWND target = nullptr;  // the window composed into
  HWND top = nullptr;     // its top-level window
  QPoint place;           // top left in the top-level window's image
  // Drawn in full by drawComposition(); painting just copies it, and shownComposition() hands out
  // the same pixels.
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }
};

CompositionWindow* shownWindow = nullptr;  // toolkit thread only

QImage drawComposition(const CompositionState& state) {
  const LOGFONT lf = gdi::stockFont(SYSTEM_FIXED_FONT);
  const QFont font = gdi::qtFont(lf);
  const gdi::FontCell cell = gdi::fontCell(lf);
  const QFontMetrics metrics(font);
  const QString text = QString::fromStdString(Cp932ToUtf8(state.composition));
  // The cursor counts CP932 bytes, so the prefix is cut before it is converted; cutting the
  // converted text would land elsewhere after a double-byte character. A negative cursor counts as
  // 0 and one past the end as the whole text.
  const QString before = QString::fromStdString(Cp932ToUtf8(
      std::string_view(state.composition)
          .substr(0, std::min<size_t>(static_cast<size_t>(std::max<LONG>(state.cursor, 0)),
                                      state.composition.size()))));
  // The 2 is a margin of one pixel on each side of the text.
  const int width = metrics.horizontalAdvance(text) + 2;
  QImage image(std::max(width, 2), cell.height() + 2, QImage::Format_RGB32);
  image.fill(gdi::plainColour(GetSysColor(COLOR_WINDOW)));
  QPainter painter(&image);
  const QColor ink = gdi::plainColour(GetSysColor(COLOR_WINDOWTEXT));
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(QPoint(1, cell.ascent), text);
  // Every second pixel of the bottom row. With a cell 16 high the image has 18 rows and the dots
  // are on row 17.
  for (int x = 1; x < width - 1; x += 2) painter.fillRect(QRect(x, cell.height() + 1, 1, 1), ink);
  // At cursor 0 the line falls in column 0, the left margin; further on it takes the last column
  // before the character.
  painter.fillRect(QRect(1 + metrics.horizontalAdvance(before) - 1, 0, 1, cell.height()), ink);
  return image;
}

// Where the composition window's top left goes in the top-level window's
// image: the context's point in the target's client area, or the caret.
QPoint placeOf(const CompositionState& state, HWND target, HWND top) {
  POINT at{0, 0};
  HWND owner = target;
  // A point set in the input context wins over the caret. With neither, the place is the top left
  // of the target's client area.
  if (state.form.dwStyle & (CFS_POINT | CFS_FORCE_POSITION | CFS_RECT)) {
    at = state.form.ptCurrentPos;
  } else if (HWND caretOwner = nullptr; caretPlacement(&caretOwner, &at)) {
    // The result is relative to the image of top, so a caret in another top-level window cannot be
    // used; the point caretPlacement() filled in is then reset.
    if (topLevelOf(caretOwner) == top) {
      owner = caretOwner;
    } else {
      at = {0, 0};
    }
  }
  const POINT origin = clientOriginInTop(owner);
  return QPoint(origin.x + at.x, origin.y + at.y);
}

void hideComposition() {
  if (shownWindow == nullptr) return;
  shownWindow->hide();
  // The window object is kept for the next composition; without its handles it no longer matches a
  // window being destroyed.
  shownWindow->target = shownWindow->top = nullptr;
}

void showComposition(HWND target, const CompositionState& state) {
  const HWND top = topLevelOf(target);
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    if (WindowState* s = stateLocked(top)) surface = s->surface;
  }
  // With no visible surface there is nothing to place the composition over, so one still showing
  // is taken down.
  if (surface == nullptr || !surface->isVisible()) {
    hideComposition();
    return;
  }
  if (shownWindow == nullptr) shownWindow = new CompositionWindow;
  shownWindow->image = drawComposition(state);
  shownWindow->target = target;
  shownWindow->top = top;
  shownWindow->place = placeOf(state, target, top);
  shownWindow->setTransientParent(surface);
  // place is relative to the surface, while a top-level Qt window is positioned in global
  // coordinates.
  shownWindow->setGeometry(
      QRect(surface->mapToGlobal(shownWindow->place), shownWindow->image.size()));
  if (!shownWindow->isVisible()) shownWindow->show();
  shownWindow->raise();
  shownWindow->update();
}

}  // namespace

// Updates the thread's input context under the lock, noting what changed, and posts the matching
// messages after the lock is released. A commit with no composition under way stores the result
// and sends its characters without start or end messages.
void compositionFromToolkit(HWND top, const QString& preedit, int cursor, const QString& commit) {
  HWND focus = GetFocus();
  // The focus window takes the composition when it belongs to this top-level window; otherwise the
  // top-level window itself does.
  const HWND target = focus && topLevelOf(focus) == top ? focus : top;
  const std::string text = Utf8ToCp932(preedit.toStdString());
  // Turns UTF-16 units into CP932 bytes by converting the text before the cursor: after two
  // double-byte characters, cursor 2 becomes 4.
  const auto cursorBytes = static_cast<LONG>(
      Utf8ToCp932(
          preedit.left(std::clamp<int>(cursor, 0, static_cast<int>(preedit.size()))).toStdString())
          .size());
  bool start = false, changed = false, end = false;
  HWND to = target;
  {
    std::lock_guard lock(compositionMutex());
    CompositionState& s = compositionLocked(GetCurrentThreadId());
    if (!text.empty() && !s.composing) {
      s.composing = true;
      // The target is fixed at the start, so later messages of this composition follow it even if
      // the focus moves.
      s.target = target;
      start = true;
    }
    // Read before the end of the composition clears s.target, as the end message still needs it.
    if (s.composing) to = s.target;
    // An event that repeats the same text and cursor posts no WM_IME_COMPOSITION.
    if (s.composing && !text.empty() && (text != s.composition || cursorBytes != s.cursor)) {
      s.composition = text;
      s.cursor = cursorBytes;
      changed = true;
    }
    if (!commit.isEmpty()) s.result = Utf8ToCp932(commit.toStdString());
    if (s.composing && text.empty()) {
      s.composition.clear();
      s.cursor = 0;
      s.composing = false;
      s.target = nullptr;
      end = true;
    }
  }
  if (start) postInputMessage(to, WM_IME_STARTCOMPOSITION, 0, 0);
  if (changed) {
    WPARAM first = 0;
    if (!text.empty()) {
      const auto b = static_cast<unsigned char>(text[0]);
      const bool lead = QorIsLeadByte(b);
      // The first character as wParam: bytes 0x82 0xA0 give 0x82A0, a single byte 0x61 gives 0x61.
      first = lead && text.size() > 1 ? (b << 8) | static_cast<unsigned char>(text[1]) : b;
    }
    postInputMessage(to, WM_IME_COMPOSITION, first, GCS_COMPSTR | GCS_CURSORPOS);
  }
  // The input method's messages are input: they keep their order with the
  // characters it commits.
  if (!commit.isEmpty()) textFromToolkit(top, commit);
  if (end) postInputMessage(to, WM_IME_ENDCOMPOSITION, 0, 0);
}

bool compositionDefault(HWND hwnd, UINT msg) {
  if (msg != WM_IME_STARTCOMPOSITION && msg != WM_IME_COMPOSITION && msg != WM_IME_ENDCOMPOSITION) {
    return false;
  }
  // Qt windows belong to the toolkit thread, so on other threads the message counts as handled and
  // nothing is drawn.
  if (!isToolkitThread()) return true;
  CompositionState state;
  {
    std::lock_guard lock(compositionMutex());
    // Copied so that drawing and window calls run without the lock.
    state = compositionLocked(GetCurrentThreadId());
  }
  // The state is the present one, not that of the posting time. A start message may find text
  // already there and show the window at once, or find the composition over and hide it.
  if (msg == WM_IME_ENDCOMPOSITION || !state.composing || state.composition.empty()) {
    hideComposition();
  } else {
    showComposition(hwnd, state);
  }
  return true;
}

void compositionWindowDestroyed(HWND hwnd) {
  if (!isToolkitThread()) return;
  if (shownWindow != nullptr && (shownWindow->target == hwnd || shownWindow->top == hwnd)) {
    hideComposition();
  }
  std::lock_guard lock(compositionMutex());
  CompositionState& s = compositionLocked(GetCurrentThreadId());
  if (s.target == hwnd) s.target = nullptr;
}

bool shownComposition(HWND top, QRect* place, QImage* image) {
  // On false neither output is touched; either pointer may be null when the caller does not need
  // that part.
  if (shownWindow == nullptr || !shownWindow->isVisible() || shownWindow->top != top) return false;
  if (place != nullptr)
    place->setRect(shownWindow->place.x(), shownWindow->place.y(), shownWindow->image.width(),
                   shownWindow->image.height());
  if (image != nullptr) *image = shownWindow->image;
  return true;
}

}  // namespace qor::platform::display
