// The terminal window's WM_COMMAND vocabulary: the commands of keys,
// command icons and menus, and the requests of the panes, the other
// windows, the macro interpreter, the escape decoder (ids in escape.h) and
// the core (CORE_ ids in core.h).  Every command the window answers returns
// 0 unless its comment gives a result; ids it does not know are ignored.
#pragma once

#include "escape.h"
#include "terminal/screen_commands.h"  // CMD_FOCUS_GAINED/LOST, CMD_SCREEN_*
#include "win.h"

#include "shell/command_ids.h"      // CMD_QUERY_ACTIVITY, CMD_SELECT_*
#include "shell/key_assignments.h"  // KEY_FIRST, the key table

// ---- Keys ---------------------------------------------------------------------
// key ids KEY_FIRST .. KEY_FIRST + 180 (KEY_FIRST: shell/key_assignments.h)
inline constexpr UINT KEY_COUNT = kKeyCount;
inline constexpr UINT KEY_ESCAPE = 0x3012;  // the Esc key, as the backlog pane takes it
// Keys 25 to 28 (Down, Up, Left, Right) send ESC O B/A/D/C in application
// cursor-key mode.
inline constexpr int kKeyDown = 25;
inline constexpr int kKeyRight = 28;

// ---- Keys, command icons and menus ---------------------------------------------
inline constexpr UINT CMD_NONE = 0x0500;
inline constexpr UINT CMD_PREFIX_KEY = 0x3000;
inline constexpr UINT CMD_ESCAPE = 0x0531;
inline constexpr UINT CMD_SEND_TEXT_FILE_DIALOG = 0x0514;
inline constexpr UINT CMD_NET_SELECT = 0x0910;
inline constexpr UINT CMD_CLOSE = 0x0518;
inline constexpr UINT CMD_SEND_BREAK = 0x0A09;
inline constexpr UINT CMD_HANG_UP = 0x0A07;
inline constexpr UINT CMD_RESET_PORT = 0x053D;
inline constexpr UINT CMD_RECENT_FILE_NAME_MENU = 0x051B;
inline constexpr UINT CMD_SEND_RECENT_FILE_NAME = 0x0519;
inline constexpr UINT CMD_BACKLOG_TOP = 0x053B;
inline constexpr UINT CMD_BACKLOG_BOTTOM = 0x053C;
inline constexpr UINT CMD_BACKLOG_LINE_DOWN = 0x0533;
inline constexpr UINT CMD_BACKLOG_LINE_UP = 0x0532;
inline constexpr UINT CMD_BACKLOG_PAGE_UP = 0x0537;
inline constexpr UINT CMD_BACKLOG_PAGE_DOWN = 0x0536;
inline constexpr UINT CMD_BACKLOG_GROW = 0x053A;
inline constexpr UINT CMD_BACKLOG_SHRINK = 0x0539;
inline constexpr UINT CMD_BACKLOG_LINE_DOWN_REPEAT = 0x0535;
inline constexpr UINT CMD_BACKLOG_LINE_UP_REPEAT = 0x0534;
inline constexpr UINT CMD_BACKLOG_SEARCH_BACK = 0x053E;
inline constexpr UINT CMD_BACKLOG_SEARCH_FORWARD = 0x053F;
inline constexpr UINT CMD_BACKLOG_LOAD = 0x0530;
inline constexpr UINT CMD_BACKLOG_WINDOW = 0x0538;
inline constexpr UINT CMD_BACKLOG_KEYBOARD = 0x054A;
inline constexpr UINT CMD_COPY_OR_TYPE = 0x1D01;
inline constexpr UINT CMD_COPY_OR_TYPE_2 = 0x1D02;
inline constexpr UINT CMD_PASTE = 0x1D03;
inline constexpr UINT CMD_LOG_START_DIALOG = 0x051F;
inline constexpr UINT CMD_LOG_STOP = 0x0504;
inline constexpr UINT CMD_HELP = 0x0525;
inline constexpr UINT CMD_RUN_MACRO_DIALOG = 0x0522;
inline constexpr UINT CMD_DOWNLOAD = 0x0526;
inline constexpr UINT CMD_UPLOAD = 0x0527;
inline constexpr UINT CMD_STRING_BOX_FIRST = 0x0F00;  // + n, n = 0..14
inline constexpr UINT CMD_EXECUTE_FIRST = 0x1000;     // + n, n = 0..9
inline constexpr UINT CMD_LINE_EDITOR = 0x0517;
inline constexpr UINT CMD_OPEN_MENU_P = 0x0922;
inline constexpr UINT CMD_OPEN_MENU_E = 0x0923;
inline constexpr UINT CMD_OPEN_MENU_D = 0x0924;
inline constexpr UINT CMD_OPEN_MENU_U = 0x0925;
inline constexpr UINT CMD_OPEN_MENU_L = 0x0926;
inline constexpr UINT CMD_OPEN_MENU_O = 0x0927;
inline constexpr UINT CMD_OPEN_MENU_H = 0x0928;
inline constexpr UINT CMD_OPEN_MENU_M = 0x0940;
inline constexpr UINT CMD_EDIT_LOG = 0x0929;
inline constexpr UINT CMD_RUN_EDITOR = 0x092A;
inline constexpr UINT CMD_EDIT_AND_SEND = 0x092B;
inline constexpr UINT CMD_COMMAND_SHELL = 0x092C;
inline constexpr UINT CMD_RUN_PROGRAM = 0x092D;
inline constexpr UINT CMD_SEND_MAIL = 0x054E;

// ---- Menu commands ------------------------------------------------------------------
inline constexpr UINT CMD_SESSION_FIRST = 0x0900;  // + j, j = 0..8
inline constexpr UINT CMD_ABOUT = 0x0520;
inline constexpr UINT CMD_PORT_DIALOG = 0x090D;
inline constexpr UINT CMD_VIEW_DIALOG = 0x090E;
inline constexpr UINT CMD_DIRECTORY_DIALOG = 0x090F;
inline constexpr UINT CMD_SOUND_DIALOG = 0x0914;
inline constexpr UINT CMD_STARTUP_DIALOG = 0x0915;
inline constexpr UINT CMD_MODEM_DIALOG = 0x0916;
inline constexpr UINT CMD_BACKLOG_DIALOG = 0x0917;
inline constexpr UINT CMD_KEY_DIALOG = 0x091B;
inline constexpr UINT CMD_EXECUTE_DIALOG = 0x091D;
inline constexpr UINT CMD_MAIL_DIALOG = 0x0938;
inline constexpr UINT CMD_REDIAL_DIALOG = 0x0939;
inline constexpr UINT CMD_SMART_ICON_DIALOG = 0x093A;
inline constexpr UINT CMD_MACRO_DEBUG_OPEN = 0x1C00;
inline constexpr UINT CMD_MACRO_DEBUG_CLOSE = 0x1C01;
inline constexpr UINT CMD_MACRO_DEBUG_CLOSED = 0x1C02;
inline constexpr UINT CMD_FONT_VIEW = 0x090B;
inline constexpr UINT CMD_FONT_EXTENSION = 0x091E;
inline constexpr UINT CMD_FONT_BACKLOG = 0x0911;
inline constexpr UINT CMD_FONT_NET_SELECT = 0x091F;
inline constexpr UINT CMD_FONT_LINE_EDIT = 0x0920;
inline constexpr UINT CMD_FONT_STATUS = 0x0921;
inline constexpr UINT CMD_FONT_MENU = 0x092E;
inline constexpr UINT CMD_FONT_DIAL = 0x092F;
inline constexpr UINT CMD_FONT_BINARY = 0x0930;
inline constexpr UINT CMD_COLOUR_VIEW_BACK = 0x0909;
inline constexpr UINT CMD_COLOUR_VIEW_TEXT = 0x090A;
inline constexpr UINT CMD_COLOUR_BACKLOG_BACK = 0x0912;
inline constexpr UINT CMD_COLOUR_BACKLOG_TEXT = 0x0913;
inline constexpr UINT CMD_COLOUR_BACKLOG_BAR = 0x0918;
inline constexpr UINT CMD_COLOUR_BACKLOG_CR = 0x0919;
inline constexpr UINT CMD_COLOUR_BACKLOG_TAB = 0x091A;
inline constexpr UINT CMD_COLOUR_DIAL_BACK = 0x0935;
inline constexpr UINT CMD_COLOUR_BINARY_BACK = 0x0936;
inline constexpr UINT CMD_COLOUR_BINARY_SHADOW = 0x0937;
inline constexpr UINT CMD_COLOUR_EDIT_BACK = 0x093B;
inline constexpr UINT CMD_COLOUR_EDIT_TEXT = 0x093C;
inline constexpr UINT CMD_COLOUR_STATUS_BACK = 0x093D;
inline constexpr UINT CMD_COLOUR_STATUS_BOX = 0x093E;
inline constexpr UINT CMD_COLOUR_STATUS_TEXT = 0x093F;

// ---- Requests of the panes and bars -------------------------------------------------
inline constexpr UINT CMD_GET_TERMINAL_RECT = 0x0511;  // lParam RECT* out
inline constexpr UINT CMD_RESERVE_TOP = 0x0512;        // lParam low word: pixels
inline constexpr UINT CMD_RESERVE_BOTTOM = 0x0513;     // lParam low word: pixels
inline constexpr UINT CMD_RELEASE_BOTTOM = 0x0516;     // lParam low word: pixels
inline constexpr UINT CMD_SET_FOCUS_CHILD = 0x0700;    // lParam HWND -> previous child
inline constexpr UINT CMD_QUERY_CLICK_TAKEN = 0x0552;  // -> clickTaken
inline constexpr UINT CMD_CLEAR_CLICK_TAKEN = 0x0553;
inline constexpr UINT CMD_LINE_EDITOR_CLOSED = 0x052A;
inline constexpr UINT CMD_CANCEL_SELECTOR_CLOSED = 0x0E0C;
inline constexpr UINT CMD_BACKLOG_COPY = 0x1A03;  // to the backlog pane; lParam 1: with header
inline constexpr UINT CMD_SEND_STRING = 0x0A02;  // lParam string
inline constexpr UINT CMD_SEND_LINE = 0x0A03;    // lParam string, then CR
inline constexpr UINT CMD_SEND_CR = 0x0A04;
inline constexpr UINT CMD_SEND_CHAR = 0x0A05;  // lParam low byte

// ---- Requests of the directory, the dialler, the dialogs and other sessions --------
inline constexpr UINT CMD_DIAL = 0x0502;
inline constexpr UINT CMD_BRING_TO_TOP = 0x0510;
inline constexpr UINT CMD_APPLY_PORT_SETTINGS = 0x0501;
inline constexpr UINT CMD_STRING_BOX_REBUILD = 0x0540;
inline constexpr UINT CMD_STRING_BOX_RELOAD = 0x0541;
inline constexpr UINT CMD_RESTORE_PORT_SETTINGS = 0x051C;  // -> applyPortSettings result
inline constexpr UINT CMD_APPLY_ENTRY_SETTINGS = 0x051D;   // lParam PortSettings* -> result
inline constexpr UINT CMD_SET_ENTRY_CONVERSION = 0x051E;   // lParam PortSettings*
inline constexpr UINT CMD_CALL_HOST = 0x054C;
inline constexpr UINT CMD_DONE_CALL_HOST = 0x054D;
inline constexpr UINT CMD_TAPI_DIAL = 0x054F;
inline constexpr UINT CMD_SET_CR_DELAY = 0x0A0A;
inline constexpr UINT CMD_DIALER_CLOSED = 0x0B00;
inline constexpr UINT CMD_ONLINE = 0x0B01;
inline constexpr UINT CMD_OFFLINE = 0x0B02;
inline constexpr UINT CMD_ICONS_CLOSE = 0x0550;
inline constexpr UINT CMD_ICONS_REBUILD = 0x0551;

// ---- Requests of the macro interpreter ------------------------------------------------
// A request that fills the caller's buffer (a name, a path, an entry's
// text) writes at most this many bytes with the terminator, whole
// characters: the macro interpreter's text slots hold no more.
inline constexpr int kRequestTextBytes = 128;
inline constexpr UINT CMD_LOG_START = 0x0503;
inline constexpr UINT CMD_LOG_WRITE = 0x050F;
inline constexpr UINT CMD_GET_LOG_NAME = 0x0509;
inline constexpr UINT CMD_GET_ENTRY_NAME = 0x050A;
inline constexpr UINT CMD_GET_ENTRY_USERID = 0x050B;
inline constexpr UINT CMD_GET_ENTRY_PASSWORD = 0x050C;
inline constexpr UINT CMD_GET_LAST_ACCESS = 0x050E;
inline constexpr UINT CMD_SEND_TEXT_FILE = 0x050D;
inline constexpr UINT CMD_SEND_STRING_NO_DELAY = 0x0A0B;
inline constexpr UINT CMD_SHOW_TEXT = 0x0521;
inline constexpr UINT CMD_DISPLAY_ON = 0x0507;
inline constexpr UINT CMD_DISPLAY_OFF = 0x0508;
inline constexpr UINT CMD_LINE_EDITOR_CLOSE = 0x052B;
inline constexpr UINT CMD_GET_RECENT_FILE_NAME = 0x051A;
inline constexpr UINT CMD_CLEAR_RECENT_FILE_NAMES = 0x0543;
inline constexpr UINT CMD_CONNECT_BY_NAME = 0x0542;
inline constexpr UINT CMD_SET_LINE_FORMAT = 0x0544;
inline constexpr UINT CMD_SCRIPTS_RESUME = 0x0545;
inline constexpr UINT CMD_SCRIPTS_SUSPEND = 0x0546;
inline constexpr UINT CMD_QUERY_CARRIER = 0x0A06;
inline constexpr UINT CMD_QUERY_DSR = 0x0A08;
inline constexpr UINT CMD_DOWNLOAD_FILE_FIRST = 0x0C1F;  // + p
inline constexpr UINT CMD_UPLOAD_FILE_FIRST = 0x0C30;    // + p
inline constexpr UINT CMD_BACKLOG_RECORD_ON = 0x0D00;
inline constexpr UINT CMD_BACKLOG_RECORD_OFF = 0x0D01;
inline constexpr UINT CMD_BACKLOG_SHOW = 0x0D02;
inline constexpr UINT CMD_BACKLOG_HIDE = 0x0D03;
inline constexpr UINT CMD_MACRO_STARTED = 0x052E;
inline constexpr UINT CMD_MACRO_ENDED = 0x052F;
inline constexpr UINT CMD_MACRO_PAUSE = 0x052C;
inline constexpr UINT CMD_MACRO_RESUME = 0x052D;

// ---- Transfers ----------------------------------------------------------------------------
inline constexpr UINT CMD_DOWNLOAD_FIRST = 0x0C00;  // + p, p = 0..16
inline constexpr UINT CMD_UPLOAD_FIRST = 0x0C11;    // + p, p = 0..12
inline constexpr int kDownloadProtocols = 17;  // p = 0..16
inline constexpr int kUploadProtocols = 13;    // p = 0..12
inline constexpr int kProtocolZmodem = 5;
inline constexpr int kProtocolBplus = 6;

// ---- Cancel commands (popup id, partner id) ----------------------------------------
inline constexpr UINT CMD_POPUP_SEND_BREAK = 0x1B00;
inline constexpr UINT CMD_POPUP_CANCEL_BACKLOG = 0x1B01;
inline constexpr UINT CMD_POPUP_CANCEL_MACRO = 0x1B02;
inline constexpr UINT CMD_POPUP_CANCEL_DIAL = 0x1B03;
inline constexpr UINT CMD_POPUP_CANCEL_TRANSFER = 0x1B04;
inline constexpr UINT CMD_POPUP_CANCEL_LOGIN = 0x1B05;
inline constexpr UINT CMD_POPUP_CANCEL_TEXT_SEND = 0x1B06;
inline constexpr UINT CMD_CANCEL_BACKLOG = 0x0E00;
inline constexpr UINT CMD_CANCEL_MACRO = 0x0E01;
inline constexpr UINT CMD_CANCEL_DIAL = 0x0E02;
inline constexpr UINT CMD_CANCEL_TRANSFER = 0x0E03;
inline constexpr UINT CMD_CANCEL_LOGIN = 0x0E04;
inline constexpr UINT CMD_CANCEL_TEXT_SEND = 0x0E05;

// ---- Command-icon bar notices ------------------------------------------------------
// CMD_ICON_PAGE_LEFT and CMD_ICON_PAGE_RIGHT: shell/command_ids.h.
inline constexpr UINT CMD_ICON_DOWN = 7936;  // lParam: the command whose icon shows pressed
inline constexpr UINT CMD_ICON_UP = 7937;

// ---- Answered, but sent by no part of the program ----------------------------------
inline constexpr UINT CMD_SHOW_KEY_CHARS = 0x0505;
inline constexpr UINT CMD_SCREEN_FLUSH = 0x0506;
inline constexpr UINT CMD_PLAY_SOUND = 0x0548;
inline constexpr UINT CMD_SET_FOCUS = 0x0549;
inline constexpr UINT CMD_GET_CURSOR_COLUMN = 0x0804;  // lParam int32* out
inline constexpr UINT CMD_GET_CURSOR_ROW = 0x0805;     // lParam int32* out
inline constexpr UINT CMD_SWAP_SESSION_VALUE = 0x0A00;  // -> previous value

// ---- The instance requests of a later start ---------------------------------------
inline constexpr UINT CMD_NETSEL_QUERY_HIDDEN = 6158;
inline constexpr UINT CMD_NETSEL_POPUP = 6159;
