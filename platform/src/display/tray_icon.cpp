// Tray icons on the toolkit's system tray, where the desktop runs a tray
// host.  The icons belong to the toolkit's thread; clicks become the
// icon's callback messages, posted to its window.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSystemTrayIcon>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "display_state.h"
#include "gdi_icon.h"
#include "win/testing.h"

namespace qor::platform::tray {
namespace {

// Shell_NotifyIcon keeps a list of icon records, keyed by window and id, and mirrors each on a
// toolkit tray icon unless the host is simulated. The record holds what the caller set, so the
// simulated path needs no toolkit object. A click, from the toolkit's activated signal or from
// SimulateTrayClick, goes through postClick to the window as the record's callback message. One
// mutex guards the list; code that searches or changes it must hold that lock.
struct Icon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  HICON icon = nullptr;
  std::string tip;
  std::unique_ptr<QSystemTrayIcon> shown;  // null when simulated
};

// -1: the desktop decides; 0: no host; 1: a simulated host.
std::atomic<int> simulatedHost{-1};

std::mutex& iconsMutex() {
  static auto* instance = new std::mutex;
  return *instance;
}
// Allocated once and not deleted, so no toolkit icon is destroyed during static destruction, when
// the application object may already be gone.
std::vector<std::unique_ptr<Icon>>& icons() {
  static auto* instance = new std::vector<std::unique_ptr<Icon>>;
  return *instance;
}

std::vector<std::unique_ptr<Icon>>::iterator findLocked(HWND hwnd, UINT id) {
  auto& list = icons();
  return std::find_if(list.begin(), list.end(),
                      [&](const auto& i) { return i->hwnd == hwnd && i->id == id; });
}

// The cast matters because QSystemTrayIcon is a widgets class and needs a QApplication, not just a
// core application. Off the toolkit's thread this is false, and a real NIM_ADD then fails.
bool realHost() {
  return display::ensureToolkit() && display::isToolkitThread() &&
         qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

// The icon's picture; a small emblem for an icon that is not one.
QIcon pictureOf(HICON handle) {
  if (auto icon = gdi::lookupIcon(handle); icon && !icon->colour.isNull()) {
    return QIcon(QPixmap::fromImage(icon->colour));
  }
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(1, 1, 14, 14, QColor(0, 0, 128));
  painter.fillRect(4, 4, 8, 8, QColor(0, 255, 255));
  return QIcon(QPixmap::fromImage(image));
}

// The icon id travels in wParam and the mouse message in lParam. A callback of 0 means the caller
// has set no message, so nothing is posted.
void post(HWND hwnd, UINT callback, UINT id, UINT mouseMessage) {
  if (callback != 0) PostMessage(hwnd, callback, id, static_cast<LPARAM>(mouseMessage));
}

// What one click posts.
void postClick(HWND hwnd, UINT callback, UINT id, UINT mouseMessage) {
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      post(hwnd, callback, id, mouseMessage);
      // The toolkit reports a click as one event, while a window expects a press and a release:
      // WM_LBUTTONDOWN (0x201) is followed by 0x202, WM_LBUTTONUP.
      post(hwnd, callback, id, mouseMessage + 1);  // the matching up
      return;
    default:
      post(hwnd, callback, id, mouseMessage);
  }
}

UINT mouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONDOWN;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONDOWN;
    default:
      // Zero tells the activated handler to post nothing.
      return 0;
  }
}

// Only the fields flagged in uFlags change; the rest keep their values. The record is updated
// before the test for a toolkit icon, so simulated icons record changes too.
void apply(Icon& icon, const NOTIFYICONDATA& data) {
  if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  // The length is bounded because a tip that fills szTip may have no terminator.
  if (data.uFlags & NIF_TIP) icon.tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip));
  if (!icon.shown) return;
  if (data.uFlags & NIF_ICON) icon.shown->setIcon(pictureOf(icon.icon));
  if (data.uFlags & NIF_TIP) icon.shown->setToolTip(QString::fromStdString(Cp932ToUtf8(icon.tip)));
}

}  // namespace
}  // namespace qor::platform::tray

using namespace qor::platform::tray;

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<Icon> gone;  // deleted after the lock is released
  std::lock_guard lock(iconsMutex());
  auto it = findLocked(data->hWnd, data->uID);
  bool exists = it != icons().end();
  switch (message) {
    case NIM_ADD: {
      // A window and id pair names one icon, so adding it twice fails and leaves the first
      // untouched.
      if (exists || !IsWindow(data->hWnd)) return FALSE;
      int simulated = simulatedHost.load();
      if (simulated == 0 || (simulated < 0 && !realHost())) return FALSE;
      auto icon = std::make_unique<Icon>();
      icon->hwnd = data->hWnd;
      icon->id = data->uID;
      if (simulated < 0) {
        icon->shown = std::make_unique<QSystemTrayIcon>();
        // The raw pointer stays valid when the list grows, since the record is on the heap and
        // only its owner pointer moves. The record also owns the signal's sender. The callback is
        // read at click time, so a later NIM_MODIFY takes effect.
        Icon* raw = icon.get();
        QObject::connect(icon->shown.get(), &QSystemTrayIcon::activated,
                         [raw](QSystemTrayIcon::ActivationReason reason) {
                           if (UINT m = mouseMessageOf(reason))
                             postClick(raw->hwnd, raw->callback, raw->id, m);
                         });
        // A default picture first, so that an add without NIF_ICON still has something to show.
        icon->shown->setIcon(pictureOf(nullptr));
      }
      apply(*icon, *data);
      if (icon->shown) icon->shown->show();
      icons().push_back(std::move(icon));
      return TRUE;
    }
    case NIM_MODIFY:
      if (!exists) return FALSE;
      apply(**it, *data);
      return TRUE;
    case NIM_DELETE:
      if (!exists) return FALSE;
      if ((*it)->shown) (*it)->shown->hide();
      gone = std::move(*it);
      // The record has already moved to gone; this removes only the emptied list entry.
      icons().erase(it);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

void SimulateTrayHost(int host) { simulatedHost.store(host < 0 ? -1 : (host > 0 ? 1 : 0)); }

bool SimulateTrayClick(HWND hwnd, UINT id, UINT mouseMessage) {
  // The callback is copied under the lock and posted after its release. The result says whether
  // the icon exists, even if its callback is 0 and nothing is posted.
  UINT callback = 0;
  {
    std::lock_guard lock(iconsMutex());
    auto it = findLocked(hwnd, id);
    if (it == icons().end()) return false;
    callback = (*it)->callback;
  }
  postClick(hwnd, callback, id, mouseMessage);
  return true;
}

std::vector<TrayIconRecord> TrayIcons() {
  std::lock_guard lock(iconsMutex());
  std::vector<TrayIconRecord> out;
  for (const auto& i : icons()) out.push_back({i->hwnd, i->id, i->callback, i->icon, i->tip});
  return out;
}
