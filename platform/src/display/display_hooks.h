// What the display puts into the layer's hooks (internal).
#pragma once

#include "win.h"

namespace qor::platform::display {

// Window hooks (display_hooks.cpp).
void windowCreated(HWND hwnd);
void windowDestroyed(HWND hwnd);
bool defaultProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
void clientRect(HWND hwnd, RECT* rect);
// Message-box hook (msgbox_display.cpp): the box on the screen, when the
// display takes message boxes on this thread.
bool messageBoxOnScreen(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* answer);
// Queue hooks.
bool paintMessageSource(MSG* msg, HWND filter, UINT first, UINT last,
                        bool remove);      // display_paint.cpp
BOOL translateKeyMessage(const MSG* msg);  // input_keys.cpp
// A key message was read: GetKeyState now tells the keys as they were
// when it was made (input_keys.cpp).
void keyMessageRead(const MSG* msg);

// Focus, activation and capture forget a destroyed window (display_focus.cpp).
void focusWindowDestroyed(HWND hwnd);
// The caret forgets its destroyed owner (display_caret.cpp).
void caretWindowDestroyed(HWND hwnd);
// Hides the caret while painting (display_caret.cpp); nesting counted.
void caretHideForPaint(HWND hwnd);
void caretShowAfterPaint(HWND hwnd);
// The calling thread's caret: its owner and position in the owner's client
// area; false when the thread has none (display_caret.cpp).
bool caretPlacement(HWND* owner, POINT* at);

// Mouse buttons in the key state (input_keys.cpp).
void setMouseButtonState(BYTE vk, bool down);

}  // namespace qor::platform::display
