// The commands a user gives the terminal window through keys, command
// icons and menus: the backlog pane's scrolling and search, the log, the
// programs, the string box, the line editor, the menus and the settings
// dialogs with their steps after OK.  Commands whose pane or service is
// absent do nothing.
#include <cstring>

#include "shell/choosers.h"
#include "shell/dialog_support.h"
#include "shell/help.h"
#include "shell/main_windows.h"
#include "shell/resource.h"
#include "shell/routing.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal/panes.h"
#include "terminal/services.h"
#include "terminal/terminal_window.h"
#include "terminal_sender.h"

// Runs user commands by offering each one to a chain of handlers: backlog, settings dialogs, fonts
// and colours first, then the menu letters, two numbered command ranges and a final switch. In the
// handlers here, true means that the command was recognised, not that it had an effect, so a
// missing pane or service still gives true; false leaves the command to the caller. The two
// pointers start as null and are tested before use. Some settings changes are passed on to every
// session as further commands, so that other windows follow.
SettingsDialogs* settingsDialogs = nullptr;
LineEditorFactory lineEditorFactory = nullptr;

namespace {

constexpr int kSearchTextChars = 40;
constexpr int kTitleBytes = 80;

struct MenuLetter {
  UINT command;
  char letter;
};
constexpr MenuLetter kMenuLetters[] = {
    {CMD_OPEN_MENU_P, 'P'}, {CMD_OPEN_MENU_E, 'E'}, {CMD_OPEN_MENU_D, 'D'}, {CMD_OPEN_MENU_U, 'U'},
    {CMD_OPEN_MENU_L, 'L'}, {CMD_OPEN_MENU_O, 'O'}, {CMD_OPEN_MENU_H, 'H'}, {CMD_OPEN_MENU_M, 'M'},
};

void sendToEverySession(UINT command) {
  for (int s = 1; s <= kSessionCount; ++s) sendToPortWindow(s, command, 0, 0);
}

}  // namespace

bool TerminalWindow::runUserCommand(UINT command, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // The chain stops at the first handler that returns true, so a command taken by an earlier one
  // never reaches the tests below.
  if (runBacklogCommand(command, lParam) || runSettingsDialog(command) || runFontCommand(command) ||
      runColourCommand(command)) {
    return true;
  }
  for (const MenuLetter& m : kMenuLetters) {
    if (m.command == command) {
      // SC_KEYMENU with a letter opens the menu with that mnemonic, as Alt and the letter would.
      // It is posted, so this command has returned before the menu takes over the message loop.
      PostMessage(window(), WM_SYSCOMMAND, SC_KEYMENU, m.letter);
      return true;
    }
  }
  // The distance from the first command is the button's number, the same i that
  // StringBoxStrip::rebuild added when it made the button: CMD_STRING_BOX_FIRST + 3 sends text 3.
  if (command >= CMD_STRING_BOX_FIRST && command < CMD_STRING_BOX_FIRST + kStringBoxButtons) {
    if (stringBox != nullptr)
      stringBox->sendStringBoxText(static_cast<int>(command - CMD_STRING_BOX_FIRST));
    return true;
  }
  if (command >= CMD_EXECUTE_FIRST && command < CMD_EXECUTE_FIRST + 10) {
    if (programs != nullptr)
      programs->runExecuteEntry(static_cast<int>(command - CMD_EXECUTE_FIRST));
    return true;
  }
  switch (command) {
    case CMD_PREFIX_KEY:
      return true;  // only a key makes it a prefix
    case CMD_ESCAPE:
      // Escape is offered in a fixed order: to the backlog pane while it has a selection, then to
      // whatever can be cancelled, and only then is it typed. The 0 passed to chooseCancel rules
      // out the popup, so a choice is shown in the cancel selector.
      if (backlogPane != nullptr && backlogPane->hasSelection()) {
        backlogPane->paneCommand(KEY_ESCAPE, 0);
      } else if (chooseCancel(0) == 0 && lParam != 0) {
        typeKeyCharacters(lParam, true);  // lParam 0: not from a key, nothing to type
      }
      return true;
    case CMD_NET_SELECT:
      if (terminalServices.directory != nullptr) terminalServices.directory->openNetSelect();
      return true;
    case CMD_RECENT_FILE_NAME_MENU:
      showRecentNameMenu();
      return true;
    case CMD_LOG_START_DIALOG:
      if (captureLog != nullptr) captureLog->startLogDialog();
      return true;
    case CMD_HELP:
      showHelp(window(), 0);
      return true;
    case CMD_LINE_EDITOR:
      // The command works as a toggle: an open editor is closed, otherwise the factory is asked
      // for one with this session's number and the line history.
      if (lineEditorWindow != nullptr) {
        lineEditorWindow->close();
      } else if (lineEditorFactory != nullptr) {
        lineEditorWindow = lineEditorFactory(window(), session, lineHistory);
      }
      return true;
    case CMD_RUN_MACRO_DIALOG:
    case CMD_EDIT_LOG:
    case CMD_RUN_EDITOR:
    case CMD_EDIT_AND_SEND:
    case CMD_COMMAND_SHELL:
    case CMD_RUN_PROGRAM:
    case CMD_SEND_MAIL:
      if (programs == nullptr) return true;
      if (command == CMD_RUN_MACRO_DIALOG) programs->runMacroDialog();
      if (command == CMD_EDIT_LOG) programs->editLog();
      if (command == CMD_RUN_EDITOR) programs->runEditor();
      if (command == CMD_EDIT_AND_SEND) programs->editAndSend();
      if (command == CMD_COMMAND_SHELL) programs->commandShell();
      if (command == CMD_RUN_PROGRAM) programs->runProgram();
      if (command == CMD_SEND_MAIL) programs->sendMail();
      return true;
    case CMD_ABOUT:
      showAbout();
      return true;
    case CMD_MACRO_DEBUG_OPEN:
    case CMD_MACRO_DEBUG_CLOSE:
      if (macroEngine != nullptr) macroEngine->postCommand(command, 0);
      // receivePaused is cleared even when there is no macro engine to pass the command to.
      if (command == CMD_MACRO_DEBUG_CLOSE) receivePaused = 0;
      return true;
    default:
      return false;
  }
}

// The backlog pane's commands (Table A).
bool TerminalWindow::runBacklogCommand(UINT command, LPARAM lParam) {
  switch (command) {
    case CMD_BACKLOG_TOP:
    case CMD_BACKLOG_BOTTOM:
    case CMD_BACKLOG_LINE_DOWN:
    case CMD_BACKLOG_LINE_UP:
    case CMD_BACKLOG_PAGE_UP:
    case CMD_BACKLOG_PAGE_DOWN:
    case CMD_BACKLOG_GROW:
    case CMD_BACKLOG_SHRINK:
    case CMD_BACKLOG_LINE_DOWN_REPEAT:
    case CMD_BACKLOG_LINE_UP_REPEAT:
    case CMD_BACKLOG_SEARCH_BACK:
    case CMD_BACKLOG_SEARCH_FORWARD:
    case CMD_BACKLOG_LOAD:
    case CMD_BACKLOG_WINDOW:
    case CMD_BACKLOG_KEYBOARD:
      break;
    case CMD_COPY_OR_TYPE:
    case CMD_COPY_OR_TYPE_2:
      if (backlogPane != nullptr && backlogPane->hasSelection()) {
        backlogPane->paneCommand(CMD_BACKLOG_COPY, command == CMD_COPY_OR_TYPE_2 ? 1 : 0);
      } else if (lParam != 0) {
        typeKeyCharacters(lParam, false);  // lParam 0: not from a key, nothing to type
      }
      return true;
    default:
      return false;
  }
  BacklogPane* pane = backlogPane;
  if (pane == nullptr) return true;
  switch (command) {
    case CMD_BACKLOG_TOP:
      pane->scrollToTop();
      break;
    case CMD_BACKLOG_BOTTOM:
      pane->scrollToBottom();
      break;
    case CMD_BACKLOG_LINE_DOWN:
    case CMD_BACKLOG_LINE_UP:
      // A line step asked for while another is running is dropped. repeatBacklogStep holds the
      // same guard for its whole run, so single steps that arrive through its message pump are
      // dropped too.
      if (scrollGuard) break;
      scrollGuard = 1;
      command == CMD_BACKLOG_LINE_DOWN ? pane->scrollLineDown() : pane->scrollLineUp();
      scrollGuard = 0;
      break;
    case CMD_BACKLOG_PAGE_UP:
      pane->scrollPageUp();
      break;
    case CMD_BACKLOG_PAGE_DOWN:
      pane->scrollPageDown();
      break;
    case CMD_BACKLOG_GROW:
      pane->growPane();
      break;
    case CMD_BACKLOG_SHRINK:
      pane->shrinkPane();
      break;
    case CMD_BACKLOG_LINE_DOWN_REPEAT:
    case CMD_BACKLOG_LINE_UP_REPEAT:
      repeatBacklogStep(command == CMD_BACKLOG_LINE_DOWN_REPEAT);
      break;
    case CMD_BACKLOG_SEARCH_BACK:
      if (pane->isShown()) searchBacklogWithInput(false);
      break;
    case CMD_BACKLOG_SEARCH_FORWARD:
      // editQuoteHeader is asked first, even for a hidden pane, and only its 0 lets the search go
      // on. The backward search has no such step.
      if (pane->editQuoteHeader() == 0 && pane->isShown()) searchBacklogWithInput(true);
      break;
    case CMD_BACKLOG_LOAD: {
      char title[kTitleBytes];
      loadText(IDS_BACKLOG_LOAD_TITLE, title, sizeof title);
      char path[kChooserPathBytes] = "";
      if (chooseOpenFile(window(), Settings.Directory.Log, title, path)) pane->reloadBacklog(path);
      break;
    }
    case CMD_BACKLOG_WINDOW:
      pane->openBacklogWindow();
      break;
    case CMD_BACKLOG_KEYBOARD:
      pane->enterKeyboardMode();
      break;
    default:
      break;
  }
  return true;
}

// While the port is open and Shift is held, one line step at a time under
// the scroll guard, with one queued message handled between steps; a
// nested call (the pumping is already under way) stops after its first
// step.
void TerminalWindow::repeatBacklogStep(bool down) {
  // The earlier value is kept and put back at the end, so a nested call does not release the guard
  // that its outer call still relies on.
  const int32_t outerGuard = scrollGuard;
  scrollGuard = 1;
  // All three conditions are read afresh in each round, because the message handled in the last
  // one may have closed the port, removed the pane or brought the release of Shift.
  while (portOpen && backlogPane != nullptr && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    const int moved = down ? backlogPane->scrollLineDown() : backlogPane->scrollLineUp();
    // A step that moved nothing ends the repeat, so holding Shift at the end of the backlog does
    // not keep the loop running.
    if (!moved || pumpNesting != 0) break;
    ++pumpNesting;
    pumpMessage();
    --pumpNesting;
  }
  scrollGuard = outerGuard;
}

void TerminalWindow::searchBacklogWithInput(bool forward) {
  // The input box is given sizeof searchText as its limit, so the member has to stay an array of
  // 40 characters plus the terminator. The pane is tested only after the box returns, so the
  // search uses the pane that exists then.
  static_assert(sizeof searchText == kSearchTextChars + 1);
  const char* title = forward ? "前方検索" : "後方検索";
  if (runTextInput(window(), sizeof searchText, searchText, title) && backlogPane != nullptr) {
    backlogPane->searchBacklog(searchText, forward ? 1 : 0);
  }
}

// The received file names at the mouse, oldest first.
void TerminalWindow::showRecentNameMenu() {
  // TerminalSender overrides these methods as private, so they are called through the SendHost
  // base.
  SendHost* host = sender;
  if (host == nullptr) return;
  const int count = host->recentNameCount();
  if (count <= 0) return;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  // The second limit keeps the command numbers inside the range set aside for recent names,
  // whatever the count says. Name i gets SEND_RECENT_NAME_FIRST + i, and the choice comes back to
  // the window as a WM_COMMAND.
  for (int i = 0; i < count && i < static_cast<int>(SEND_RECENT_NAME_COUNT); ++i) {
    char name[SEND_PATH_BYTES] = "";
    host->recentName(i, name);
    AppendMenu(menu, MF_STRING, SEND_RECENT_NAME_FIRST + i, name);
  }
  POINT at{};
  GetCursorPos(&at);
  clickTaken = 1;
  TrackPopupMenu(menu, TPM_LEFTALIGN, at.x, at.y, 0, window(), nullptr);
  clickTaken = 0;
  DestroyMenu(menu);
}

// Table B's settings dialogs and their steps after OK.
bool TerminalWindow::runSettingsDialog(UINT command) {
  SettingsDialogs* d = settingsDialogs;
  HWND w = window();
  switch (command) {
    case CMD_PORT_DIALOG:
      // The dialog counts ports from 0, so session 1 edits port 0. After OK all sessions are told,
      // not just the one whose window opened the dialog.
      if (d != nullptr && d->runPortDialog(w, session - 1))
        sendToEverySession(CMD_APPLY_PORT_SETTINGS);
      return true;
    case CMD_VIEW_DIALOG: {
      // Read before the dialog can change them, so that the string boxes are rebuilt only when one
      // of the two differs; a rebuild closes and remakes the buttons.
      const int stringBoxShown = Settings.View.StringBox;
      const int stringBoxType = Settings.View.StringBoxType;
      if (d == nullptr || !d->runViewDialog(w)) return true;
      if (Settings.View.StringBox != stringBoxShown ||
          Settings.View.StringBoxType != stringBoxType) {
        sendToEverySession(CMD_STRING_BOX_REBUILD);
      }
      if (!fitWindowToEntry()) {
        tellScreenPane(CMD_SCREEN_RELAYOUT);
        if (backlogPane != nullptr) backlogPane->applyViewSpacing();
      }
      return true;
    }
    case CMD_STARTUP_DIALOG:
      if (d != nullptr && d->runStartupDialog(w) && smartIconBar != nullptr)
        smartIconBar->relayout();
      return true;
    case CMD_BACKLOG_DIALOG:
      // The pane is tested last, after the dialog has closed, so the spacing goes to the pane that
      // exists at that point.
      if (d != nullptr && d->runBacklogDialog(w) && backlogPane != nullptr) {
        backlogPane->applyBacklogSpacing();
      }
      return true;
    case CMD_DIRECTORY_DIALOG:
      if (d != nullptr) d->runDirectorySettingsDialog(w);
      return true;
    case CMD_SOUND_DIALOG:
      if (d != nullptr) d->runSoundDialog(w);
      return true;
    case CMD_MODEM_DIALOG:
      if (d != nullptr) d->runModemSettingsDialog(w);
      return true;
    case CMD_KEY_DIALOG:
      if (d != nullptr) d->runKeyAssignDialog(w);
      return true;
    case CMD_EXECUTE_DIALOG:
      if (d != nullptr) d->runExecuteDialog(w);
      return true;
    case CMD_MAIL_DIALOG:
      if (d != nullptr) d->runMailDialog(w);
      return true;
    case CMD_REDIAL_DIALOG:
      if (d != nullptr) d->runRedialDialog(w);
      return true;
    case CMD_SMART_ICON_DIALOG:
      if (d != nullptr) d->runSmartIconSetupDialog(w);
      return true;
    default:
      return false;
  }
}

// The screen pane the window holds (not a child found by its text, which
// is the resource's and differs by language).
void TerminalWindow::tellScreenPane(UINT command) {
  // SendMessage returns after the pane has handled the command, so in the view dialog's steps the
  // screen relayout comes before the backlog spacing. With no screen pane nothing is sent.
  if (HWND pane = screenWindow()) SendMessage(pane, WM_COMMAND, command, 0);
}
