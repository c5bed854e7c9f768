// Drops from the desktop: the toolkit's drag and drop events on a
// top-level surface offer local files to the window under the point that
// accepts files (or its nearest ancestor that does), which is posted
// WM_DROPFILES.  Names that have no CP932 form are left out.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "display_state.h"
#include "display_surface.h"
#include "drop_internal.h"
#include "win/testing.h"

namespace qor::platform::drop {
namespace {

using display::Surface;

bool acceptsFiles(HWND hwnd) { return (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

// The window that takes files dropped at a point of a top-level window.
HWND receiverAt(HWND top, POINT point) {
  HWND hwnd = display::hitTest(top, point);
  if (!hwnd) hwnd = top;
  while (hwnd && !acceptsFiles(hwnd)) {
    if (hwnd == top || !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// The dropped local files as program paths.
std::vector<std::string> pathsOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    std::string system = url.toLocalFile().toStdString();
    if (system.empty()) continue;
    std::string path = PathFromSystem(system);
    if (PathToSystem(path) != system) continue;  // no CP932 form
    paths.push_back(path);
  }
  return paths;
}

class DropFilter : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* surface = dynamic_cast<Surface*>(object);
    if (!surface) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    QPoint at = drop->position().toPoint();
    POINT point{at.x(), at.y()};
    HWND receiver = receiverAt(surface->handle(), point);
    std::vector<std::string> paths =
        receiver ? pathsOf(drop->mimeData()) : std::vector<std::string>{};
    if (paths.empty()) {
      drop->ignore();
      return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
      MapWindowPoints(surface->handle(), receiver, &point, 1);
      RECT client;
      GetClientRect(receiver, &client);
      bool inside =
          point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom;
      if (HDROP block = makeDrop(paths, point, !inside)) {
        if (!PostMessage(receiver, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0))
          DragFinish(block);
      }
    }
    return true;
  }
};

}  // namespace

void watchDrops() {
  static bool watching = false;
  if (watching || !display::ensureToolkit() || !display::isToolkitThread()) return;
  watching = true;
  QCoreApplication::instance()->installEventFilter(new DropFilter);
}

}  // namespace qor::platform::drop

bool SimulateFileDrop(HWND top, const std::vector<std::string>& paths, int x, int y) {
  using namespace qor::platform::display;
  if (!IsWindow(top) || !ensureToolkit()) return false;
  qor::platform::drop::watchDrops();
  Surface* surface = nullptr;
  {
    std::lock_guard lock(displayMutex());
    WindowState* state = stateLocked(topLevelOf(top));
    if (state && state->surface && state->surface->isVisible()) surface = state->surface;
  }
  if (!surface) return false;
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  mime.setUrls(urls);
  QPointF at(x, y);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &drop);
  return drop.isAccepted();
}
