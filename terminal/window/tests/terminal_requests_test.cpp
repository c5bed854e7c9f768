// The requests the terminal window answers for its panes, the dialler,
// the directory and the macro interpreter: each reaches its pane or
// service, a request to a missing one answers 0, and texts written into a
// caller's buffer stop at its size with whole characters.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "shell/resource.h"
#include "shell/settings.h"
#include "terminal/commands.h"
#include "terminal_session_fixture.h"
#include "testsupport/loopback.h"

namespace termtest {
namespace {

using RequestTest = SessionFixture;

constexpr char kKanji[] = "\x8A\xBF";  // one double-byte character (Shift-JIS)

struct Request {
  UINT id;
  const char* text;  // lParam: the text, or 0 when null
};

TEST_F(RequestTest, RequestsReachTheirPanes) {
  struct Case {
    Request request;
    Transcript log;
    LRESULT result;
  };
  const Case cases[] = {
      {{CMD_STRING_BOX_REBUILD, nullptr}, {"string box rebuild"}, 0},
      {{CMD_ICONS_CLOSE, nullptr}, {"bar destroy buttons"}, 0},
      {{CMD_ICONS_REBUILD, nullptr}, {"bar rebuild buttons"}, 0},
      {{CMD_BACKLOG_RECORD_ON, nullptr}, {"backlog record on"}, 0},
      {{CMD_BACKLOG_RECORD_OFF, nullptr}, {"backlog record off"}, 0},
      {{CMD_BACKLOG_SHOW, nullptr}, {"backlog show"}, 0},
      {{CMD_BACKLOG_HIDE, nullptr}, {"backlog hide"}, 0},
      {{CMD_SCRIPTS_RESUME, nullptr}, {"scripts resume"}, 0},
      {{CMD_SCRIPTS_SUSPEND, nullptr}, {"scripts suspend"}, 0},
      {{CMD_CLEAR_RECENT_FILE_NAMES, nullptr}, {"file names clear"}, 0},
      {{CMD_LOG_START, "$P$M$D.LOG"}, {"log start $P$M$D.LOG"}, 0},
      {{CMD_LOG_WRITE, "a line"}, {"log write a line"}, 0},
      {{CMD_LOG_STOP, nullptr}, {"log stop", "bar letters"}, 0},
      {{CMD_CONNECT_BY_NAME, "Host A"}, {"directory connect Host A"}, 1},
      {{CMD_MACRO_PAUSE, nullptr}, {"macro command 052C"}, 0},
      {{CMD_MACRO_RESUME, nullptr}, {"macro command 052D"}, 0},
      {{CMD_MACRO_DEBUG_CLOSED, nullptr}, {"macro command 1C02"}, 0},
      {{CMD_MACRO_STARTED, nullptr}, {"bar icon down 0522", "bar letters"}, 0},
      {{CMD_MACRO_ENDED, nullptr}, {"bar icon up 0522", "bar letters"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.id);
    fakes_.take();
    EXPECT_EQ(request(c.request.id, c.request.text), c.result);
    EXPECT_EQ(fakes_.take(), c.log);
    if (c.request.id == CMD_MACRO_PAUSE) {
      EXPECT_EQ(w_->receivePaused, 1);
    }
    if (c.request.id == CMD_MACRO_RESUME || c.request.id == CMD_MACRO_DEBUG_CLOSED) {
      EXPECT_EQ(w_->receivePaused, 0);
    }
  }
  // The directory that was already open: 0.
  fakes_.directory.created = 0;
  EXPECT_EQ(request(CMD_CONNECT_BY_NAME, "Host A"), 0);
  // A search in the backlog keeps it shown.
  fakes_.backlog.searching = true;
  fakes_.take();
  command(CMD_BACKLOG_HIDE);
  EXPECT_TRUE(fakes_.take().empty());
  // The line editor closes and is forgotten.
  FakeLineEditor editor(fakes_.log, w_);
  w_->lineEditorWindow = &editor;
  command(CMD_LINE_EDITOR_CLOSE);
  EXPECT_EQ(fakes_.take(), Transcript{"editor close"});
  EXPECT_EQ(w_->lineEditorWindow, nullptr);
}

// Every request answers 0 and does nothing when its pane or service is
// missing, with a pointer and with lParam 0; text requests give an empty
// text.
TEST_F(RequestTest, MissingPanesAnswerZero) {
  StandIns::remove(w_);
  NetEntry entry{};
  lstrcpyn(entry.TelNo, "127.0.0.1", sizeof entry.TelNo);
  const BYTE format[3] = {NOPARITY, 8, ONESTOPBIT};
  const void* pointers[] = {nullptr, &entry, "text", format};
  const UINT ids[] = {CMD_STRING_BOX_REBUILD,
                      CMD_ICONS_CLOSE,
                      CMD_ICONS_REBUILD,
                      CMD_BACKLOG_RECORD_ON,
                      CMD_BACKLOG_RECORD_OFF,
                      CMD_BACKLOG_SHOW,
                      CMD_BACKLOG_HIDE,
                      CMD_SCRIPTS_RESUME,
                      CMD_SCRIPTS_SUSPEND,
                      CMD_CLEAR_RECENT_FILE_NAMES,
                      CMD_LOG_START,
                      CMD_LOG_WRITE,
                      CMD_LOG_STOP,
                      CMD_CONNECT_BY_NAME,
                      CMD_MACRO_PAUSE,
                      CMD_MACRO_RESUME,
                      CMD_MACRO_DEBUG_CLOSED,
                      CMD_MACRO_STARTED,
                      CMD_MACRO_ENDED,
                      CMD_LINE_EDITOR_CLOSE,
                      CMD_LINE_EDITOR_CLOSED,
                      CMD_CANCEL_SELECTOR_CLOSED,
                      CMD_DIAL,
                      CMD_DIALER_CLOSED,
                      CMD_CALL_HOST,
                      CMD_DONE_CALL_HOST,
                      CMD_TAPI_DIAL,
                      CMD_CANCEL_BACKLOG,
                      CMD_CANCEL_MACRO,
                      CMD_CANCEL_TRANSFER,
                      CMD_CANCEL_LOGIN,
                      CMD_POPUP_CANCEL_BACKLOG,
                      CMD_POPUP_CANCEL_MACRO,
                      CMD_POPUP_CANCEL_TRANSFER,
                      CMD_POPUP_CANCEL_LOGIN,
                      CMD_QUERY_ACTIVITY,
                      CMD_DOWNLOAD,
                      CMD_UPLOAD,
                      CMD_DOWNLOAD_FIRST,
                      CMD_UPLOAD_FIRST + 12,
                      CMD_DOWNLOAD_FILE_FIRST,
                      CMD_UPLOAD_FILE_FIRST + 12,
                      CMD_SET_LINE_FORMAT,
                      CMD_STRING_BOX_RELOAD,
                      CMD_ONLINE,
                      CMD_OFFLINE};
  w_->downloadProtocol = 1;
  w_->uploadProtocol = 1;
  for (UINT id : ids) {
    for (const void* lParam : pointers) {
      SCOPED_TRACE(std::to_string(id) + (lParam == nullptr ? " with 0" : " with a pointer"));
      EXPECT_EQ(request(id, lParam), 0);
    }
  }
  EXPECT_EQ(w_->activity.transfer, 0);
  EXPECT_EQ(w_->activity.dialling, 0);
  const UINT texts[] = {CMD_GET_ENTRY_NAME,  CMD_GET_ENTRY_USERID, CMD_GET_ENTRY_PASSWORD,
                        CMD_GET_LAST_ACCESS, CMD_GET_LOG_NAME,     CMD_GET_RECENT_FILE_NAME};
  w_->online = 1;
  sessionRecords[0] = NetEntry{};
  for (UINT id : texts) {
    SCOPED_TRACE(id);
    char buffer[kRequestTextBytes];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(request(id, buffer), 0);
    if (id == CMD_GET_LAST_ACCESS) continue;  // the time 0 is still a time
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(command(id, 0), 0);
  }
  w_->online = 0;
}

TEST_F(RequestTest, EntryTextsWhileOnlineOnly) {
  NetEntry& entry = sessionRecords[0];
  lstrcpyn(entry.Name, "Host \x8A\xBF", sizeof entry.Name);
  lstrcpyn(entry.Password, "secret", sizeof entry.Password);
  // A name that fills its field without a terminator.
  std::memset(entry.UserID, 'u', sizeof entry.UserID);
  entry.prevAccess = 946782245;  // 2000-01-02 03:04:05 UTC
  const time_t when = entry.prevAccess;
  struct tm local {};
  localtime_r(&when, &local);
  char weekday[32] = "";
  loadText(IDS_WEEKDAY + static_cast<UINT>(local.tm_wday), weekday, sizeof weekday);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%y/%m/%d(", &local);
  std::strftime(time, sizeof time, ") %H:%M:%S", &local);
  const std::string stamp = std::string(date) + weekday + time;
  struct Case {
    UINT id;
    std::string online;
  };
  const Case cases[] = {
      {CMD_GET_ENTRY_NAME, "Host \x8A\xBF"},
      {CMD_GET_ENTRY_USERID, std::string(sizeof entry.UserID, 'u')},
      {CMD_GET_ENTRY_PASSWORD, "secret"},
      {CMD_GET_LAST_ACCESS, stamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buffer[kRequestTextBytes];
    w_->online = 0;
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(request(c.id, buffer), 0);
    EXPECT_STREQ(buffer, "") << "offline the entry's texts are not given";
    w_->online = 1;
    EXPECT_EQ(request(c.id, buffer), 0);
    EXPECT_EQ(std::string(buffer), c.online);
  }
  w_->online = 0;
}

// Names chosen by the host or the user reach the caller's buffer cut at
// kRequestTextBytes with the terminator, never inside a double-byte
// character.
TEST_F(RequestTest, BufferTextsStopAtTheLimitWithWholeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t length;  // what the caller gets
  };
  const Case cases[] = {
      {"short", "RECV.DAT", 8},
      {"exactly the limit", std::string(kRequestTextBytes - 1, 'a'), kRequestTextBytes - 1},
      {"a long name", std::string(200, 'a'), kRequestTextBytes - 1},
      {"a double-byte character ends at the limit",
       std::string(kRequestTextBytes - 3, 'a') + kKanji, kRequestTextBytes - 1},
      {"a double-byte character across the limit", std::string(kRequestTextBytes - 2, 'a') + kKanji,
       kRequestTextBytes - 2},
      {"double-byte text throughout",
       [] {
         std::string s;
         while (s.size() < 300) s += kKanji;
         return s;
       }(),
       kRequestTextBytes - 2},
  };
  for (UINT id : {CMD_GET_RECENT_FILE_NAME, CMD_GET_LOG_NAME}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (id == CMD_GET_LOG_NAME ? " (log)" : " (file)"));
      fakes_.scripts.newest = c.text;
      fakes_.captureLog.path = c.text;
      char buffer[3 * kRequestTextBytes];
      std::memset(buffer, 'Z', sizeof buffer);
      fakes_.take();
      EXPECT_EQ(request(id, buffer), 0);
      EXPECT_EQ(std::strlen(buffer), c.length);
      EXPECT_EQ(std::string(buffer), c.text.substr(0, c.length));
      EXPECT_EQ(std::string(buffer + kRequestTextBytes, sizeof buffer - kRequestTextBytes),
                std::string(sizeof buffer - kRequestTextBytes, 'Z'));
      EXPECT_EQ(fakes_.take(), Transcript{(id == CMD_GET_LOG_NAME ? "log name " : "file name ") +
                                          std::to_string(kRequestTextBytes)});
    }
  }
}

TEST_F(RequestTest, StringBoxReloadKeepsTheEntrysBoxWhileOnline) {
  Settings.View.StringBox = 1;
  lstrcpyn(Settings.SavedStringBox[0].title[0], "saved", kStringBoxTitleBytes);
  lstrcpyn(Settings.Port[0].stringBox.title[0], "entry", kStringBoxTitleBytes);
  struct Case {
    int online;
    const char* title;
    Transcript log;
  };
  const Case cases[] = {{1, "entry", {}}, {0, "saved", {"string box relayout"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    w_->online = c.online;
    fakes_.take();
    command(CMD_STRING_BOX_RELOAD);
    EXPECT_STREQ(Settings.Port[0].stringBox.title[0], c.title);
    EXPECT_EQ(fakes_.take(), c.log);
  }
  w_->online = 0;
}

// The send path reaches the line editor, the macro interpreter and the
// command-icon bar through the window's panes; the line gets nothing
// typed while the editor is open.
TEST_F(RequestTest, SendPathGoesThroughThePanes) {
  FakeLineEditor editor(fakes_.log, w_);
  w_->lineEditorWindow = &editor;
  fakes_.take();
  w_->typeChar('x');
  EXPECT_EQ(fakes_.take(), Transcript{"editor char x"});
  w_->lineEditorWindow = nullptr;
  // The CR delay holds the macro interpreter while it is waited out.
  command(CMD_SET_CR_DELAY, 1);
  w_->typeChar('\r');
  EXPECT_EQ(fakes_.take(), (Transcript{"macro hold", "macro go on"}));
  EXPECT_EQ(pty_->receive(1, 30000), "\r");
  command(CMD_SET_CR_DELAY, 0);
  // A text-file send shows on its icon and in the activity letters.
  const std::string path = *folder_ / "send.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("hi\r\n", f);
    std::fclose(f);
  }
  fakes_.take();
  request(CMD_SEND_TEXT_FILE, path.c_str());
  EXPECT_EQ(fakes_.take(),
            (Transcript{"bar icon down 0514", "bar letters", "bar icon up 0514", "bar letters"}));
  EXPECT_EQ(pty_->receive(3, 30000), "hi\r");
}

// The core's connect notices, caught by a window standing for the
// dialler's.
std::vector<UINT> notices;
LRESULT CALLBACK noticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CORE_CONNECT_RESULT) notices.push_back(message);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// CMD_CALL_HOST runs only for an entry of the open dialler's own request
// (one it may have freed is never read), on a network session of the
// real core.
TEST_F(RequestTest, CallHostOnlyForAnEntryOfTheDiallersRequest) {
  uint16_t ownPort = 0, strayPort = 0;
  const int own = qor::testing::listenLoopback(4, &ownPort);
  const int stray = qor::testing::listenLoopback(4, &strayPort);
  ASSERT_GE(own, 0);
  ASSERT_GE(stray, 0);
  const int session = serialPortCount + 1;
  TerminalWindow* net = open(session);
  ASSERT_NE(net, nullptr);
  WNDCLASS wc{};
  wc.lpfnWndProc = noticeProc;
  wc.lpszClassName = "QorDiallerNotices";
  RegisterClass(&wc);
  HWND target =
      CreateWindow("QorDiallerNotices", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  notices.clear();
  NetEntry ownEntry{}, strayEntry{};
  lstrcpyn(ownEntry.TelNo, "127.0.0.1", sizeof ownEntry.TelNo);
  lstrcpyn(ownEntry.portSettings.telnetPort, std::to_string(ownPort).c_str(),
           sizeof ownEntry.portSettings.telnetPort);
  strayEntry = ownEntry;
  lstrcpyn(strayEntry.portSettings.telnetPort, std::to_string(strayPort).c_str(),
           sizeof strayEntry.portSettings.telnetPort);
  FakeDialer dialer(fakes_.log, net, target);
  dialer.entries = {&ownEntry};
  auto call = [&](const NetEntry* entry) {
    return SendMessage(net->window(), WM_COMMAND, CMD_CALL_HOST, reinterpret_cast<LPARAM>(entry));
  };
  // Without a dialler nothing is called.
  EXPECT_EQ(call(&ownEntry), 0);
  net->dialerWindow = &dialer;
  EXPECT_EQ(call(&strayEntry), 0);
  EXPECT_EQ(call(nullptr), 0);
  EXPECT_EQ(call(&ownEntry), 0);
  const int peer = qor::testing::acceptWithin(own, 30000);
  EXPECT_GE(peer, 0);
  EXPECT_TRUE(pumpUntil([&] { return !notices.empty(); }));
  // The stray entry's host was never called: its listener has nothing.
  EXPECT_LT(qor::testing::acceptWithin(stray, 0), 0);
  net->dialerWindow = nullptr;
  qor::testing::closeFd(peer);
  qor::testing::closeFd(own);
  qor::testing::closeFd(stray);
  DestroyWindow(target);
}

}  // namespace
}  // namespace termtest
