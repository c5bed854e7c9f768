// The pattern every settings dialog follows: centred and filled at
// WM_INITDIALOG with the mouse on the proposed control, OK reading the
// controls back (a refused value keeps the dialog open), Cancel changing
// nothing, Help at the dialog's keyword, and the browse button acting on
// the edit row that has the focus.
#pragma once

#include "shell/framework.h"
#include "win.h"

class SettingsDialog : public VQLModalDialog {
 public:
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCommand(WPARAM wParam, WPARAM id, UINT code, HWND control) override;

 protected:
  // Fills the controls from Settings.
  virtual void fill() = 0;
  // Reads the controls into Settings; false keeps the dialog open.
  virtual bool store() = 0;
  // The dialog's own command ids; true when handled.
  virtual bool onOwnCommand(int /*id*/, UINT /*code*/) { return false; }
  // The chooser of the browse button over a row's text (kChooserBytes).
  virtual int choose(LPSTR /*path*/) { return 0; }

  // Text of an edit row, at most maxChars bytes, never ending inside a
  // double-byte character.
  void readRow(int id, LPSTR output, int maxChars) const;

  UINT helpKeyword = 0;  // 0: no Help button
  int browseFirst = 0;   // the browse-able edit rows, when browseLast >= browseFirst
  int browseLast = -1;

 private:
  void createBrowseButton();
  void browse();
};

// The opener's part: the mouse position kept and put back, the dialog run
// from its template in the resource library.  The dialog's result.
int runSettingsDialog(SettingsDialog* dialog, int templateId, HWND parent);
