// The settings dialogs: modal dialogs over the in-memory Settings, each run
// by its opener.  An opener keeps the mouse position and puts it back
// afterwards when Settings.Startup.AutoCursoronDialog is on; it answers 1
// after OK, 0 after Cancel and -1 when the dialog could not be created.
#pragma once

#include "win.h"

// The ten directories; OK writes them to the registry at once.
int runDirectorySettingsDialog(HWND parent);
// The seven file names; kept for the save at exit.
int runFileNameDialog(HWND parent);

// The screen's and the backlog's display values; kept for the save at
// exit.  A cursor percentage outside 1-100 is refused.
int runViewDialog(HWND parent);
int runBacklogDialog(HWND parent);

// The general options (kept for the save at exit; the quote header edited
// in its stored form, escapes kept) and the ten external programs (written
// to the registry at once).
int runStartupDialog(HWND parent);
int runExecuteDialog(HWND parent);

// The event sounds and the mail account (a new password only after the
// old one was typed); kept for the save at exit.
int runSoundDialog(HWND parent);
int runMailDialog(HWND parent);

// The modem strings (written to the registry at once) and the redial
// options (kept for the save at exit).
int runModemSettingsDialog(HWND parent);
int runRedialDialog(HWND parent);
// One string box: with toFile, written into `section` of the connection
// directory file; else port portIndex's (0-8) saved box, written to the
// registry, after which every session's window reloads its own.
struct StringBoxSet;
int runStringBoxDialog(HWND parent, int portIndex, StringBoxSet* set, LPCSTR section, int toFile);

// The choosers over a path buffer of kChooserBytes bytes: its text starts
// them (an existing file lists that file's folder, anything else the
// current directory) and, on 1, holds the choice.  Listing makes the
// listed folder the process's current directory.
inline constexpr int kChooserBytes = 257;
int runFolderChooser(HWND parent, LPSTR path);
int runFileChooser(HWND parent, LPSTR path, LPCSTR filter);
int runWaveFileChooser(HWND parent, LPSTR path);

// The dialogs as the terminal window opens them (its settings-dialog
// service): the program installs this object.
struct SettingsDialogs;
SettingsDialogs* programSettingsDialogs();

// The line settings of record portIndex (0-8; a network session's index
// edits every network record as one item).  Each record stored, on OK or
// on a switch to another port, is flagged in portSettingsChanged (the save
// at exit) and portApplyPending (its window applies it again); Cancel
// leaves those stored by a switch.  The string-box button edits the
// port's saved string box, written to the registry at once.
int runPortDialog(HWND parent, int portIndex);
// The command icons of the bar, edited on a copy with a pool of removed
// icons; OK writes them to the registry at once and has the bar of
// `parent` (the terminal window that opened the dialog) rebuilt.
int runSmartIconSetupDialog(HWND parent);
// The key table, edited on a working copy: OK puts the copy in force and
// writes QOR.KEY at once.
int runKeyAssignDialog(HWND parent);
