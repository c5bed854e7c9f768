// The requests a macro sends its terminal window: the ids, their texts and
// what the replies do.
#include <gtest/gtest.h>

#include <string>

#include "engine_harness.h"
#include "resource_ids.h"
#include "shell/settings.h"
#include "win/testing.h"

namespace {

// A piece of macro source and the requests it must cause; the test adds the END itself.
struct RequestCase {
  const char* name;
  std::string source;
  std::string log;  // between STARTED and the last ENDED
};

// Runs each source in a new harness with the same replies and compares the requests in order. For
// LINE_FORMAT the letter gives the first number (N 0, O 1, E 2, S 4) and any other, lower case
// included, gives 0; the last digit maps 1 to 0, 2 to 2 and 3 to 1, so S83 is 4,8,1. An empty text
// gives 0,8,0. DOWNLOAD goes up to 16 and UPLOAD to 12; beyond that nothing is sent and the result
// is 0.
TEST(MacroRequests, InstructionsSendTheirIds) {
  const RequestCase cases[] = {
      {"send and show", "SET_SL $A, \"ab\"\nSEND_S $A\nSHOW_L \"c\\r\\n\"", "SEND ab|SHOW c\r\n"},
      {"log", "LOG_START_L \"cap$P.log\"\nLOG_WRITE_L \"note\"\nLOG_STOP",
       "LOG_START cap$P.log|LOG_WRITE note|LOG_STOP"},
      {"display", "DISPLAY_OFF\nDISPLAY_ON\nDISPLAY_ON2", "DISPLAY_OFF|DISPLAY_ON|DISPLAY_ON"},
      {"line format E71", "SET_SL $A, \"E71\"\nLINE_FORMAT $A", "LINE_FORMAT 2,7,0"},
      {"line format N81", "SET_SL $A, \"N81\"\nLINE_FORMAT $A", "LINE_FORMAT 0,8,0"},
      {"line format lower case", "SET_SL $A, \"e71\"\nLINE_FORMAT $A", "LINE_FORMAT 0,7,0"},
      {"line format O72 S83",
       "SET_SL $A, \"O72\"\nLINE_FORMAT $A\nSET_SL $A, \"S83\"\n"
       "LINE_FORMAT $A\nSET_SL $A, \"\"\nLINE_FORMAT $A",
       "LINE_FORMAT 1,7,2|LINE_FORMAT 4,8,1|LINE_FORMAT 0,8,0"},
      {"download", "DOWNLOAD_L 2, \"f.bin\"\nDOWNLOAD 16\nUPLOAD_L 12, \"g\"",
       "DOWNLOAD 2 f.bin|DOWNLOAD 16|UPLOAD 12 g"},
      {"protocols beyond the direction's send nothing",
       "DOWNLOAD_L 17, \"f\"\nRESULT_TEXT $A\nSEND_S $A\nUPLOAD_L 13, \"f\"\nDOWNLOAD 255",
       "SEND "},
      {"send file by text and by slot",
       "SEND_FILE_L \"up.txt\"\nSET_SL $A, \"C:\\\\dir\\\\a b.txt\"\nSEND_FILE_S $A",
       "SEND_FILE up.txt|SEND_FILE C:\\dir\\a b.txt"},
      // Whether the file exists is the terminal window's to find out.
      {"send file of an empty or missing name",
       "SET_RESULT 6\nSET_SL $A, \"\"\nSEND_FILE_S $A\nSEND_FILE_L \"/no/such/file\"\n"
       "RESULT_TEXT $A\nSEND_S $A",
       "SEND_FILE |SEND_FILE /no/such/file|SEND 6"},
      {"hang up and break", "HANG_UP\nSEND_BREAK", "HANG_UP|CMD " + std::to_string(CMD_SEND_BREAK)},
      {"quit posts close and ends", "QUIT\nSEND_L \"never\"", ""},
      {"backlog show", "BACKLOG_SHOW", "BACKLOG_SHOW"},
      {"backlog hide", "BACKLOG_HIDE", "BACKLOG_HIDE"},
      {"editor", "EDITOR", "EDITOR"},
      {"editor close", "EDITOR_CLOSE", "EDITOR_CLOSE"},
      {"backlog record on", "BACKLOG_RECORD_ON", "BACKLOG_RECORD_ON"},
      {"backlog record off", "BACKLOG_RECORD_OFF", "BACKLOG_RECORD_OFF"},
      {"scripts resume", "SCRIPTS_RESUME", "SCRIPTS_RESUME"},
      {"scripts suspend", "SCRIPTS_SUSPEND", "SCRIPTS_SUSPEND"},
      {"clear recent", "CLEAR_RECENT", "CLEAR_RECENT"},
      // The owner answers DSR on and carrier off.
      {"dsr", "DSR\nRESULT_TEXT $A\nSEND_S $A", "DSR|SEND 1"},
      {"carrier", "CARRIER\nRESULT_TEXT $A\nSEND_S $A", "CARRIER|SEND "},
      // Each text request has its own reply.
      {"recent name", "RECENT_NAME $A\nSEND_S $A", "GET_RECENT|SEND recent.txt"},
      {"entry name", "ENTRY_NAME $A\nSEND_S $A", "GET_ENTRY|SEND Host"},
      {"user id", "USER_ID $A\nSEND_S $A", "GET_USER_ID|SEND guest"},
      {"last access", "LAST_ACCESS $A\nSEND_S $A", "GET_LAST_ACCESS|SEND 26/12/18"},
      {"log name", "LOG_NAME $A\nSEND_S $A", "GET_LOG_NAME|SEND cap.log"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.replies[CMD_QUERY_DSR] = 1;
    h.replies[CMD_QUERY_CARRIER] = 0;
    h.textReplies[CMD_GET_RECENT_FILE_NAME] = "recent.txt";
    h.textReplies[CMD_GET_ENTRY_NAME] = "Host";
    h.textReplies[CMD_GET_ENTRY_USERID] = "guest";
    h.textReplies[CMD_GET_LAST_ACCESS] = "26/12/18";
    h.textReplies[CMD_GET_LOG_NAME] = "cap.log";
    ASSERT_TRUE(h.run(c.source + "\nEND"));
    std::string log = h.takeLog();
    // Starting a macro first logs ENDED, even in a new harness, and then STARTED; the two with
    // their bars are the 14 characters cut off.
    ASSERT_EQ(log.substr(0, 14), "ENDED|STARTED|");
    log = log.substr(14);
    // Without this check a shorter log would make the unsigned size() - 5 below wrap round.
    ASSERT_GE(log.size(), 5u);
    // Cuts the last "ENDED" but leaves the bar before it, hence the "|" added to a log that is not
    // empty. For QUIT nothing but "ENDED" remains.
    EXPECT_EQ(log.substr(0, log.size() - 5), c.log.empty() ? "" : c.log + "|");
  }
}

// The close request is posted and not sent, so the log above does not show it; it has to be taken
// from the owner's message queue.
TEST(MacroRequests, QuitPostsCloseToTheOwner) {
  EngineHarness h;
  ASSERT_TRUE(h.run("QUIT\nEND"));
  MSG message{};
  ASSERT_TRUE(PeekMessage(&message, h.owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(message.wParam), CMD_CLOSE);
}

// A reply's low 16 bits become the result: 0x10005 gives 5, which also takes BRANCH to its first
// label. CARRIER turns any reply other than 0 into 1, here 7. A text reply longer than a slot is
// cut to 127 bytes, unlike an environment value, which is then refused.
TEST(MacroRequests, RepliesBecomeResultsAndSlots) {
  EngineHarness h;
  h.replies[CMD_DOWNLOAD_FILE_FIRST + 3] = 0x10005;  // the low 16 bits count
  h.replies[CMD_QUERY_CARRIER] = 7;
  h.textReplies[CMD_GET_LOG_NAME] = std::string(200, 'L');  // longer than a slot
  ASSERT_TRUE(
      h.run("DOWNLOAD 3\nRESULT_TEXT $A\nBRANCH y, n\nn: END\n"
            "y: CARRIER\nRESULT_TEXT $B\nLOG_NAME $C\nEND"));
  EXPECT_EQ(h.slot(0), "5");
  EXPECT_EQ(h.slot(1), "1");
  EXPECT_EQ(h.slot(2), std::string(127, 'L'));
}

// A reply of 1 to CONNECT_L ends the macro at once, so the SEND_L after it is not reached.
TEST(MacroRequests, ConnectReplyEndsTheMacro) {
  EngineHarness h;
  h.replies[CMD_CONNECT_BY_NAME] = 1;
  ASSERT_TRUE(h.run("CONNECT_L \"host\"\nSEND_L \"never\"\nEND"));
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|CONNECT host|ENDED");
}

// With the setting off, the owner is not even asked for the password: the slot keeps its text, a
// box appears and the macro ends before "on" is sent. With it on, the reply goes into the slot and
// the macro continues.
TEST(MacroRequests, PasswordNeedsTheSetting) {
  for (int enabled = 0; enabled < 2; ++enabled) {
    SCOPED_TRACE(enabled);
    Settings.Startup.EnableMacroPassword = enabled;
    EngineHarness h;
    h.textReplies[CMD_GET_ENTRY_PASSWORD] = "secret";
    ASSERT_TRUE(h.run("SET_SL $A, \"keep\"\nPASSWORD $A\nSEND_L \"on\"\nEND"));
    auto boxes = TakeMessageBoxRecords();
    if (enabled) {
      EXPECT_EQ(h.slot(0), "secret");
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(h.takeLog(), "ENDED|STARTED|GET_PASSWORD|SEND on|ENDED");
    } else {
      EXPECT_EQ(h.slot(0), "keep");
      ASSERT_EQ(boxes.size(), 1u);
      // Both flags must be set; the mask lets other bits of the box's type differ.
      EXPECT_EQ(boxes[0].type & (MB_SYSTEMMODAL | MB_ICONSTOP), UINT(MB_SYSTEMMODAL | MB_ICONSTOP));
      EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED");
    }
  }
  // Settings is shared by the whole process, so the value is put back for the tests that follow.
  Settings.Startup.EnableMacroPassword = 0;
}

// Pausing holds back execution but not reception: the byte fed during the pause still satisfies
// WAIT_BYTE, and both sends follow as soon as the macro is resumed.
TEST(MacroRequests, CommandsReceivedByTheEngine) {
  EngineHarness h;
  ASSERT_TRUE(h.run("WAIT_BYTE 100\nSEND_L \"a\"\nSEND_L \"b\"\nEND"));
  SendMessage(h.engine->window(), WM_COMMAND, CMD_MACRO_PAUSE, 0);
  h.feed("x");  // the byte ends the wait; nothing runs while paused
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED");
  // Closing the debugger resumes, as the debugger's close notice does.
  SendMessage(h.engine->window(), WM_COMMAND, CMD_MACRO_DEBUG_CLOSED, 0);
  EXPECT_EQ(h.takeLog(), "SEND a|SEND b|ENDED");
}

// The first macro's ENDED comes before the second one's STARTED, and nothing after CHAIN_L runs.
// This holds even when the named file is missing: the macro is over all the same, with a box and
// no new STARTED.
TEST(MacroRequests, ChainEndsThisMacroAndStartsTheNamedOne) {
  EngineHarness h;
  ASSERT_TRUE(h.run("SEND_L \"second\"\nEND", "second"));
  // Empties the log of the run that only served to write second.mbc.
  h.takeLog();
  ASSERT_TRUE(h.run("CHAIN_L \"" + h.path("second.mbc") + "\"\nSEND_L \"never\"\nEND"));
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED|STARTED|SEND second|ENDED");
  ASSERT_TRUE(h.run("CHAIN_L \"" + h.path("missing") + "\"\nSEND_L \"never\"\nEND"));
  EXPECT_EQ(h.takeLog(), "ENDED|STARTED|ENDED");
  EXPECT_EQ(TakeMessageBoxRecords().size(), 1u);
}

}  // namespace
