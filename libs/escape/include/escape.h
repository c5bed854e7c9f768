// QORESC32: the escape-sequence decoder.
//
// The terminal window feeds every received byte (already Shift-JIS) to
// CheckESC.  A recognised control sequence becomes one or two WM_COMMAND
// messages with an ESC_ id (wParam = id, high word 0), sent synchronously to
// the window given to CheckESC before it returns.  Every byte that is not part
// of a recognised sequence is handed back, in order, by GetStringESC.
//
// Terminal types (names are the library's strings 500 + type):
//   0 "none"   no sequences: every byte is displayed
//   1 "pc98"   all sequences; ESC [ > 5 h hides the cursor, ESC [ > 5 l shows it
//   2 "ansi"   all sequences; ESC [ > 5 h shows the cursor, ESC [ > 5 l hides it
//   3 "vt100"  as "ansi", and SO, SI and the character sets (below)
//
// Exports, by name (ordinals of the interface in brackets):
//   [1] LibMain  [2] InitESC  [3] CheckESC  [4] GetStringESC
//   [5] GetEscapeMax  [6] GetEscapeName; by name only DecodeStringESC, a
//   run of received bytes in one call.
//
// What the receivers get, and how it differs from common terminals:
// - SGR (ESC [ ... m): ESC_SET_ATTRIBUTES tells the window to take
//   EscapeState.background/foreground, and ESC_REVERSE_VIDEO follows when
//   the text is to be reversed.  "pc98": every SGR sequence starts over from
//   background 0 and foreground 1; 16-23 and 30-37 set the foreground; 40-47
//   move the current background into the foreground (reverse colour);
//   reverse lasts for one sequence (parameter 7 in it).  "ansi" and "vt100",
//   as Linux hosts use them: the colours and reverse last until 0 or an empty
//   SGR (the first SGR after InitESC starts from the defaults); 30-37 and
//   90-97 set the foreground, 40-47 and 100-107 the background, 39 and 49
//   restore the default foreground and background, 27 ends reverse, 10-29
//   otherwise change nothing shown, and 38/48 with their arguments (5;N or
//   2;R;G;B) are taken without a change.  Any other parameter rejects the
//   whole sequence, which is then displayed.
// - ESC_SET_MODE / ESC_RESET_MODE (every ESC [ ... h / l): lParam names the
//   mode (ESCAPE_MODE_ below); the window switches the cursor keys on every
//   mode for "pc98" and "ansi", and only on ESCAPE_MODE_CURSOR_KEYS for
//   "vt100".
// - "vt100" only: SO and SI and the designations ESC ( F and ESC ) F are
//   taken without display; while the set in use is the line-drawing set
//   (F = '0'), the bytes 0x5F-0x7E are displayed as one-cell ASCII
//   look-alikes ('q' '-', 'x' '|', corners and tees '+'), so boxes stay
//   boxes; the byte after a Shift-JIS lead byte is left as it is.  Under the
//   other types these bytes are displayed as received.
// - Counts: a parameter the host left out is 1 (ESC_ERASE_IN_LINE and
//   ESC_DEVICE_STATUS: 0); a count of 0 given by the host is passed as 0.
// - Parameter numbers saturate at 65535 (ESCAPE_PARAM_MAX); every lParam
//   field is 16 bits.
// - ESC_SET_SCROLL_REGION: lParam = top << 16 | bottom, both 0-based rows.
//   The decoder never sends an inverted region: top <= bottom always holds.
//   A request whose top lies below its bottom (ESC [ 10 ; 5 r) is consumed
//   and nothing is sent, as a VT100 ignores it.  A request that gives only a
//   top (ESC [ 3 r) means "from that row to the last row" and is sent with
//   bottom ESCAPE_REGION_TO_LAST_ROW (0xFFFF).  A 0 or empty parameter
//   (ESC [ r, ESC [ 0 ; 20 r, ESC [ 3 ; r) sends ESC_RESET_SCROLL_REGION.
//   The decoder does not know the screen size: the pane limits bottom to its
//   last row, and must ignore a region whose top then lies below that bottom.
// - ESC_CURSOR_POSITION: lParam = row << 16 | column, 0-based; rows and
//   columns beyond the screen are the pane's to clamp.
// - Bytes of a sequence that is not recognised are displayed as received,
//   ESC included; control bytes inside a sequence end it that way too (a
//   VT100 would act on them), and a second ESC does not restart a sequence.
#pragma once

#include "win.h"

// ---- Terminal types ----------------------------------------------------------
inline constexpr int ESCAPE_TYPE_NONE = 0;
inline constexpr int ESCAPE_TYPE_PC98 = 1;
inline constexpr int ESCAPE_TYPE_ANSI = 2;
inline constexpr int ESCAPE_TYPE_VT100 = 3;
inline constexpr int ESCAPE_TYPE_COUNT = 4;  // what GetEscapeMax returns

// First string id of the terminal type names; the name of type t is 500 + t.
inline constexpr UINT ESCAPE_NAME_STRING_FIRST = 500;
// A name is at most 31 characters: GetEscapeName writes at most this many
// bytes, NUL included, so the caller's buffer must hold ESCAPE_NAME_SIZE.
inline constexpr int ESCAPE_NAME_SIZE = 32;

// A sequence is held in at most this many bytes; one that grows to this
// length without ending is displayed as received.
inline constexpr int ESCAPE_BUFFER_SIZE = 40;
// Largest parameter value; longer digit strings saturate here.
inline constexpr DWORD ESCAPE_PARAM_MAX = 0xFFFF;
// Bottom margin of a region request that gave no bottom: the last row.
inline constexpr DWORD ESCAPE_REGION_TO_LAST_ROW = 0xFFFF;

// ---- The decoder's state -------------------------------------------------------
// One per terminal window, embedded in it.  Fixed layout, packed, little
// endian: the window reads background and foreground at their offsets.
#pragma pack(push, 1)
struct EscapeState {
  int32_t inSequence;    // 1 while a sequence is being collected
  int32_t terminalType;  // 0-3, set by InitESC
  uint8_t csiSubMode;    // 0 for a plain CSI sequence, 1 after ESC [ >
  uint8_t charsets;      // "vt100": ESCAPE_CHARSET_ bits (G0/G1 sets, SO/SI)
  uint8_t rendition;     // "ansi", "vt100": ESCAPE_RENDITION_ bits kept between SGRs
  uint8_t reserved;      // 0
  int32_t count;         // bytes in buffer; after CheckESC returned 1, bytes still to hand out
  int32_t readPos;       // next byte of buffer to hand out
  uint8_t background;    // current background colour index (set by SGR)
  uint8_t foreground;    // current text colour index (set by SGR)
  int32_t column;        // cursor column (CUP) or bottom margin (region), 0-based
  int32_t row;           // cursor row (CUP) or top margin, 0-based
  char buffer[ESCAPE_BUFFER_SIZE];  // ESC, second byte, parameters, final byte; NUL-terminated
                                    // while collecting
};
#pragma pack(pop)

static_assert(sizeof(EscapeState) == 70, "EscapeState is a fixed 70-byte record");
static_assert(offsetof(EscapeState, inSequence) == 0);
static_assert(offsetof(EscapeState, terminalType) == 4);
static_assert(offsetof(EscapeState, csiSubMode) == 8);
static_assert(offsetof(EscapeState, charsets) == 9);
static_assert(offsetof(EscapeState, rendition) == 10);
static_assert(offsetof(EscapeState, count) == 12);
static_assert(offsetof(EscapeState, readPos) == 16);
static_assert(offsetof(EscapeState, background) == 20, "the window reads the background here");
static_assert(offsetof(EscapeState, foreground) == 21, "the window reads the foreground here");
static_assert(offsetof(EscapeState, column) == 22);
static_assert(offsetof(EscapeState, row) == 26);
static_assert(offsetof(EscapeState, buffer) == 30);

// ---- Colour indexes set by SGR ---------------------------------------------------
// 0 view background, 1 view text; SGR colours 0-7 (black, red, green,
// yellow, blue, magenta, cyan, white) are the indexes 2, 4, 6, 8, 3, 5, 7, 9.
inline constexpr uint8_t ESCAPE_COLOUR_BACKGROUND = 0;
inline constexpr uint8_t ESCAPE_COLOUR_TEXT = 1;

// ---- Modes: lParam of ESC_SET_MODE and ESC_RESET_MODE -------------------------------
// Low word: the mode number, that is the first parameter (0 when there is
// none), or 1 when 1 is any of the parameters (ESC [ ? 25 ; 1 h); bit 16
// (ESCAPE_MODE_PRIVATE) is set when the parameters begin with '?'.  The
// cursor-key mode ESC [ ? 1 h / l arrives as ESCAPE_MODE_CURSOR_KEYS.
inline constexpr DWORD ESCAPE_MODE_PRIVATE = 0x10000;
inline constexpr DWORD ESCAPE_MODE_CURSOR_KEYS = ESCAPE_MODE_PRIVATE | 1;

// ---- EscapeState.charsets ("vt100") and .rendition ("ansi", "vt100") ---------------
inline constexpr uint8_t ESCAPE_CHARSET_G0_LINES = 0x01;   // ESC ( 0: G0 is the line-drawing set
inline constexpr uint8_t ESCAPE_CHARSET_G1_LINES = 0x02;   // ESC ) 0: G1 is the line-drawing set
inline constexpr uint8_t ESCAPE_CHARSET_SHIFT_OUT = 0x04;  // after SO: G1 in use (SI: G0)
inline constexpr uint8_t ESCAPE_CHARSET_LINES = 0x08;      // the set in use draws lines
inline constexpr uint8_t ESCAPE_CHARSET_LEAD = 0x10;       // a Shift-JIS lead byte was just shown
inline constexpr uint8_t ESCAPE_RENDITION_REVERSE = 0x01;  // SGR 7 holds
inline constexpr uint8_t ESCAPE_RENDITION_KEPT = 0x02;     // an SGR set the colours since InitESC

// ---- Results: WM_COMMAND ids sent to the window ------------------------------------
//                                                    sequence             lParam
inline constexpr UINT ESC_SET_ATTRIBUTES = 0x600;       // ESC [ ... m          0
inline constexpr UINT ESC_CLEAR_SCREEN = 0x601;         // ESC *, ESC [ 2 J     0
inline constexpr UINT ESC_CURSOR_POSITION = 0x602;      // ESC [ row ; col H    row << 16 | col
inline constexpr UINT ESC_CURSOR_LEFT = 0x603;          // ESC [ n D            n
inline constexpr UINT ESC_CURSOR_RIGHT = 0x604;         // ESC [ n C            n
inline constexpr UINT ESC_CURSOR_UP = 0x605;            // ESC [ n A            n
inline constexpr UINT ESC_CURSOR_DOWN = 0x606;          // ESC [ n B            n
inline constexpr UINT ESC_SAVE_CURSOR = 0x607;          // ESC 7                0
inline constexpr UINT ESC_RESTORE_CURSOR = 0x608;       // ESC 8                0
inline constexpr UINT ESC_CURSOR_HIDE = 0x609;          // ESC [ > 5 h/l        0
inline constexpr UINT ESC_CURSOR_SHOW = 0x60A;          // ESC [ > 5 l/h        0
inline constexpr UINT ESC_REVERSE_VIDEO = 0x60B;        // SGR 7, after ESC_SET_ATTRIBUTES
inline constexpr UINT ESC_TAB = 0x60C;                  // never sent by the decoder; n
inline constexpr UINT ESC_SET_SCROLL_REGION = 0x60D;    // ESC [ top ; bottom r top << 16 | bottom
inline constexpr UINT ESC_RESET_SCROLL_REGION = 0x60E;  // ESC [ r              0
inline constexpr UINT ESC_INSERT_CHAR = 0x60F;          // ESC [ n @            n
inline constexpr UINT ESC_DELETE_CHAR = 0x610;          // ESC [ n P            n
inline constexpr UINT ESC_INSERT_LINE = 0x611;          // ESC [ n L            n
inline constexpr UINT ESC_DELETE_LINE = 0x612;          // ESC [ n M            n
inline constexpr UINT ESC_ERASE_CHAR = 0x613;           // ESC [ n X            n
inline constexpr UINT ESC_ERASE_IN_LINE = 0x614;        // ESC [ n K            n (default 0)
inline constexpr UINT ESC_INDEX = 0x615;                // ESC D                0
inline constexpr UINT ESC_REVERSE_INDEX = 0x616;        // ESC M                0
inline constexpr UINT ESC_NEXT_LINE = 0x617;            // ESC E                0
inline constexpr UINT ESC_SET_MODE = 0x618;             // ESC [ ... h          mode (above)
inline constexpr UINT ESC_RESET_MODE = 0x619;           // ESC [ ... l          mode (above)
inline constexpr UINT ESC_ERASE_BELOW = 0x61A;          // ESC [ J, ESC [ 0 J   0
inline constexpr UINT ESC_DEVICE_STATUS = 0x61C;        // ESC [ n n            n (default 0)
inline constexpr UINT ESC_FIRST = ESC_SET_ATTRIBUTES;
inline constexpr UINT ESC_LAST = ESC_DEVICE_STATUS;

// ---- Exports ---------------------------------------------------------------------
// Keeps the module handle on process attach; returns 1.
QOR_EXPORT BOOL WINAPI LibMain(HINSTANCE module, DWORD reason, LPVOID reserved);
// Forgets any sequence in progress, the character sets and reverse, and
// sets the terminal type (the colours are kept); returns state.
QOR_EXPORT EscapeState* WINAPI InitESC(EscapeState* state, int terminalType);
// Takes one received byte (low 8 bits of c).  Returns 1 when bytes wait to
// be displayed (fetch all of them with GetStringESC before the next byte), 0
// when the byte was taken into a sequence or a sequence was consumed.
QOR_EXPORT int WINAPI CheckESC(EscapeState* state, int c, HWND window);
// What DecodeStringESC did with a run of bytes.
struct EscapeCommand {
  UINT id;      // ESC_ id
  DWORD param;  // its lParam
};
struct EscapeRun {
  int taken;         // bytes of the input decoded
  int shown;         // bytes stored for display
  int commandCount;  // commands of the last byte taken (0-2)
  EscapeCommand commands[2];
};
// Received bytes as CheckESC and GetStringESC take them one after another,
// but the bytes to display are stored in out (room bytes) instead of being
// handed out, and a sequence's commands are stored in run instead of being
// sent: the record is left as those calls leave it.  Stops after a byte
// that ended a sequence with commands (they come after the bytes stored;
// bytes such a byte has to display after them wait for GetStringESC), at
// the end of the input, or before a byte when fewer than
// ESCAPE_BUFFER_SIZE bytes of room are left.  Returns run->taken.
QOR_EXPORT int WINAPI DecodeStringESC(EscapeState* state, const BYTE* bytes, int count, BYTE* out,
                                      int room, EscapeRun* run);
// Stores the next byte to display in *out and returns 1; 0 when none is left.
QOR_EXPORT int WINAPI GetStringESC(EscapeState* state, BYTE* out);
// The number of terminal types: 4.
QOR_EXPORT int WINAPI GetEscapeMax();
// Copies the name of terminal type index into buffer (ESCAPE_NAME_SIZE
// bytes, NUL included); an index without a name gives "".  Returns 1 when a
// name was copied, 0 for an empty name.
QOR_EXPORT BOOL WINAPI GetEscapeName(LPSTR buffer, int index);
