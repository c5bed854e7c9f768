// The screen pane's window: creation over the terminal rectangle, the
// window messages, the commands and the caret.
#include "terminal/pane_window.h"

#include <algorithm>
#include <new>

#include "escape.h"
#include "shell/event_sound.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"

namespace {

constexpr UINT kClassNameId = IDS_PANE_CLASS;
constexpr UINT kTitleId = IDS_PANE_TITLE;
constexpr char kFallbackClassName[] = "QorScreenPane";
// The caret does not blink while the pane owns it.
constexpr UINT kSteadyBlinkTime = 65535;

int registeredClass = 0;

// Presses on the non-client area.
constexpr UINT kNcLButtonDown = 0x00A1;
constexpr UINT kNcLButtonUp = 0x00A2;
constexpr UINT kNcRButtonDown = 0x00A4;
constexpr UINT kNcRButtonUp = 0x00A5;

bool isMouseButtonMessage(UINT message) {
  switch (message) {
    case kNcLButtonDown:
    case kNcLButtonUp:
    case kNcRButtonDown:
    case kNcRButtonUp:
      return true;
    default:
      return message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK;
  }
}

// The caret's height in percent of the line height.
int caretPercentage() { return std::clamp(Settings.View.CursorPercentage, 1, 100); }

}  // namespace

ScreenPaneWindow::ScreenPaneWindow(const TEXTMETRIC* viewMetrics) : viewMetrics_(viewMetrics) {
  rebuildPalette();
}

ScreenPaneWindow::~ScreenPaneWindow() {
  if (palette_ != nullptr) DeleteObject(palette_);
}

ScreenPaneWindow* ScreenPaneWindow::createScreenPane(HWND terminal, const TEXTMETRIC* viewMetrics) {
  if (terminal == nullptr || viewMetrics == nullptr) return nullptr;
  auto* pane = new (std::nothrow) ScreenPaneWindow(viewMetrics);
  if (pane == nullptr) return nullptr;
  char className[128];
  char title[80];
  if (loadText(kClassNameId, className, sizeof className) == 0) {
    lstrcpyn(className, kFallbackClassName, sizeof className);
  }
  loadText(kTitleId, title, sizeof title);
  // A class name of another resource library is registered anew.
  WNDCLASS known;
  if (GetClassInfo(ownInstance(), className, &known) == 0) registeredClass = 0;
  pane->askTerminalRect(terminal);
  // A failed creation has deleted the object (WM_NCDESTROY).
  if (pane->create(&registeredClass, className, IDC_ARROW, nullptr, title,
                   WS_CHILD | WS_CLIPSIBLINGS, 0, terminal, SCREEN_PANE_ID) == nullptr) {
    return nullptr;
  }
  ShowWindow(pane->hwnd(), SW_SHOW);
  UpdateWindow(pane->hwnd());
  return pane;
}

int ScreenPaneWindow::onCreated() {
  measureCells();
  RECT client;
  GetClientRect(window(), &client);
  settingsToModel();
  if (screen_.createScreen(this, modelSettings(), rowsForHeight(client.bottom)) == 0) return -1;
  fillAdvances();
  dirtyRows_.assign(static_cast<size_t>(screen_.rowCount()), RowDirty{});
  SendMessage(GetParent(window()), WM_COMMAND, CMD_SET_FOCUS_CHILD,
              reinterpret_cast<LPARAM>(window()));
  return 0;
}

void ScreenPaneWindow::onNcDestroy() {
  VQLWindow::onNcDestroy();
  delete this;
}

LRESULT ScreenPaneWindow::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Scrolls held back move the image before anything is painted over it.
  if (message == WM_PAINT) applyDeferred();
  return VQLWindow::dispatch(message, wParam, lParam);
}

LRESULT ScreenPaneWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kFrameTimer) {
    onFrameTimer();
    return 0;
  }
  if (message == kCaretMessage) {
    caret_.posted = false;
    applyCaret();
    return 0;
  }
  if (message == WM_DESTROY) {
    KillTimer(window(), kFrameTimer);
    // The system's blink time comes back with the caret.
    screen_.onCommand(CMD_FOCUS_LOST, 0);
    if (palette_ != nullptr) DeleteObject(palette_);
    palette_ = nullptr;
  } else if (isMouseButtonMessage(message)) {
    PostMessage(GetParent(window()), message, wParam, lParam);
  } else if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != window()) {
    rebuildPalette();
    repaintAll();
  }
  return defaultProc(message, wParam, lParam);
}

LRESULT ScreenPaneWindow::onCommand(WPARAM, WPARAM id, UINT, HWND control) {
  return escCommand(LOWORD(id), reinterpret_cast<LPARAM>(control));
}

LRESULT ScreenPaneWindow::escCommand(UINT id, LPARAM lParam) {
  switch (id) {
    case CMD_SCREEN_RELAYOUT:
      // A relayout that could not be made still repaints the old cells.
      if (relayoutScreen() == 0) repaintAll();
      return 0;
    case CMD_SCREEN_COLOURS:
      ColourTable[0] = Settings.Color.ViewBack;
      ColourTable[1] = Settings.Color.ViewText;
      screen_.onCommand(id, lParam);
      flushDrawing();
      return 0;
    case CMD_SCREEN_BACKSPACE_DEFAULT:
      settingsToModel();
      screen_.onCommand(id, lParam);
      return 0;
    default:
      screen_.onCommand(id, lParam);
      // The terminal window's own commands show at once; the host's wait
      // for the flush after its text.
      if (id < ESC_FIRST || id > ESC_LAST) flushDrawing();
      return 0;
  }
}

void ScreenPaneWindow::flushScreen() {
  settingsToModel();
  screen_.flushScreen();
  paintSoon();
  applyCaret();
}

void ScreenPaneWindow::displayOn() {
  paintingOn_ = true;
  screen_.displayOn();
  flushDrawing();
}

void ScreenPaneWindow::displayOff() {
  paintingOn_ = false;
  screen_.displayOff();
}

void ScreenPaneWindow::settingsToModel() { screen_.applySettings(modelSettings()); }

ScreenSettings ScreenPaneWindow::modelSettings() const {
  const ViewSettings& v = Settings.View;
  ScreenSettings s;
  s.backspaceCls = v.BackspaceCls;
  s.width = v.Width;
  s.tab = v.Tab;
  s.scroll = v.Scroll;
  s.scrollMax = v.ScrollMax;
  return s;
}

// ---- The caret ----------------------------------------------------------------------

int ScreenPaneWindow::caretHeight() const { return lineHeight_ * caretPercentage() / 100; }

void ScreenPaneWindow::createCaret() {
  savedBlinkTime_ = GetCaretBlinkTime();
  CreateCaret(window(), nullptr, cellWidth_, caretHeight());
  SetCaretBlinkTime(kSteadyBlinkTime);
  caret_ = CaretState{};
}

void ScreenPaneWindow::destroyCaret() {
  SetCaretBlinkTime(savedBlinkTime_);
  DestroyCaret();
  caret_.wanted = caret_.shown = false;
}

// The model hides and shows the caret at every cursor move; the caret on
// the window follows at the flush, or once the thread is back in its
// message loop, so a burst of received text hides it once and shows it
// once.
void ScreenPaneWindow::showCaret(int column, int row) {
  caret_.column = column;
  caret_.row = row;
  caret_.wanted = true;
  if (!caret_.posted) caret_.posted = PostMessage(window(), kCaretMessage, 0, 0) != 0;
  if (!caret_.posted) applyCaret();
}

void ScreenPaneWindow::hideCaret() {
  caret_.wanted = false;
  if (!caret_.shown) return;
  HideCaret(window());
  caret_.shown = false;
}

void ScreenPaneWindow::applyCaret() {
  if (!caret_.wanted || caret_.shown) return;
  SetCaretPos(edgeSpace() + caret_.column * cellWidth_,
              caret_.row * lineHeight_ + lineHeight_ - caretHeight());
  ShowCaret(window());
  caret_.shown = true;
  placeComposition();
}

// The input method's composition window goes to the top of the cursor's
// cell, in the terminal window's client area (the window with the focus).
void ScreenPaneWindow::placeComposition() {
  RECT pane{};
  GetWindowRect(window(), &pane);
  POINT paneTop{pane.left, pane.top};
  if (HWND parent = GetParent(window())) ScreenToClient(parent, &paneTop);
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_FORCE_POSITION;
  form.ptCurrentPos = {edgeSpace() + caret_.column * cellWidth_,
                       paneTop.y + caret_.row * lineHeight_};
  if (HIMC context = ImmGetContext(window())) {
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(window(), context);
  }
}

void ScreenPaneWindow::bell() { playEventSound(0); }
