// The window framework: every window and subclassed control of the program
// is an object of a class derived from VQLWindow, VQLDialog or VQLControl.
// The object is bound to its window (the window's GWL_USERDATA holds it) and
// the window messages reach numbered virtual operations; derived classes
// override the operations they handle and end with the default.
//
// A heap object deletes itself in its onNcDestroy override; one that is a
// member of another object does nothing there.  Nothing may be done with an
// object after its window's WM_NCDESTROY.
#pragma once

#include "win.h"

struct WindowRect;

struct WindowHandles {
  HICON icon = nullptr;           // class icon; the WM_QUERYDRAGICON answer
  HICON smallIcon = nullptr;      // small class icon (icon when 0)
  HMENU menu = nullptr;           // menu of a window without parent
  HWND window = nullptr;          // set by creation and by every message
  HACCEL accelerators = nullptr;  // applied by translateWindowAccelerator
};

class VQLWindow {
 public:
  VQLWindow() = default;
  virtual ~VQLWindow() = default;
  VQLWindow(const VQLWindow&) = delete;
  VQLWindow& operator=(const VQLWindow&) = delete;

  // Slot order of the virtual operations.
  virtual LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int onCreate(WPARAM wParam, LPCREATESTRUCT create);  // non-zero fails the creation
  virtual void onNcDestroy();                                  // calls onDestroyed
  virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);  // defaultProc
  virtual int onDropFile(LPCSTR path);    // non-zero: go on with the next file
  virtual int onEraseBackground(HDC dc);  // non-zero: erased
  virtual void onDestroyed();
  virtual int onCreated();  // the WM_CREATE result (-1 fails the creation)
  virtual void onPaint(HDC dc);
  virtual int onWindowPosChanged();  // 0: handled (no WM_SIZE / WM_MOVE); else passed on
  virtual void onGetMinMaxInfo(LPMINMAXINFO info);
  // The command id is the whole wParam; compare its low 16 bits.
  virtual LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control);

  // Creates the window.  registeredFlag (one int per class, owned by the
  // derived class) registers className on first use; className none means
  // "VQLDefaultWndClass".  The object, or none on failure: a heap object
  // may then already have deleted itself, so the caller must not touch it.
  VQLWindow* create(int* registeredFlag, LPCSTR className, LPCSTR cursorName, HBRUSH background,
                    LPCSTR title, DWORD style, DWORD exStyle, HWND parent, int id);
  HWND getItem(int id, HWND window = nullptr) const;
  // Handles at most one queued message: 0 when the queue was empty, else
  // the result of the step that handled it.  A WM_QUIT taken here is posted
  // again, so the program's loop still ends.
  static LRESULT pumpMessage();

  HWND window() const { return handles.window; }

  // A remembered rectangle of the settings (WindowRect).  The creation's
  // place, or place and size, from it: false, leaving them, when it holds
  // no place.
  bool placeFrom(const WindowRect& kept);
  bool placeAndSizeFrom(const WindowRect& kept);
  // The window's rectangle on the screen into `kept`, marked changed
  // (nothing when the window has no rectangle).
  void rememberRect(WindowRect& kept) const;
  // The window stands neither minimised nor maximised: its rectangle is
  // one to remember.
  bool placedNormally() const;

  WindowHandles handles;
  LONG x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  RECT paintRect = {0, 0, 0, 0};
};

// A dialog object: defaultProc answers 0 (the dialog manager does its
// default); the standard buttons end the dialog.
class VQLDialog : public VQLWindow {
 public:
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // IDOK and IDYES end with 1, IDCANCEL and IDNO with 0; other ids do
  // nothing.  The result is 0.
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  virtual int endDialog(int result);  // a modeless dialog destroys its window

  // Operations on the dialog's items, each answering as the classic call
  // of the same purpose (0 when there is no such item).
  LRESULT sendItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const;
  BOOL setItemInt(int id, UINT value, BOOL isSigned) const;
  // Blanks, then (when signed) a minus sign, then digits to the end of the
  // text; *translated (when given) says whether the text was such a number
  // within range.
  UINT getItemInt(int id, BOOL* translated, BOOL isSigned) const;
  BOOL setItemText(int id, LPCSTR text) const;
  UINT getItemText(int id, LPSTR buffer, int size) const;
  BOOL checkButton(int id, UINT state) const;
  BOOL checkRadioButton(int firstId, int lastId, int checkedId) const;
  UINT isButtonChecked(int id) const;
};

// A dialog run modally from a template.  Always a heap object: doModal
// deletes it, whatever the result, so the opener never touches it again.
class VQLModalDialog : public VQLDialog {
 public:
  int endDialog(int result) override;  // ends the dialog's modal loop
  // Runs template templateId of module (none: the program's module) over
  // parent: the value given to endDialog, or -1 when the dialog cannot be
  // created.  The window that had the keyboard focus gets it back.
  int doModal(int templateId, HWND parent, HINSTANCE module);
};

// An existing control class taken over by subclassing.
class VQLControl : public VQLWindow {
 public:
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  // Creates a control of the class over the parent's client area and
  // subclasses it; the object, or none.
  virtual VQLControl* create(LPCSTR className, DWORD style, HWND parent, HACCEL accelerators,
                             int id, DWORD exStyle);

  WNDPROC previousProc = nullptr;
};

// Whether a remembered rectangle holds a place (kUnsetRect: none).
bool rememberedPlace(const WindowRect& kept);

// An object watched through a creation that may destroy its window: a heap
// object deletes itself in its onNcDestroy, so an opener whose creation
// failed asks gone() before it deletes the object or touches it.  Watches
// of this thread nest (a window made while another is being made).
class CreationWatch {
 public:
  explicit CreationWatch(const VQLWindow* object);
  ~CreationWatch();
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  // The object's window has had its WM_NCDESTROY since the watch began.
  bool gone() const { return gone_; }
  // Told by the framework's procedure of each WM_NCDESTROY.
  static void windowGone(const VQLWindow* object);

 private:
  const VQLWindow* object_;
  bool gone_ = false;
  CreationWatch* outer_;
};

// The framework's dialog procedure: the object comes with WM_INITDIALOG
// and is kept in DWL_USER; FALSE for a dialog without one.
INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The object whose window is being created; 0 when none.
extern VQLWindow* pendingWindow;
// The framework's window procedure.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The framework object of a window, or none (only windows on the
// framework's procedure are asked).
VQLWindow* windowObject(HWND window);
// Applies the accelerators of the message's own window object: non-zero
// when translated (the message must then not be dispatched).
int translateWindowAccelerator(LPMSG message);
// Registers "VQLDefaultWndClass"; 1 on success.
int registerDefaultClass();

inline constexpr const char* kDefaultWindowClass = "VQLDefaultWndClass";
