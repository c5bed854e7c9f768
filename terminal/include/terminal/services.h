// Services of the program that a terminal window's commands use and that
// come with their own work: the settings dialogs, the capture log, the
// external programs, macros and mail.  The window holds a pointer per
// service, null while it is absent; a command whose service is absent does
// nothing.
#pragma once

#include "win.h"

// The settings dialogs, each modal over `owner`: true when closed with OK
// (the settings then hold the changes).
struct SettingsDialogs {
  virtual ~SettingsDialogs() = default;
  virtual bool runPortDialog(HWND owner, int portIndex) = 0;
  virtual bool runViewDialog(HWND owner) = 0;
  virtual bool runDirectorySettingsDialog(HWND owner) = 0;
  virtual bool runSoundDialog(HWND owner) = 0;
  virtual bool runStartupDialog(HWND owner) = 0;
  virtual bool runModemSettingsDialog(HWND owner) = 0;
  virtual bool runBacklogDialog(HWND owner) = 0;
  virtual bool runKeyAssignDialog(HWND owner) = 0;
  virtual bool runExecuteDialog(HWND owner) = 0;
  virtual bool runMailDialog(HWND owner) = 0;
  virtual bool runRedialDialog(HWND owner) = 0;
  virtual bool runSmartIconSetupDialog(HWND owner) = 0;
};

// The session's capture log.
struct CaptureLog {
  virtual ~CaptureLog() = default;
  virtual void startLogDialog() = 0;
  virtual void stopLog() = 0;
};

// External programs, macro files and mail started from the session.
struct SessionPrograms {
  virtual ~SessionPrograms() = default;
  virtual void runExecuteEntry(int n) = 0;
  virtual void editLog() = 0;
  virtual void runEditor() = 0;
  virtual void editAndSend() = 0;
  virtual void commandShell() = 0;
  virtual void runProgram() = 0;
  virtual void runMacroDialog() = 0;
  virtual void sendMail() = 0;
};

struct LineEditor;
// Creates a line editor for a terminal window's session (null when its
// window cannot be created; the object is then gone).
using LineEditorFactory = LineEditor* (*)(HWND terminal, int session);

// The program's settings dialogs and line-editor maker (null while absent).
extern SettingsDialogs* settingsDialogs;
extern LineEditorFactory lineEditorFactory;
