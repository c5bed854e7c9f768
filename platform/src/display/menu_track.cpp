// The menu loop: popup windows of our own, one per open level, shown
// without taking the activation; the keys and mouse messages of the thread
// are read here and not dispatched, everything else (timers, painting,
// posted messages) is dispatched as usual.
#include "menu_track.h"

#include <QImage>

#include <memory>

#include "display_state.h"
#include "menu_paint.h"

namespace qor::platform::menus {
namespace {

// registerPopupClass and openLevel both use this name, so the class registered is the one the
// popups are made from.
constexpr char kPopupClass[] = "QorMenuPopup";

// One open popup. Its window keeps a raw pointer to this object, so a Level has to stay at one
// address for as long as the window can receive messages.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  std::vector<ShownItem> items;
  PopupLayout layout;
  // Index into both items and layout.rows, which run in parallel; -1 while nothing is selected.
  int selected = -1;
  // Fixed when the level opens. Hit tests, submenu placement and itemOnScreen all use it instead
  // of asking the window.
  RECT onScreen{};
};

// Redraws the whole popup into the window's image, whatever part changed. A window that is gone or
// has no image is skipped quietly.
void paintLevel(const Level& level) {
  if (!IsWindow(level.window)) return;
  auto image = display::imageOf(level.window);
  if (!image) return;
  {
    // The inner block ends the painter before imageChanged announces the new content; the image
    // must not still be painted on at that point.
    QPainter painter(image.get());
    paintPopup(painter, level.layout, level.items, level.selected);
  }
  display::imageChanged(level.window, QRect(QPoint(0, 0), level.layout.size));
}

LRESULT CALLBACK popupProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      // The BeginPaint/EndPaint pair only marks the window as painted, otherwise WM_PAINT would
      // keep coming back. The drawing itself goes through paintLevel.
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      // The pointer is null until openLevel has stored it and again once closeLevelsFrom has
      // cleared it; a paint message in either state draws nothing.
      if (auto* level = reinterpret_cast<Level*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)))
        paintLevel(*level);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background is erased, so DefWindowProc does not clear the popup before it is
      // painted.
      return 1;
    case WM_MOUSEACTIVATE:
      // A click must not activate the popup: the owner is meant to stay the active window while
      // its menu is up.
      return MA_NOACTIVATE;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void registerPopupClass() {
  // Popups may be opened from several threads, each with its own tracker, but the class is
  // registered once.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = popupProcedure;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    RegisterClass(&wc);
  });
}

// The range also takes in key releases and character messages, so the loop keeps those from the
// focused window too.
bool isKey(UINT msg) { return msg >= WM_KEYFIRST && msg <= WM_KEYLAST; }
bool isMouse(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

// Keys that may type an access key (letters, digits, punctuation).
bool mayTypeAccessKey(WPARAM vk) {
  // From 0xBA up lie the punctuation keys. Arrows, Enter and Esc fall outside these ranges, so
  // they produce no character message and are handled by keyDown alone.
  return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk >= 0xBA;
}

// The state of one run of the loop. levels_[0] is the outermost popup and the last entry the
// deepest, which is the one the keyboard works on. The handlers never leave the loop themselves:
// they set done_, and run() notices it after the current message.
class Tracker {
 public:
  explicit Tracker(const TrackRequest& request) : request_(request) {}

  UINT_PTR run();
  // Only raises the flag. The popups are closed by run(), so this may be called from a window
  // procedure that the loop itself has dispatched to.
  void cancel() { done_ = true; }
  HWND owner() const { return request_.owner; }
  // The item's rectangle on the screen when a level shows `menu`.
  bool itemOnScreen(HMENU menu, UINT position, RECT* rect) const;

 private:
  // With TPM_NONOTIFY the owner gets none of the menu loop's enter, init and exit messages.
  bool notify() const { return !(request_.flags & TPM_NONOTIFY); }
  void openLevel(HMENU menu, int index, RECT anchor, bool below, bool selectFirst);
  void closeLevelsFrom(size_t depth);
  void openBarItem(int index, bool open, bool selectFirst);
  void openSubmenu(size_t depth, bool selectFirst);
  void select(size_t depth, int index);
  void move(int delta);
  void moveBar(int delta);
  void choose(const Item& item);
  void keyDown(WPARAM vk);
  void character(char c);
  void mouse(const MSG& msg);
  std::vector<ShownItem> barItems() const;

  TrackRequest request_;
  std::vector<std::unique_ptr<Level>> levels_;
  // The current item of the menu bar, kept while no drop-down is open; -1 until openBarItem has
  // run.
  int barIndex_ = -1;
  bool done_ = false;
  UINT_PTR chosen_ = 0;
};

// One tracker per thread, set only while track() is on the stack. The free functions below reach
// the running loop through it.
thread_local Tracker* active = nullptr;

// Shifts the row from popup to screen coordinates. With the popup at (200, 100), a row at (2, 20)
// of 150 x 18 gives {202, 120, 352, 138}. Width and height are added because QRect::right() is one
// less than the exclusive edge a RECT needs.
bool Tracker::itemOnScreen(HMENU menu, UINT position, RECT* rect) const {
  for (const auto& level : levels_) {
    if (level->menu != menu || !IsWindow(level->window) || position >= level->layout.rows.size())
      continue;
    const QRect& row = level->layout.rows[position];
    const POINT origin{level->onScreen.left, level->onScreen.top};
    *rect = {origin.x + row.left(), origin.y + row.top(), origin.x + row.left() + row.width(),
             origin.y + row.top() + row.height()};
    return true;
  }
  return false;
}

// Read afresh on each call, since the owner may change its menu while the loop dispatches
// messages. No menu gives an empty list, which callers must allow for.
std::vector<ShownItem> Tracker::barItems() const {
  auto items = shownItemsOf(windowMenu(request_.owner));
  return items ? *items : std::vector<ShownItem>{};
}

// A popup beside `anchor` (screen): below it or to its right, kept on the
// desktop.
void Tracker::openLevel(HMENU menu, int index, RECT anchor, bool below, bool selectFirst) {
  // Sent before the items are read, so that the owner can still fill or grey the popup in its
  // handler.
  if (notify())
    SendMessage(request_.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(index, 0));
  auto items = shownItemsOf(menu);
  // The handler may have called EndMenu, in which case nothing more is opened.
  if (done_ || !items) return;
  auto level = std::make_unique<Level>();
  level->menu = menu;
  level->items = std::move(*items);
  level->layout = popupLayout(level->items);
  int width = level->layout.size.width();
  int height = level->layout.size.height();
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  // A drop-down starts at the anchor's lower left corner, a submenu at its upper right corner.
  LONG x = below ? anchor.left : anchor.right;
  LONG y = below ? anchor.bottom : anchor.top;
  // Only the first popup of a popup request is aligned; submenus and drop-downs follow their
  // anchor. At x = 500 with a width of 120, centring gives 440 and right alignment 380.
  if (levels_.empty() && !request_.bar) {
    // TrackPopupMenu's alignment around its point.
    if (request_.flags & TPM_CENTERALIGN)
      x -= width / 2;
    else if (request_.flags & TPM_RIGHTALIGN)
      x -= width;
    if (request_.flags & TPM_VCENTERALIGN)
      y -= height / 2;
    else if (request_.flags & TPM_BOTTOMALIGN)
      y -= height;
  }
  // A drop-down slides left along the bar, a submenu flips to the other side of its parent. On a
  // desktop 1280 wide, with an anchor from 1100 to 1180 and a width of 200, the drop-down lands at
  // 1080 and the submenu at 900.
  if (x + width > desktop.right) x = below ? desktop.right - width : anchor.left - width;
  // Here the roles swap: a drop-down flips above its anchor, a submenu slides up.
  if (y + height > desktop.bottom) y = below ? anchor.top - height : desktop.bottom - height;
  // Done last, so a popup larger than the desktop keeps its top left corner visible and runs over
  // the far edges.
  x = std::max(x, desktop.left);
  y = std::max(y, desktop.top);
  registerPopupClass();
  level->onScreen = {x, y, x + width, y + height};
  level->window =
      CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, "", WS_POPUP,
                     x, y, width, height, request_.owner, nullptr, nullptr, nullptr);
  // On failure the new Level is dropped and levels_ stays as it was; run() ends the loop if that
  // leaves a popup request with nothing open.
  if (!level->window) return;
  // Stored before the window is shown, so its first paint finds the level. The later move into
  // levels_ moves only the unique_ptr, not the Level it points to.
  SetWindowLongPtr(level->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
  if (selectFirst) {
    for (size_t i = 0; i < level->items.size(); ++i) {
      // Separators are passed over but greyed items are not: they can be selected, and choose()
      // refuses them.
      if (!(level->items[i].item.flags & MF_SEPARATOR)) {
        level->selected = static_cast<int>(i);
        break;
      }
    }
  }
  ShowWindow(level->window, SW_SHOWNOACTIVATE);
  paintLevel(*level);
  levels_.push_back(std::move(level));
}

// Closes from the deepest popup outwards until `depth` levels remain: 0 closes all, 1 keeps the
// outermost. A depth at or above the current count does nothing.
void Tracker::closeLevelsFrom(size_t depth) {
  while (levels_.size() > depth) {
    HWND window = levels_.back()->window;
    if (IsWindow(window)) {
      // Cleared first, so messages sent during DestroyWindow no longer reach the Level that is
      // about to be freed.
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    levels_.pop_back();
  }
}

void Tracker::openBarItem(int index, bool open, bool selectFirst) {
  std::vector<ShownItem> items = barItems();
  if (items.empty()) {
    // The owner lost its menu while it was being tracked, so there is nothing left to run.
    done_ = true;
    return;
  }
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  // The previous drop-down must go first: openLevel appends to levels_ and would otherwise stack
  // the new one on top of it.
  closeLevelsFrom(0);
  barIndex_ = index;
  const Item& item = items[static_cast<size_t>(index)].item;
  // A greyed popup item can become the current one but does not open.
  bool popup = (item.flags & MF_POPUP) && selectable(item);
  setBarHot(request_.owner, index, open && popup);
  if (open && popup)
    openLevel(item.submenu, index, barItemOnScreen(request_.owner, index), true, selectFirst);
}

void Tracker::openSubmenu(size_t depth, bool selectFirst) {
  Level& level = *levels_[depth];
  // With no selection there is no row to open from. Callers must pass the depth of an open level.
  if (level.selected < 0) return;
  const Item& item = level.items[static_cast<size_t>(level.selected)].item;
  if (!(item.flags & MF_POPUP) || !selectable(item)) return;
  QRect row = level.layout.rows[static_cast<size_t>(level.selected)];
  // The anchor ends 3 pixels inside the parent, so the submenu overlaps it slightly: a parent from
  // 100 to 300 puts the submenu at 297. Top and bottom are equal because only the upper edge is
  // used when opening sideways.
  RECT anchor{level.onScreen.left, level.onScreen.top + row.top(), level.onScreen.right - 3,
              level.onScreen.top + row.top()};
  // Only deeper levels close, so `level` and `item`, which belong to this depth, stay valid for
  // the call that follows.
  closeLevelsFrom(depth + 1);
  openLevel(item.submenu, level.selected, anchor, false, selectFirst);
}

void Tracker::select(size_t depth, int index) {
  Level& level = *levels_[depth];
  // Leaving early keeps an open submenu up while the mouse moves within the row it belongs to.
  if (level.selected == index) return;
  // Deeper popups belong to the old selection and go with it.
  closeLevelsFrom(depth + 1);
  level.selected = index;
  paintLevel(level);
}

// Steps to the next item that is not a separator, wrapping at both ends. The caller must make sure
// a level is open.
void Tracker::move(int delta) {
  Level& level = *levels_.back();
  int count = static_cast<int>(level.items.size());
  int at = level.selected;
  // At most one full round, so a popup made of separators alone ends the search without a
  // selection.
  for (int step = 0; step < count; ++step) {
    // Adding count keeps the dividend from going negative: with 5 items, up from 0 gives (0 - 1 +
    // 5) % 5 = 4 and down from 4 gives 0. Without a selection, down starts at the first item and
    // up at the last.
    at = at < 0 ? (delta > 0 ? 0 : count - 1) : (at + delta + count) % count;
    if (!(level.items[static_cast<size_t>(at)].item.flags & MF_SEPARATOR)) {
      select(levels_.size() - 1, at);
      return;
    }
  }
}

void Tracker::moveBar(int delta) {
  int count = static_cast<int>(barItems().size());
  if (count == 0) return;
  // The open state carries over: the neighbour drops down only if a popup was open before the
  // move.
  openBarItem((barIndex_ + delta + count) % count, !levels_.empty(), true);
}

void Tracker::choose(const Item& item) {
  // Clicking a greyed item, or one that leads to a submenu, leaves the menu up.
  if (!selectable(item) || (item.flags & MF_POPUP)) return;
  chosen_ = item.id;
  done_ = true;
}

void Tracker::keyDown(WPARAM vk) {
  // True while the bar has the keyboard and no drop-down is open; several keys mean something else
  // then.
  bool inBar = request_.bar && levels_.empty();
  switch (vk) {
    case VK_ESCAPE:
      // Esc goes back one step. In a menu bar, closing the last drop-down returns to the bar, and
      // a second Esc ends the menu; a lone popup ends at once.
      if (levels_.size() > 1 || (request_.bar && levels_.size() == 1)) {
        closeLevelsFrom(levels_.size() - 1);
        if (levels_.empty()) setBarHot(request_.owner, barIndex_, false);
      } else {
        done_ = true;
      }
      return;
    case VK_MENU:
    case VK_F10:
      done_ = true;
      return;
    case VK_UP:
    case VK_DOWN:
      if (inBar)
        openBarItem(barIndex_, true, true);
      else if (!levels_.empty())
        move(vk == VK_DOWN ? 1 : -1);
      return;
    case VK_LEFT:
      // Left closes a submenu first, and only from the outermost drop-down does it move along the
      // bar. In a lone popup it does nothing.
      if (levels_.size() > 1)
        closeLevelsFrom(levels_.size() - 1);
      else if (request_.bar)
        moveBar(-1);
      return;
    case VK_RIGHT: {
      if (!levels_.empty()) {
        Level& level = *levels_.back();
        if (level.selected >= 0 &&
            (level.items[static_cast<size_t>(level.selected)].item.flags & MF_POPUP)) {
          // Returns even if the submenu is greyed and stays closed, so Right on such an item does
          // not jump to the next bar item.
          openSubmenu(levels_.size() - 1, true);
          return;
        }
      }
      if (request_.bar) moveBar(1);
      return;
    }
    case VK_RETURN: {
      if (inBar) {
        std::vector<ShownItem> items = barItems();
        if (barIndex_ >= 0 && static_cast<size_t>(barIndex_) < items.size()) {
          const Item& item = items[static_cast<size_t>(barIndex_)].item;
          if (item.flags & MF_POPUP)
            openBarItem(barIndex_, true, true);
          else
            choose(item);
        }
        return;
      }
      if (levels_.empty()) return;
      Level& level = *levels_.back();
      if (level.selected < 0) return;
      const Item& item = level.items[static_cast<size_t>(level.selected)].item;
      if (item.flags & MF_POPUP)
        openSubmenu(levels_.size() - 1, true);
      else
        choose(item);
      return;
    }
    default:
      return;
  }
}

void Tracker::character(char c) {
  // Drops control characters and the space, which are not access keys here.
  if (static_cast<unsigned char>(c) <= ' ') return;
  // Only ASCII letters are folded, 'f' (102) to 'F' (70), before the comparison with accessKey.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  bool inBar = request_.bar && levels_.empty();
  // Outside the bar there is a level to read: run() ends the loop when the first popup fails to
  // open, and a popup request never closes its last level before the loop is over.
  std::vector<ShownItem> items = inBar ? barItems() : levels_.back()->items;
  for (size_t i = 0; i < items.size(); ++i) {
    // The first match wins, so of two items with the same access key the later one cannot be
    // reached by typing it.
    if (items[i].accessKey != c) continue;
    const Item& item = items[i].item;
    if (inBar) {
      if (item.flags & MF_POPUP)
        openBarItem(static_cast<int>(i), true, true);
      else
        choose(item);
      return;
    }
    select(levels_.size() - 1, static_cast<int>(i));
    if (item.flags & MF_POPUP)
      openSubmenu(levels_.size() - 1, true);
    else
      choose(item);
    return;
  }
}

void Tracker::mouse(const MSG& msg) {
  // The cast to SHORT keeps the sign: on a monitor left of the origin, 0xFFFB has to read as -5,
  // not 65531.
  POINT pt{static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
  bool nonClient = msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK;
  if (msg.message == WM_MOUSEWHEEL) return;
  // Client messages carry positions relative to their window, non-client ones are already in
  // screen coordinates. Everything below compares screen points.
  if (!nonClient) ClientToScreen(msg.hwnd, &pt);
  // Both message ranges run in the same order, so an offset maps one to the other:
  // WM_NCLBUTTONDOWN, one after WM_NCMOUSEMOVE, becomes WM_LBUTTONDOWN.
  UINT kind = nonClient ? msg.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE : msg.message;
  bool move = kind == WM_MOUSEMOVE;
  bool down = kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN || kind == WM_MBUTTONDOWN ||
              kind == WM_LBUTTONDBLCLK || kind == WM_RBUTTONDBLCLK || kind == WM_MBUTTONDBLCLK;
  bool up = kind == WM_LBUTTONUP || (kind == WM_RBUTTONUP && (request_.flags & TPM_RIGHTBUTTON));
  // A level under the point, deepest first.
  for (size_t depth = levels_.size(); depth-- > 0;) {
    Level& level = *levels_[depth];
    const RECT& r = level.onScreen;
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    int index = -1;
    for (size_t i = 0; i < level.layout.rows.size(); ++i) {
      if (level.layout.rows[i].contains(pt.x - r.left, pt.y - r.top)) index = static_cast<int>(i);
    }
    // A separator or the border still counts as inside the menu: the message is used up, and a
    // click there does not dismiss it.
    if (index < 0 || (level.items[static_cast<size_t>(index)].item.flags & MF_SEPARATOR)) return;
    const Item& item = level.items[static_cast<size_t>(index)].item;
    if (move || down) {
      // Has to be read before select() changes it. The submenu then opens once, on entering the
      // row, not on each movement within it.
      bool changed = level.selected != index;
      select(depth, index);
      if (changed && (item.flags & MF_POPUP)) openSubmenu(depth, false);
    } else if (up) {
      choose(item);
    }
    return;
  }
  if (request_.bar) {
    int index = barItemAt(request_.owner, pt);
    std::vector<ShownItem> items = barItems();
    if (index >= 0 && static_cast<size_t>(index) < items.size()) {
      const Item& item = items[static_cast<size_t>(index)].item;
      if (move) {
        // Hovering switches between drop-downs only once one is open; otherwise a click is needed.
        if (index != barIndex_ && !levels_.empty()) openBarItem(index, true, false);
      } else if (down) {
        // Pressing the item whose drop-down is already open closes the menu.
        if (index == barIndex_ && !levels_.empty())
          done_ = true;
        else if (item.flags & MF_POPUP)
          openBarItem(index, true, false);
        else
          choose(item);
      }
      return;
    }
  }
  if (down) done_ = true;  // a click outside the menu dismisses it
}

UINT_PTR Tracker::run() {
  HWND owner = request_.owner;
  // Taken before the owner gets any message, so an activation caused by its handlers counts as a
  // change too.
  HWND activeAtStart = GetActiveWindow();
  if (notify()) SendMessage(owner, WM_ENTERMENULOOP, request_.bar ? FALSE : TRUE, 0);
  HMENU first = request_.bar ? windowMenu(owner) : request_.popup;
  // The handler of the message before may have destroyed the owner, so it is checked again.
  if (notify() && IsWindow(owner))
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(first), 0);
  if (request_.bar) {
    openBarItem(request_.barIndex, request_.barOpen, request_.selectFirst);
  } else {
    // An empty rectangle at the requested point: a popup that does not fit below flips to end
    // exactly there.
    RECT at{request_.at.x, request_.at.y, request_.at.x, request_.at.y};
    openLevel(request_.popup, 0, at, true, request_.selectFirst);
    if (levels_.empty()) done_ = true;
  }
  while (!done_ && IsWindow(owner)) {
    MSG msg;
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT was meant for the program's own loop, so it is posted again for that loop to find.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (isKey(msg.message)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        // Queues a character message that a later turn of the loop hands to character().
        if (mayTypeAccessKey(msg.wParam)) TranslateMessage(&msg);
        keyDown(msg.wParam);
      } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        character(static_cast<char>(msg.wParam));
      }
      continue;
    }
    if (isMouse(msg.message)) {
      mouse(msg);
      continue;
    }
    DispatchMessage(&msg);
    // Another window of ours was activated: the menu goes.
    HWND activeNow = GetActiveWindow();
    // A null active window is ignored; only another window of this thread becoming active ends the
    // menu.
    if (activeNow != activeAtStart && activeNow != nullptr) {
      bool ours = false;
      for (const auto& level : levels_) ours = ours || level->window == activeNow;
      if (!ours) done_ = true;
    }
  }
  // Every way out of the loop passes here, so the popups are gone and the bar is reset before the
  // owner hears that the menu has ended.
  closeLevelsFrom(0);
  if (request_.bar && IsWindow(owner)) setBarHot(owner, -1, false);
  if (notify() && IsWindow(owner))
    SendMessage(owner, WM_EXITMENULOOP, request_.bar ? FALSE : TRUE, 0);
  return chosen_;
}

}  // namespace

UINT_PTR track(const TrackRequest& request, bool* ran) {
  *ran = false;
  // A second call from a handler inside the loop is refused, leaving the running menu alone.
  if (active != nullptr || !IsWindow(request.owner)) return 0;
  *ran = true;
  Tracker tracker(request);
  active = &tracker;
  // Declared after the tracker and so destroyed before it: `active` is cleared before the tracker
  // goes away, also when an exception leaves the loop.
  struct Reset {
    ~Reset() { active = nullptr; }
  } reset;
  return tracker.run();
}

void endTracking(HWND owner) {
  if (active && (owner == nullptr || active->owner() == owner)) active->cancel();
}

bool shownItemOnScreen(HMENU menu, UINT position, RECT* rect) {
  return active != nullptr && active->itemOnScreen(menu, position, rect);
}

}  // namespace qor::platform::menus

using namespace qor::platform::menus;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  TrackRequest request;
  request.owner = owner;
  request.flags = flags;
  request.popup = menu;
  request.at = {x, y};
  bool ran = false;
  UINT_PTR chosen = track(request, &ran);
  if (!ran) return FALSE;
  // Here 0 means that nothing was chosen; the owner gets no WM_COMMAND in this mode.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted, not sent, so the owner handles the command after this call has returned. The result is
  // TRUE even if the menu was dismissed.
  if (chosen != 0 && IsWindow(owner)) PostMessage(owner, WM_COMMAND, chosen, 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
  endTracking(nullptr);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect) {
  if (rect == nullptr || !IsMenu(menu)) return FALSE;
  if (hwnd != nullptr && IsWindow(hwnd) && windowMenu(hwnd) == menu) {
    const RECT item = barItemOnScreen(hwnd, static_cast<int>(position));
    // An empty rectangle is taken to mean that the bar shows no such item.
    if (item.right <= item.left) return FALSE;
    *rect = item;
    return TRUE;
  }
  return shownItemOnScreen(menu, position, rect) ? TRUE : FALSE;
}
