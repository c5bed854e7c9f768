// Hooks for tests: what the headless message-box presenter recorded, and
// answers to give.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

struct MessageBoxRecord {
  HWND owner;
  std::string text;     // CP932, as passed
  std::string caption;  // CP932, as passed
  UINT type;
  int answer;
};

// Boxes shown since the last call, oldest first; the list is then emptied.
std::vector<MessageBoxRecord> TakeMessageBoxRecords();
// The next boxes are answered with these buttons (IDYES, IDCANCEL, ...) in
// order instead of their default buttons.  An answer a box does not offer
// (IDYES for MB_OK) is used up, and that box answers its default button.
void QueueMessageBoxAnswers(const std::vector<int>& answers);
// The recorder as a presenter: tests that read the records install it
// (SetMessageBoxPresenter) so that boxes are recorded on a real display too.
int RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Beeps played since the last call (their MB_ types); the list is emptied.
std::vector<UINT> TakeBeepRecords();
// Sounds requested since the last call (file name as passed, SND_ flags);
// the list is emptied.
struct SoundRecord {
  std::string name;
  UINT flags;
};
std::vector<SoundRecord> TakeSoundRecords();

// ---- Display -------------------------------------------------------------------------
// Saves the image of a window's top-level window (what it has painted so
// far) as a PNG file; the path is a system path.  False when the window
// is not one or the file cannot be written.
bool SaveWindowImage(HWND hwnd, const std::string& path);
// The colour of one pixel of that image (coordinates in the top-level
// window's rectangle, which is its client area unless it has a menu bar or
// scroll bars), 0xFFFFFFFF outside it.
COLORREF WindowImagePixel(HWND hwnd, int x, int y);

// Input as the toolkit delivers it to a shown top-level window (its
// surface must exist).  `key` and `modifiers` are the toolkit's key code
// and modifier bits; `text` the UTF-8 text the key types (may be empty).
bool SimulateKey(HWND top, int key, unsigned modifiers, const std::string& text, bool down);
// kind: 0 move, 1 press, 2 release; button: 1 left, 2 right, 4 middle;
// x and y in the top-level window's rectangle (as for WindowImagePixel);
// `time` in ms; `modifiers` the toolkit's modifier bits held (Shift, Ctrl).
bool SimulateMouse(HWND top, int kind, int button, int x, int y, unsigned long time,
                   unsigned modifiers = 0);
// The wheel turned over (x, y) of a shown top-level window (as for
// SimulateMouse) by `delta` (120 a notch, positive away from the user).
bool SimulateWheel(HWND top, int x, int y, int delta);
// Text composed by the input method (UTF-8).
bool SimulateComposedText(HWND top, const std::string& text);
// The input method composing into a shown top-level window as the toolkit
// delivers it: the text being composed (UTF-8, empty when the composition
// ends) with its cursor before character `cursor`, and the text committed
// (UTF-8, may be empty).
bool SimulateComposition(HWND top, const std::string& preedit, int cursor,
                         const std::string& commit);
// The system's composition window shown over a top-level window: its
// rectangle in that window's image (as for WindowImagePixel) and the text
// it shows (UTF-8); false while none is shown.  SaveWindowImage draws it
// over the window's image.
bool ShownCompositionWindow(HWND top, RECT* place, std::string* text);
// Where a shown top-level window asks the input method to put its
// composition window (the toolkit's cursor rectangle, in the surface's
// coordinates); false when the window has no shown surface.
bool QueryCompositionRect(HWND top, RECT* rect);
// Whether the top-level window has a toolkit surface, shown.
bool HasShownSurface(HWND top);
// Whether the top-level window's surface stays above the others.
bool SurfaceStaysOnTop(HWND top);
// The window system activating a shown top-level window (its surface
// taking the focus), as the toolkit reports it.
bool SimulateActivation(HWND top);
// The window system taking the activation from the application (false)
// or giving it back (true), as the toolkit reports it; false when the
// toolkit does not run on this thread.
bool SimulateApplicationActivation(bool active);
// Local files (system paths, UTF-8) dropped at (x, y) of a shown top-level
// window's client area, delivered as the toolkit delivers a drop; true
// when a window took them.
bool SimulateFileDrop(HWND top, const std::vector<std::string>& paths, int x, int y);

// ---- Tray icons ----------------------------------------------------------------------
// Stands in for the desktop's tray host: 1 a host that keeps and records
// icons without showing them, 0 no host, -1 the desktop decides (as
// without a call).
void SimulateTrayHost(int host);
// A click on a window's tray icon as the host reports it: the callback
// messages for `mouseMessage` (WM_LBUTTONDOWN, WM_RBUTTONDOWN,
// WM_LBUTTONDBLCLK, ...) are posted; false when there is no such icon.
bool SimulateTrayClick(HWND hwnd, UINT id, UINT mouseMessage);
struct TrayIconRecord {
  HWND hwnd;
  UINT id;
  UINT callbackMessage;
  HICON icon;
  std::string tip;  // CP932
};
// The icons that exist, oldest first.
std::vector<TrayIconRecord> TrayIcons();
