// The command-icon button: images, the press counter, the click and the
// tooltip.
#include "terminal/icon_button.h"

#include <new>

#include "icons/icon_files.h"
#include "shell/core_driver.h"
#include "shell/paths.h"
#include "shell/text_functions.h"
#include "shell/tip_window.h"
#include "nt35shim.h"

namespace {

// Shows one of two images for a command, counts the presses that hold the button down and posts
// the command to the parent when a click ends on it. create loads both images before it makes the
// child window, and from then on the window's end is the object's end, through onNcDestroy. The
// mouse messages share pressCount with press and release, and onPaint reads it to choose the
// image. Mouse movement starts a timer whose ticks run hoverCheck, which opens the tip and later
// closes it.
constexpr char kButtonClass[] = "VQL_DefaultBitmapButtonClass";
constexpr int kSmallIconSide = 24;
int classRegistered = 0;

bool fileExists(LPCSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

void joinPath(LPSTR path, int size, LPCSTR folder, LPCSTR name) {
  // No separator is put between the two parts, so the folder has to end with one. The name is
  // written over the folder's closing zero and is left out when the folder already fills the
  // buffer.
  copyBounded(path, folder, size);
  const int used = lstrlen(path);
  if (used < size - 1) copyBounded(path + used, name, size - used);
}

bool usableImage(const EntryIcon& image) {
  return image.cx > 0 && image.cy > 0 && image.cx <= kIconButtonMaxSide &&
         image.cy <= kIconButtonMaxSide;
}

}  // namespace

SmartIconButton::~SmartIconButton() {
  releaseEntryIcon(&onImage);
  releaseEntryIcon(&offImage);
}

// A name with a separator is taken as given. A bare name is tried in the icon folder first and
// then through OpenFile's search; if both miss, path keeps the icon folder's version and the load
// in create is left to fail on it.
void SmartIconButton::imagePath(LPCSTR name, LPSTR path, int size) {
  if (hasPathSeparator(name)) {
    copyBounded(path, name, size);
    return;
  }
  joinPath(path, size, Settings.Directory.Icon, name);
  if (fileExists(path)) return;
  // The default images ship in the install folder, where a bare name is
  // looked for.
  OFSTRUCT found{};
  if (OpenFile(name, &found, OF_EXIST) != HFILE_ERROR && found.szPathName[0] != '\0') {
    copyBounded(path, found.szPathName, size);
  }
}

// On a null return, *gone tells who has the object: true means it is already deleted, false that
// the caller still holds it.
SmartIconButton* SmartIconButton::create(HWND parent, int atX, int atY, const SmartIconEntry& entry,
                                         bool smallImages, bool visible, bool* gone) {
  if (gone != nullptr) *gone = false;
  small = smallImages ? 1 : 0;
  copyBounded(title, entry.title, sizeof title);
  command = static_cast<UINT>(entry.command);
  for (EntryIcon* image : {&onImage, &offImage}) {
    const char* name = image == &onImage ? entry.on : entry.off;
    char path[MAX_PATH];
    imagePath(name, path, sizeof path);
    // An empty name would make path the bare icon folder, which exists, so the name itself is
    // tested. An image loaded before a failure stays in its member until the destructor releases
    // it.
    if (name[0] == '\0' || !loadIconFile(path, image) || !usableImage(*image)) return nullptr;
    if (image->icon == nullptr && image->bits == nullptr) return nullptr;
  }
  x = atX;
  y = atY;
  // Integer arithmetic: a 32-pixel image gives 32 * 3 / 4 = 24. The off image alone sets the size.
  width = small ? offImage.cx * 3 / 4 : offImage.cx;
  height = small ? offImage.cy * 3 / 4 : offImage.cy;
  // Set up before the window is made, because a creation that fails late runs onNcDestroy and
  // deletes this object. The answer then has to come from the stack, not from a member.
  const CreationWatch watch(this);
  const bool made = VQLWindow::create(&classRegistered, kButtonClass, IDC_ARROW, nullptr, title,
                                      WS_CHILD | WS_CLIPSIBLINGS, 0, parent,
                                      static_cast<int>(command)) != nullptr;
  if (!made) {
    // A window that existed has deleted the object on its way out.
    if (gone != nullptr) *gone = watch.gone();
    return nullptr;
  }
  ShowWindow(window(), visible ? SW_SHOW : SW_HIDE);
  UpdateWindow(window());
  return this;
}

void SmartIconButton::onNcDestroy() { delete this; }

void SmartIconButton::repaint() {
  InvalidateRect(window(), nullptr, TRUE);
  UpdateWindow(window());
}

void SmartIconButton::invalidate() { InvalidateRect(window(), nullptr, TRUE); }

void SmartIconButton::press() {
  ++pressCount;
  repaint();
}

// Returns 1 just for the release that brings the count from 1 to 0. A release without a press
// returns 0 and changes nothing, so the count cannot go below zero.
int SmartIconButton::release() {
  if (pressCount == 0) return 0;
  --pressCount;
  repaint();
  return pressCount == 0 ? 1 : 0;
}

void SmartIconButton::show(bool visible) {
  ShowWindow(window(), visible ? SW_SHOW : SW_HIDE);
  UpdateWindow(window());
}

bool SmartIconButton::isTopLevelActive() const {
  HWND top = window();
  // The active window is a top-level one, so the comparison needs the outermost window and not the
  // button.
  for (HWND up = GetParent(top); up != nullptr; up = GetParent(up)) top = up;
  return top != nullptr && top == GetActiveWindow();
}

void SmartIconButton::closeTip() {
  if (tip == nullptr) return;
  TipWindow* open = tip;
  // Cleared before the message goes out, so that a nested call during the closing finds nothing to
  // close.
  tip = nullptr;
  SendMessage(open->window(), WM_CLOSE, 0, 0);
}

void SmartIconButton::hoverCheck() {
  RECT r{};
  POINT cursor{};
  GetWindowRect(window(), &r);
  GetCursorPos(&cursor);
  // The right and bottom edges count as inside: with a button from 100 to 132, a cursor at 132
  // still matches.
  const bool inside =
      r.left <= cursor.x && cursor.x <= r.right && r.top <= cursor.y && cursor.y <= r.bottom;
  if (inside && isTopLevelActive()) {
    if (tip != nullptr) return;
    // The long wait is replaced by an interval of 1, so that the following ticks notice soon when
    // the cursor leaves.
    core.ResetTimerWnd(window());
    core.SetTimerWnd(window(), 1);
    auto* opened = new (std::nothrow) TipWindow;
    if (opened != nullptr && opened->create(title)) tip = opened;
    return;
  }
  closeTip();
  core.ResetTimerWnd(window());
  // Lets the next WM_MOUSEMOVE start the wait again.
  hoverTimer = 0;
}

LRESULT SmartIconButton::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (hoverTimer == 0) {
        hoverTimer = 1;
        core.SetTimerWnd(window(), kTipWaitTicks);
      }
      break;
    case WM_TIMER:
      hoverCheck();
      return 0;
    case WM_LBUTTONDOWN:
      // Capture brings the release here even when the mouse has left the button. A button already
      // held through press does not take it.
      if (pressCount == 0) SetCapture(window());
      ++pressCount;
      repaint();
      break;
    case WM_LBUTTONUP:
      if (pressCount > 0) {
        --pressCount;
        repaint();
        if (pressCount == 0) {
          ReleaseCapture();
          // Left of or above the button the coordinates read as large
          // unsigned values: outside.
          const unsigned upX = LOWORD(lParam);
          const unsigned upY = HIWORD(lParam);
          // An x of -1 arrives as 65535 and fails the test, while an x equal to width still
          // passes.
          if (upX <= static_cast<unsigned>(width) && upY <= static_cast<unsigned>(height)) {
            PostMessage(GetParent(window()), WM_COMMAND, command, 0);
          }
        }
      }
      break;
    case WM_NCLBUTTONUP:
      if (pressCount > 0) {
        --pressCount;
        repaint();
      }
      break;
    case WM_DESTROY:
      if (hoverTimer) {
        core.ResetTimerWnd(window());
        hoverTimer = 0;
      }
      closeTip();
      break;
    default:
      break;
  }
  return defaultProc(message, wParam, lParam);
}

void SmartIconButton::onPaint(HDC dc) {
  RECT client{};
  GetClientRect(window(), &client);
  HBRUSH back = CreateSolidBrush(Settings.Color.StatusBack);
  FillRect(dc, &client, back);
  DeleteObject(back);
  const EntryIcon& image = pressCount > 0 ? onImage : offImage;
  if (image.bits != nullptr && image.info != nullptr) {
    const auto* info = static_cast<const BITMAPINFO*>(image.info);
    // Both passes use the same bits, and (back AND image) OR image is the image itself, so its
    // pixels replace the background.
    for (DWORD rop : {SRCAND, SRCPAINT}) {
      StretchDIBits(dc, 0, 0, width, height, 0, 0, image.cx, image.cy, image.bits, info,
                    DIB_RGB_COLORS, rop);
    }
  } else if (image.icon != nullptr) {
    if (small) {
      XDrawIconEx(dc, 0, 0, image.icon, kSmallIconSide, kSmallIconSide, 0, nullptr, DI_NORMAL);
    } else {
      DrawIcon(dc, 0, 0, image.icon);
    }
  }
}
