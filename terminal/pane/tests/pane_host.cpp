/*
 * Runs a screen pane inside a plain top-level window and reads back its text and pixels. Bytes
 * given to a host go through its receive path, which reaches the pane by the sink methods or by
 * commands to the window, where procedure() passes them to command(). The view font has to be
 * measured before a host is built, because the constructor hands those metrics to the pane. Queued
 * messages are pumped before pixels are read, so that pending painting is in the image.
 */
#include "pane_host.h"

#include "shell/settings.h"
#include "terminal/commands.h"
#include "win/testing.h"

namespace panetest {

namespace {

constexpr char kClassName[] = "QorPaneTestHost";

TEXTMETRIC measured{};

// The host whose window is being created (its first messages come before
// its user data is set).
PaneHost* creating = nullptr;
// The host feeding its decoder on this thread: its window procedure finds
// it here without looking up the window's data per command.
thread_local PaneHost* feeding = nullptr;

}  // namespace

void setUpPaneSettings() {
  setDefaultSettings();
  Settings.Color.ViewBack = RGB(255, 255, 255);
  Settings.Color.ViewText = RGB(0, 0, 0);
  copyColoursToTable();
  measureViewFont();
}

void measureViewFont() {
  // Cleared first, so a font that can't be created leaves zeros and not the previous font's
  // metrics.
  measured = TEXTMETRIC{};
  HDC dc = GetDC(nullptr);
  if (HFONT font = CreateFontIndirect(&Settings.Fonts.ViewFont)) {
    HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetrics(dc, &measured);
    // A font still selected into a device context must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, previous);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
}

const TEXTMETRIC* viewMetrics() { return &measured; }

PaneHost::PaneHost(const PaneHostOptions& options) : options_(options), path_(*this) {
  // The static initialiser registers the class once per process; later hosts reuse its result. A
  // failure here or in window creation leaves pane_ null, which ok() reports.
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = &PaneHost::procedure;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return;
  creating = this;
  window_ =
      CreateWindowEx(0, kClassName, "pane host", WS_OVERLAPPED, 0, 0, options.clientWidth,
                     options.clientHeight, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
  creating = nullptr;
  if (window_ == nullptr) return;
  // Has to precede the pane's creation: creating is null again, so commands the pane sends
  // meanwhile find this host through the user data.
  SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(window_, SW_SHOWNA);
  ScreenPaneWindow::setFrameInterval(options.frameInterval);
  pane_ = ScreenPaneWindow::createScreenPane(window_, viewMetrics());
  path_.allocConverter();
  path_.setCode(options.code, 0, kNewlineKeep, kNewlineKeep, kNewlineKeep, kNewlineKeep);
  path_.setTerminalType(options.terminalType);
  path_.setDecoderWindow(window_);
  pumpPending();
}

PaneHost::~PaneHost() {
  if (window_ != nullptr) DestroyWindow(window_);  // the pane goes with it
}

void PaneHost::feedOnly(std::string_view bytes) {
  // Saved and put back, so a feed nested inside another leaves the outer host in place.
  PaneHost* const outer = feeding;
  feeding = this;
  path_.feed(bytes);
  feeding = outer;
}

void PaneHost::feed(std::string_view bytes) {
  feedOnly(bytes);
  pane_->flushScreen();
}

void PaneHost::resizeClient(int width, int height) {
  options_.clientWidth = width;
  options_.clientHeight = height;
  SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT PaneHost::command(UINT id, LPARAM lParam) {
  switch (id) {
    // With a client area of 656 by 400 and a topReserve of 20, the answer is {0, 20, 656, 400}.
    case CMD_GET_TERMINAL_RECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      RECT client;
      GetClientRect(window_, &client);
      *rect = RECT{0, options_.topReserve, client.right, client.bottom};
      break;
    }
    case CMD_SET_FOCUS_CHILD:
      focusChildren.push_back(reinterpret_cast<HWND>(lParam));
      break;
    case CMD_SEND_STRING:
      sent += reinterpret_cast<const char*>(lParam);
      break;
    case CMD_SEND_CR:
      sent += "<CR>";
      break;
    case CMD_QUERY_CLICK_TAKEN:
      return clickTaken;
    case CMD_CLEAR_CLICK_TAKEN:
      clickTaken = 0;
      break;
    default:
      // Still null while the pane is being created; the cases above are answered even then.
      if (pane_ == nullptr) break;
      if (id >= ESC_FIRST && id <= ESC_LAST) {
        path_.escapeCommand(id, lParam);
      } else {
        pane_->escCommand(id, lParam);
      }
      break;
  }
  return 0;
}

LRESULT CALLBACK PaneHost::procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The window check keeps a message for another host's window from reaching the one that is
  // feeding.
  PaneHost* host = feeding;
  if (host == nullptr || host->window_ != hwnd) {
    host = reinterpret_cast<PaneHost*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  }
  if (host == nullptr) host = creating;
  if (host != nullptr) {
    if (msg == WM_COMMAND) {
      return host->command(LOWORD(wParam), lParam);
    }
    // The range holds the left and right button messages, without moves or the middle button. They
    // still go on to DefWindowProc.
    if (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONDBLCLK) host->mouse.emplace_back(msg, lParam);
    if (msg == WM_CHAR) {
      host->typed += static_cast<char>(wParam);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

namespace {

POINT paneOrigin(const PaneHost& host) {
  POINT origin{0, 0};
  MapWindowPoints(host.pane()->hwnd(), host.window(), &origin, 1);
  return origin;
}

}  // namespace

std::vector<COLORREF> paneImage(const PaneHost& host) {
  RECT client;
  GetClientRect(host.pane()->hwnd(), &client);
  const POINT origin = paneOrigin(host);
  std::vector<COLORREF> pixels;
  // Pixel (x, y) lands at index y * client.right + x.
  pixels.reserve(static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom));
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      pixels.push_back(WindowImagePixel(host.window(), origin.x + x, origin.y + y));
    }
  }
  return pixels;
}

COLORREF panePixel(const PaneHost& host, int x, int y) {
  const POINT origin = paneOrigin(host);
  return WindowImagePixel(host.window(), origin.x + x, origin.y + y);
}

void pumpPending() {
  MSG msg;
  // The cap ends the loop even if a window keeps generating messages, such as repeated paints.
  for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Trimming comes before the conversion and can't split a character, since a blank is never the
// second byte of a CP932 pair. A row with no used cells gives an empty string.
std::string rowText(const ScreenPane& screen, int row) {
  const ScreenLine line = screen.line(row);
  std::string out;
  for (int c = 0; c < line.used(); ++c) out += static_cast<char>(line.text()[c]);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return Cp932ToUtf8(out);
}

}  // namespace panetest
