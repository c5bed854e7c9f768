// The debugger's window: its frame at the session's remembered rectangle,
// the trace list, the commands of its menu and keys, and Save.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "macro/debugger.h"
#include "macro/opcodes.h"
#include "resource_ids.h"
#include "shell/choosers.h"
#include "shell/resource.h"
#include "shell/settings.h"
#include "shell/text_file.h"

namespace {

int registeredFrame = 0;

HINSTANCE resourceModule() {
  return resourceInstance != nullptr ? resourceInstance : ownInstance();
}

// The trace list, subclassed so that the debugger's keys work while it
// has the focus: their commands go to the debugger.
class TraceListControl final : public VQLControl {
 public:
  void onNcDestroy() override { delete this; }
  LRESULT onCommand(WPARAM wParam, WPARAM, UINT, HWND control) override {
    return SendMessage(GetParent(handles.window), WM_COMMAND, wParam,
                       reinterpret_cast<LPARAM>(control));
  }
};

MacroTracer* makeDebugger(MacroEngineWindow* engine, int session) {
  return MacroDebugWindow::open(engine, session);
}

}  // namespace

// ---- The frame ----------------------------------------------------------------------

int DebugFrame::create(int session, MacroEngineWindow* tracedEngine) {
  // Sessions count from 1 and the stored rectangles from 0, so session 2 uses entry 1. A session
  // outside 1 to kSessionCount indexes nothing and leaves the placement as it was.
  sessionIndex = session;
  engine = tracedEngine;
  if (session >= 1 && session <= kSessionCount) {
    placeAndSizeFrom(Settings.WindowPosition.RectMacroDebug[session - 1]);
  }
  char title[kMacroDebugTitleBytes] = "";
  getTitle(title, sizeof title);
  HINSTANCE library = resourceModule();
  handles.accelerators = LoadAccelerators(library, MAKEINTRESOURCE(IDA_MACRO_DEBUG_KEYS));
  handles.menu = LoadMenu(library, MAKEINTRESOURCE(IDM_MACRO_DEBUG));
  handles.icon = LoadIcon(library, MAKEINTRESOURCE(IDI_DEBUGGER));
  // Copied to a local because a failed create deletes this object, and handles with it. The
  // failure path below may touch locals only.
  HMENU menu = handles.menu;
  if (VQLWindow::create(
          &registeredFrame, nullptr, nullptr, nullptr, title,
          WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
          0, nullptr, 0) == nullptr) {
    // WM_NCDESTROY has deleted the object; the menu was never the window's.
    if (menu != nullptr && !IsMenu(menu)) menu = nullptr;
    if (menu != nullptr) DestroyMenu(menu);
    return 0;
  }
  ShowWindow(window(), SW_SHOW);
  UpdateWindow(window());
  return 1;
}

// Called by the engine once it has dropped its tracer. Clearing engine first keeps the WM_CLOSE
// handler from reporting the closing back, and posting the message lets the caller finish before
// the window is destroyed.
void DebugFrame::close() {
  engine = nullptr;
  if (window() != nullptr) PostMessage(window(), WM_CLOSE, 0, 0);
}

LRESULT DebugFrame::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      onSize(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_CLOSE:
      // The engine forgets this window before it goes.
      if (engine != nullptr && engine->tracer() == this) {
        // The owner hears of the closing first and can pass it on to its engine; without an owner
        // the engine gets the command directly. Either way the engine's handler also resumes a
        // macro that this debugger had paused.
        HWND owner = engine->owner();
        if (owner != nullptr) {
          SendMessage(owner, WM_COMMAND, CMD_MACRO_DEBUG_CLOSED, 0);
        } else {
          engine->onCommand(UINT(CMD_MACRO_DEBUG_CLOSED), 0);
        }
        // The owner may not have passed the command on, so the engine's pointer is checked again.
        // Left in place, it would have run() calling a deleted object.
        if (engine->tracer() == this) engine->setTracer(nullptr);
      }
      engine = nullptr;
      break;
    default:
      break;
  }
  // WM_CLOSE goes on to the default handling too, which destroys the window; the object is then
  // deleted in onNcDestroy.
  return defaultProc(message, wParam, lParam);
}

int DebugFrame::onWindowPosChanged() {
  // Writes the same entry that create() reads, so the next debugger of this session opens where
  // this one stood. Positions taken while placedNormally() is false are not remembered.
  if (placedNormally() && sessionIndex >= 1 && sessionIndex <= kSessionCount) {
    rememberRect(Settings.WindowPosition.RectMacroDebug[sessionIndex - 1]);
  }
  return 1;
}

// ---- The debugger ---------------------------------------------------------------------

MacroDebugWindow* MacroDebugWindow::open(MacroEngineWindow* engine, int session) {
  auto* debugger = new (std::nothrow) MacroDebugWindow;
  if (debugger == nullptr) return nullptr;
  if (debugger->create(session, engine) == 0) return nullptr;  // already deleted
  return debugger;
}

void MacroDebugWindow::onNcDestroy() {
  // Closed without WM_CLOSE (its engine's owner went first): the engine
  // must not call it again.
  if (engine != nullptr && engine->tracer() == this) engine->setTracer(nullptr);
  delete this;
}

// Creates the trace list as a child of the new window. The answer -1 refuses the window, and
// open() then returns null.
int MacroDebugWindow::onCreated() {
  auto* list = new (std::nothrow) TraceListControl;
  if (list == nullptr) return -1;
  if (list->create("LISTBOX",
                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL |
                       LBS_EXTENDEDSEL | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                       LBS_WANTKEYBOARDINPUT,
                   window(), handles.accelerators, kMacroDebugListId, 0) == nullptr) {
    delete list;
    return -1;
  }
  // From here on the list control belongs to its own window and deletes itself in onNcDestroy.
  // Only the handle is kept, and the methods below test it for null before they use it.
  listBox = list->window();
  SetWindowText(listBox, "Mdeb");
  SendMessage(listBox, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), 0);
  return 0;
}

void MacroDebugWindow::onSize(int w, int h) {
  // A size message can arrive before onCreated has made the list.
  if (listBox == nullptr) return;
  MoveWindow(listBox, 0, 0, w, h, TRUE);
}

// Fills the buffer with the resource title and the Sync state. The size includes the closing NUL:
// with 40 bytes and a title of 16 characters, 24 bytes are left for the suffix, and lstrcpyn cuts
// a longer one to fit.
void MacroDebugWindow::getTitle(LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  loadText(IDS_MACRO_DEBUG_TITLE, buffer, size);
  lstrcpyn(buffer + std::strlen(buffer), sync != 0 ? "(Sync)" : "(Unsync)",
           size - int(std::strlen(buffer)));
}

void MacroDebugWindow::renewTitle() {
  char title[kMacroDebugTitleBytes] = "";
  getTitle(title, sizeof title);
  SendMessage(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}

// Sends a command towards the engine by way of its owner, or straight to the engine when it has
// none. After close() there is no engine and the command is dropped.
void MacroDebugWindow::toPortWindow(UINT command) {
  if (engine == nullptr) return;
  HWND owner = engine->owner();
  if (owner != nullptr) {
    SendMessage(owner, WM_COMMAND, command, 0);
  } else {
    engine->onCommand(command, 0);
  }
}

LRESULT MacroDebugWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MACRO_DEBUG_SCROLL) {
    // Cleared before the scroll, so that a line added from now on posts a new message.
    scrollPosted_ = false;
    if (listBox != nullptr) SendMessage(listBox, WM_VSCROLL, SB_BOTTOM, 0);
    return 0;
  }
  return DebugFrame::onMessage(message, wParam, lParam);
}

LRESULT MacroDebugWindow::onCommand(WPARAM wParam, WPARAM, UINT, HWND) {
  HMENU menu = handles.menu;
  // The position counts from 0, so this is the fourth popup. It is looked up once because both
  // Sync commands switch its items, which exclude each other: the state in force is the greyed
  // one.
  HMENU syncMenu = menu != nullptr ? GetSubMenu(menu, 3) : nullptr;
  switch (LOWORD(wParam)) {
    case MDBG_GO:
      tracing = 1;
      // Only a Sync break pauses the macro, so only then is there something to resume. Without
      // Sync, Go and Break merely turn the recording on and off while the macro runs.
      if (sync != 0) toPortWindow(CMD_MACRO_RESUME);
      break;
    case MDBG_BREAK:
      tracing = 0;
      if (listBox != nullptr) SendMessage(listBox, WM_VSCROLL, SB_BOTTOM, 0);
      if (sync != 0) toPortWindow(CMD_MACRO_PAUSE);
      break;
    case MDBG_SYNC_ON:
      if (syncMenu != nullptr) {
        EnableMenuItem(syncMenu, MDBG_SYNC_ON, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        EnableMenuItem(syncMenu, MDBG_SYNC_OFF, MF_BYCOMMAND | MF_ENABLED);
      }
      sync = 1;
      renewTitle();
      break;
    case MDBG_SYNC_OFF:
      if (syncMenu != nullptr) {
        EnableMenuItem(syncMenu, MDBG_SYNC_ON, MF_BYCOMMAND | MF_ENABLED);
        EnableMenuItem(syncMenu, MDBG_SYNC_OFF, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
      }
      // A macro held at a Sync break is not left paused.
      if (tracing == 0 && sync != 0) toPortWindow(CMD_MACRO_RESUME);
      sync = 0;
      renewTitle();
      break;
    case MDBG_SAVE_TRACE:
      saveTrace();
      break;
    default:
      break;
  }
  return 0;
}

// Appends one line to the list and trims from the top when the list box has no room. LB_ADDSTRING
// copies the text, so the caller may pass a temporary.
void MacroDebugWindow::addLine(const std::string& line) {
  if (listBox == nullptr) return;
  // One scroll to the end for however many lines come before the posted
  // message is read.
  if (!scrollPosted_ && PostMessage(window(), WM_MACRO_DEBUG_SCROLL, 0, 0)) scrollPosted_ = true;
  for (;;) {
    // Tried again after each deletion, because one short old line may not free enough room for a
    // long new one. Any answer but LB_ERRSPACE ends the loop, another error included.
    const LRESULT added =
        SendMessage(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (added != LB_ERRSPACE) break;
    // Full: the oldest line goes.
    if (SendMessage(listBox, LB_DELETESTRING, 0, 0) == LB_ERR) return;
  }
}

void MacroDebugWindow::onMacroStart(LPCSTR path) {
  if (tracing == 0) return;
  addLine("--- Macro " + macroTraceQuote(path != nullptr ? path : "") + " Start ---");
}

// Called by run() while pc still stands on the opcode, so the trace state describes the machine
// before the instruction has changed anything.
void MacroDebugWindow::beforeStep(uint8_t opcode) {
  if (tracing == 0 || engine == nullptr) return;
  char mnemonic[kMacroMnemonicBytes] = "";
  loadText(IDS_OPCODE_NAME + opcode, mnemonic, sizeof mnemonic);
  // Without a resource string for this opcode the name comes from the opcode table. It passes
  // through std::string because lstrcpyn needs a closing NUL.
  if (mnemonic[0] == '\0') {
    if (const MacroOpcode* row = macroOpcode(opcode)) {
      lstrcpyn(mnemonic, std::string(row->name).c_str(), sizeof mnemonic);
    }
  }
  MacroEngineWindow* traced = engine;
  MacroTraceState state;
  state.image = &traced->image();
  state.pc = traced->pc();
  state.result = traced->result();
  // A value is masked whole, either because its bytes in the image are marked secret or because it
  // contains a remembered secret text. The second test catches a copy that carries no marks.
  state.slotValue = [traced](uint8_t slot) {
    std::string value = traced->slotValue(slot);
    return traced->slotHoldsSecret(slot) || traced->holdsSecret(value) ? std::string("****")
                                                                       : value;
  };
  for (const std::string& line : macroTraceLines(state, opcode, mnemonic)) addLine(line);
}

void MacroDebugWindow::afterStep(uint8_t opcode) {
  if (tracing != 0 && sync != 0 && opcode == kMacroBreakpointOpcode) {
    // Sent, not posted: run() tests its pause flag right after this returns, so the macro can stop
    // before the next instruction. The command is the one the menu uses, so a breakpoint does just
    // what Break does.
    SendMessage(window(), WM_COMMAND, MDBG_BREAK, 0);
  }
}

void MacroDebugWindow::saveTrace() {
  char title[40] = "";
  loadText(IDS_SAVE_TRACE_TITLE, title, sizeof title);
  if (listBox == nullptr) return;
  const LRESULT count = SendMessage(listBox, LB_GETCOUNT, 0, 0);
  // An empty trace opens no file chooser.
  if (count <= 0) return;
  char path[kChooserPathBytes] = "";
  if (chooseSaveFile(window(), nullptr, title, path) == 0) return;
  saveTraceTo(path);
}

std::vector<std::string> MacroDebugWindow::lines() const {
  std::vector<std::string> out;
  if (listBox == nullptr) return out;
  const LRESULT count = SendMessage(listBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(listBox, LB_GETTEXTLEN, WPARAM(i), 0);
    if (length == LB_ERR) break;
    // LB_GETTEXT also writes a NUL, hence one byte more than the reported length. The length may
    // exceed the real text, so the string is cut at its first NUL afterwards.
    std::string line(std::size_t(length) + 1, '\0');
    SendMessage(listBox, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(std::strlen(line.c_str()));
    out.push_back(std::move(line));
  }
  return out;
}

bool MacroDebugWindow::saveTraceTo(LPCSTR path) {
  if (listBox == nullptr) return false;
  const LRESULT count = SendMessage(listBox, LB_GETCOUNT, 0, 0);
  if (count == LB_ERR) return false;
  TextFile file;
  if (file.openWrite(path) == 0) return false;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(listBox, LB_GETTEXTLEN, WPARAM(i), 0);
    if (length == LB_ERR) break;
    // The nothrow form turns a lack of memory into a null that ends the loop, so the file is still
    // closed and the cursor restored below.
    std::unique_ptr<char[]> line(new (std::nothrow) char[std::size_t(length) + 1]);
    if (line == nullptr) break;
    // Ended at both places: here in case LB_GETTEXT stores nothing, and after the call at the last
    // byte of the buffer.
    line[0] = '\0';
    SendMessage(listBox, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.get()));
    line[std::size_t(length)] = '\0';
    file.writeLine(macroSavedTraceLine(line.get()).c_str());
  }
  const bool written = file.close() != 0;
  SetCursor(previous);
  return written;
}

// The engine opens this debugger on CMD_MACRO_DEBUG_OPEN once the program
// has installed it.
void installMacroDebugger() { MacroEngineWindow::debuggerMaker = makeDebugger; }
