// The terminal window's WM_COMMAND vocabulary: the commands of keys,
// command icons and menus, and the requests of the panes, the other
// windows, the macro interpreter, the escape decoder (ids in escape.h) and
// the core (CORE_ ids in core.h).  Every command the window answers returns
// 0 unless its comment gives a result; ids it does not know are ignored.
//
// The ids themselves (CMD_..., KEY_FIRST) are written once, as 'define'
// rows of resources/src/commands.qres, with what each request carries; the
// build writes them into resource_ids.h.  A new command is one row there.
#pragma once

#include "escape.h"
#include "resource_ids.h"              // CMD_..., KEY_FIRST, from resources/src/*.qres
#include "terminal/screen_commands.h"  // CMD_FOCUS_GAINED/LOST, CMD_SCREEN_*
#include "win.h"

#include "shell/command_ids.h"      // CMD_QUERY_ACTIVITY, CMD_SELECT_*
#include "shell/key_assignments.h"  // KEY_FIRST, the key table

// ---- Keys ---------------------------------------------------------------------
inline constexpr UINT KEY_COUNT = kKeyCount;  // key ids KEY_FIRST .. KEY_FIRST + 180

// Keys 25 to 28 (Down, Up, Left, Right) send ESC O B/A/D/C in application
// cursor-key mode.
inline constexpr int kKeyDown = 25;
inline constexpr int kKeyRight = 28;

// ---- Transfers ----------------------------------------------------------------------------
inline constexpr int kDownloadProtocols = 17;  // CMD_DOWNLOAD_FIRST + p, p = 0..16
inline constexpr int kUploadProtocols = 13;    // CMD_UPLOAD_FIRST + p, p = 0..12
inline constexpr int kProtocolZmodem = 5;
inline constexpr int kProtocolBplus = 6;

// ---- Requests of the macro interpreter ------------------------------------------------
// A request that fills the caller's buffer (a name, a path, an entry's
// text) writes at most this many bytes with the terminator, whole
// characters: the macro interpreter's text slots hold no more.
inline constexpr int kRequestTextBytes = 128;
