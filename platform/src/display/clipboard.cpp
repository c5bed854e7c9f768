// The clipboard: blocks of global memory by format, held by the layer, and
// CF_TEXT mirrored to the desktop's clipboard (UTF-8 text with LF line
// ends; CP932 with CR LF on our side).
//
// The desktop's clipboard is reached on the toolkit's thread only; on
// another thread the clipboard holds what was set in this process.  A text
// block made from the desktop's text is kept with the text it stands for,
// and made again when the desktop's text changes.
#include "win/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "display_state.h"
#include "win.h"

namespace {

struct ClipboardState {
  std::mutex mutex;
  bool open = false;
  HWND openWindow = nullptr;
  DWORD openThread = 0;
  std::map<UINT, HGLOBAL> blocks;  // the clipboard's own blocks
  // The desktop's text that blocks[CF_TEXT] stands for (UTF-8), when the
  // desktop has been told or asked.
  std::string mirrored;
  bool mirrorValid = false;
};

ClipboardState& clipboard() {
  static auto* instance = new ClipboardState;  // outlives static destructors
  return *instance;
}

// The desktop's clipboard when the calling thread may use it.
QClipboard* desktopClipboard() {
  using namespace qor::platform::display;
  if (!ensureToolkit() || !isToolkitThread()) return nullptr;
  return QGuiApplication::clipboard();
}

// The bytes of a block up to its first NUL.
std::string blockText(HGLOBAL block) {
  SIZE_T size = GlobalSize(block);
  auto* data = static_cast<const char*>(GlobalLock(block));
  if (data == nullptr) return {};
  std::string text(data, strnlen(data, size));
  GlobalUnlock(block);
  return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// CP932 with CR LF -> UTF-8 with LF.
std::string toDesktop(const std::string& cp932) {
  return replaceAll(Cp932ToUtf8(cp932), "\r\n", "\n");
}

// UTF-8 with LF (or CR LF) -> CP932 with CR LF, up to a NUL.
std::string fromDesktop(const std::string& utf8) {
  std::string text = utf8.substr(0, utf8.find('\0'));
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
    crlf += text[i];
  }
  return Utf8ToCp932(crlf);
}

HGLOBAL makeTextBlock(const std::string& cp932) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cp932.size() + 1);
  if (block == nullptr) return nullptr;
  auto* data = static_cast<char*>(GlobalLock(block));
  std::memcpy(data, cp932.data(), cp932.size());
  data[cp932.size()] = '\0';
  GlobalUnlock(block);
  return block;
}

void freeBlock(ClipboardState& s, UINT format) {
  auto it = s.blocks.find(format);
  if (it == s.blocks.end()) return;
  GlobalFree(it->second);
  s.blocks.erase(it);
}

// Whether the calling thread (and window) has the clipboard open; a window
// that was destroyed with it open leaves it closed.
bool openedByCaller(ClipboardState& s) {
  if (s.open && s.openWindow != nullptr && !IsWindow(s.openWindow)) s.open = false;
  return s.open && s.openThread == GetCurrentThreadId();
}

// Brings blocks[CF_TEXT] up to date with the desktop's text.  Called
// without the state's lock (the toolkit may run events while it reads).
void refreshText(ClipboardState& s) {
  QClipboard* desktop = desktopClipboard();
  if (desktop == nullptr) return;
  std::string now = desktop->text(QClipboard::Clipboard).toStdString();
  std::lock_guard lock(s.mutex);
  if (s.mirrorValid && now == s.mirrored) return;
  freeBlock(s, CF_TEXT);
  s.mirrored = now;
  s.mirrorValid = true;
  if (now.empty()) return;
  if (HGLOBAL block = makeTextBlock(fromDesktop(now))) s.blocks[CF_TEXT] = block;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ClipboardState& s = clipboard();
  std::lock_guard lock(s.mutex);
  if (openedByCaller(s) && s.openWindow == owner) return TRUE;
  if (s.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openWindow = owner;
  s.openThread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = clipboard();
  std::lock_guard lock(s.mutex);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  s.open = false;
  s.openWindow = nullptr;
  s.openThread = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = clipboard();
  {
    std::lock_guard lock(s.mutex);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    for (auto& [format, block] : s.blocks) GlobalFree(block);
    s.blocks.clear();
    s.mirrored.clear();
    s.mirrorValid = false;
  }
  if (QClipboard* desktop = desktopClipboard()) {
    desktop->clear(QClipboard::Clipboard);
    std::lock_guard lock(s.mutex);
    s.mirrorValid = true;  // the desktop's text is empty now, as the blocks
  }
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& s = clipboard();
  std::string text;
  {
    std::lock_guard lock(s.mutex);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    if (data == nullptr || format == 0 || GlobalFlags(data) == GMEM_INVALID_HANDLE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto it = s.blocks.find(format);
    if (it != s.blocks.end() && it->second != data) GlobalFree(it->second);
    s.blocks[format] = data;
    if (format != CF_TEXT) return data;
    s.mirrorValid = false;
    text = toDesktop(blockText(data));
  }
  if (QClipboard* desktop = desktopClipboard()) {
    desktop->setText(QString::fromStdString(text), QClipboard::Clipboard);
    // What the desktop gives back for this text (it may normalise it).
    std::string back = desktop->text(QClipboard::Clipboard).toStdString();
    std::lock_guard lock(s.mutex);
    auto it = s.blocks.find(CF_TEXT);
    if (it != s.blocks.end() && it->second == data) {
      s.mirrored = back;
      s.mirrorValid = true;
    }
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = clipboard();
  {
    std::lock_guard lock(s.mutex);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
  }
  if (format == CF_TEXT) refreshText(s);
  std::lock_guard lock(s.mutex);
  auto it = s.blocks.find(format);
  return it == s.blocks.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& s = clipboard();
  if (format == CF_TEXT) refreshText(s);
  std::lock_guard lock(s.mutex);
  return s.blocks.count(format) ? TRUE : FALSE;
}

int CountClipboardFormats() {
  ClipboardState& s = clipboard();
  refreshText(s);
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.blocks.size());
}
