// The macro debugger: a top-level window attached to one engine that adds
// a decoded line to its trace list before every instruction while
// tracing; in Sync mode Go and Break also resume and pause the macro, and
// the breakpoint instruction breaks into it.  The trace can be saved as a
// text file.  The formatting of the lines stands apart from the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/engine.h"
#include "macro/image.h"
#include "shell/framework.h"
#include "win.h"

inline constexpr int kMacroDebugListId = 0x108;
inline constexpr int kMacroDebugTitleBytes = 80;
inline constexpr int kMacroMnemonicBytes = 128;
inline constexpr int kMacroTraceColumns = 80;
inline constexpr uint8_t kMacroBreakpointOpcode = 102;
// The debugger's own message: the trace list scrolls to its end once for
// however many lines were added meanwhile.
inline constexpr UINT WM_MACRO_DEBUG_SCROLL = WM_USER + 0x61;

// ---- Trace lines ----------------------------------------------------------------

// The debugger's name of a slot byte: $A-$Z, $a-$z, R0-R2, $~, the bytes
// 127-134 after "$" for 56-63, P00... for locals.
std::string macroTraceSlotName(uint8_t slot);
// A text in double quotes as a trace line shows it: at most 80 columns,
// double-byte pairs whole, \a \t \n \r and ^[ for BEL, TAB, LF, CR and ESC,
// other control bytes dropped.
std::string macroTraceQuote(std::string_view text);
// The formatter number (0-25) of an opcode.
int macroTraceFormatter(uint8_t opcode);

// What the formatters read: the image, the instruction's offset, the
// result, and the current value of a slot (locals of the innermost frame).
struct MacroTraceState {
  const MacroImage* image = nullptr;
  uint16_t pc = 0;  // image offset of the opcode byte
  int32_t result = 0;
  std::function<std::string(uint8_t slot)> slotValue;
};
// The lines added before the instruction at state.pc (none, one, or the
// lines of a wait list); mnemonic as the resource library names it.
std::vector<std::string> macroTraceLines(const MacroTraceState& state, uint8_t opcode,
                                         std::string_view mnemonic);
// A trace line as Save writes it: a line that begins with a blank loses
// its first twelve characters for two TABs, and "case    " / "TimeOut "
// become "case" / "TimeOut" and a TAB.
std::string macroSavedTraceLine(std::string_view line);

// ---- The window -------------------------------------------------------------------

// The frame: a top-level window at the session's remembered rectangle.
class DebugFrame : public VQLWindow, public MacroTracer {
 public:
  // The window of the session's engine, made visible; 1, or 0 when it
  // cannot be created (the object is then gone).
  int create(int session, MacroEngineWindow* engine);
  // WM_CLOSE is posted to the window.  The engine has forgotten this
  // window already (and may be going), so the window forgets it too.
  void close() override;

  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int onWindowPosChanged() override;

  virtual void onSize(int width, int height) = 0;
  virtual void getTitle(LPSTR buffer, int size) = 0;

  int32_t sessionIndex = 0;
  MacroEngineWindow* engine = nullptr;
};

class MacroDebugWindow final : public DebugFrame {
 public:
  // A debugger opened on the engine (as CMD_MACRO_DEBUG_OPEN does); null
  // when it cannot be made.
  static MacroDebugWindow* open(MacroEngineWindow* engine, int session);

  void onNcDestroy() override;
  int onCreated() override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void onMacroStart(LPCSTR path) override;
  void beforeStep(uint8_t opcode) override;
  void afterStep(uint8_t opcode) override;
  void onSize(int width, int height) override;
  void getTitle(LPSTR buffer, int size) override;

  // Save: the chooser, then the file.
  void saveTrace();
  // The trace written to path (CR LF lines, wait-list lines re-tabbed);
  // false when the file cannot be written.
  bool saveTraceTo(LPCSTR path);
  void addLine(const std::string& line);
  // The trace list's lines in order.
  std::vector<std::string> lines() const;

  HWND listBox = nullptr;
  int32_t tracing = 0;
  int32_t sync = 0;

 private:
  void toPortWindow(UINT command);
  void renewTitle();
  bool scrollPosted_ = false;
};

// Makes CMD_MACRO_DEBUG_OPEN open a MacroDebugWindow on the engine.
void installMacroDebugger();
