// qordialog over the port dialog: what OK stores (read back by a fresh
// start), the two input checks, switching ports, the network item, the
// start-up port, the lists, the string-box button, Cancel, and a picture
// in each language.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qordialog_run.h"
#include "testsupport/save_probes.h"

namespace {

using namespace qordialog_run;

constexpr const char* kNetworkRow = "5";  // after COM1 to COM5

// OK stores every control of the port in the record: a fresh start shows
// them, and the other ports keep theirs.
TEST_F(QordialogTest, PortOkStoresEveryControl) {
  const std::pair<int, std::string> typed[] = {
      {8266, "19200"}, {8213, "32767"}, {8214, "1024"}, {8215, "50"}};
  const Words clicks{"check:8195",   "check:8198", "check:8202", "check:8286",
                     "uncheck:8287", "check:8288", "check:8285", "check:8284",
                     "check:8289",   "check:8292", "check:8290", "check:8291"};
  const std::pair<int, int> rows[] = {{8263, 1}, {8264, 3}, {8265, 2},  {8267, 2}, {8268, 3},
                                      {8269, 0}, {8270, 1}, {8271, 17}, {8272, 13}};
  Words actions{"port", "--port", "2"};
  for (const auto& [id, text] : typed) actions.push_back("set:" + std::to_string(id) + "=" + text);
  actions.insert(actions.end(), clicks.begin(), clicks.end());
  for (const auto& [id, row] : rows)
    actions.push_back("select:" + std::to_string(id) + "=" + std::to_string(row));
  actions.push_back("press:1");
  const Dump before = freshDump("port", {"--port", "3"});
  const Outcome ok = run(actions);
  ASSERT_EQ(ok.status, kExitOk) << ok.err;
  EXPECT_EQ(ok.err.find("box:"), std::string::npos) << ok.err;

  const Dump fresh = freshDump("port", {"--port", "2"});
  EXPECT_EQ(fresh.at(8304).value, "1");
  for (const auto& [id, text] : typed) EXPECT_EQ(fresh.at(id).value, text) << id;
  const std::pair<int, const char*> states[] = {{8193, "0"}, {8195, "1"}, {8198, "1"}, {8199, "0"},
                                                {8200, "0"}, {8202, "1"}, {8286, "1"}, {8287, "0"},
                                                {8288, "1"}, {8285, "1"}, {8284, "1"}, {8289, "1"},
                                                {8292, "1"}, {8290, "1"}, {8291, "1"}, {8283, "1"}};
  for (const auto& [id, value] : states) EXPECT_EQ(fresh.at(id).value, value) << id;
  for (const auto& [id, row] : rows) EXPECT_EQ(fresh.at(id).value, std::to_string(row)) << id;
  EXPECT_FALSE(fresh.at(8216).visible);
  EXPECT_FALSE(fresh.at(8323).visible);
  EXPECT_NE(storeBytes().find("Port2"), std::string::npos);
  const Dump other = freshDump("port", {"--port", "3"});
  for (const auto& [id, control] : before) {
    if (id == 8304) continue;
    EXPECT_EQ(other.at(id).value, control.value) << id;
  }
}

// A buffer, a baud rate or a wait that is not a number in its range
// (letters, a typo, nothing) is refused with its message, the focus goes
// to the field, the dialog stays open on its port, and nothing reaches
// the store.
TEST_F(QordialogTest, PortOkRefusesBadBuffersAndBaudRates) {
  const std::string bufferRefused = "box: Buffer size must be under 32768";
  const std::string baudRefused = "box: Appoint be correct baudrate";
  const std::string delayRefused = "box: Wait after CR: give a number from 0 to 65535";
  struct Case {
    int id;
    std::string typed;
    std::string refusal;  // empty: accepted
    std::string stored;
  } cases[] = {
      {8213, "32768", bufferRefused, ""},
      {8214, "99999999999", bufferRefused, ""},
      {8213, "32767", "", "32767"},
      {8214, "abc", bufferRefused, ""},
      {8214, "4294968320", bufferRefused, ""},  // 2^32 + 1024 is not 1024
      {8214, "", bufferRefused, ""},
      {8215, "5O", delayRefused, ""},
      {8215, "65536", delayRefused, ""},
      {8215, "65535", "", "65535"},
      {8266, "0", baudRefused, ""},
      {8266, "-9600", baudRefused, ""},
      {8266, "fast", baudRefused, ""},
      {8266, "9600x", baudRefused, ""},
      {8266, "99999999999", baudRefused, ""},
      {8266, " 38400 ", "", "38400"},
  };
  ASSERT_EQ(run({"port", "--port", "1"}).status, kExitStillOpen);
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.id) + "=" + c.typed;
    const std::string before = storeBytes();
    const bool delay = c.id == 8215;
    const Outcome outcome =
        run({"port", "--lang", "en", "--port", "1", delay ? "set:8213=4000" : "set:8215=77",
             "set:" + std::to_string(c.id) + "=" + c.typed, "press:1", "dump"});
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome.status, kExitOk) << where << outcome.err;
      EXPECT_EQ(outcome.err.find("box:"), std::string::npos) << where << outcome.err;
      const Dump fresh = freshDump("port", {"--port", "1"});
      EXPECT_EQ(fresh.at(c.id).value, c.stored) << where;
      EXPECT_EQ(fresh.at(delay ? 8213 : 8215).value, delay ? "4000" : "77") << where;
      continue;
    }
    EXPECT_EQ(outcome.status, kExitStillOpen) << where << outcome.err;
    EXPECT_NE(outcome.err.find(c.refusal), std::string::npos) << where << outcome.err;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 1u) << where;
    EXPECT_EQ(dumps[0].at(c.id).value, c.typed) << where;
    EXPECT_TRUE(dumps[0].at(c.id).focused) << where;
    EXPECT_EQ(dumps[0].at(8304).value, "0") << where;
    EXPECT_EQ(storeBytes(), before) << where;
  }
}

// Cancel after changes, after a refused OK and after the string box's own
// Cancel leaves the store byte for byte.
TEST_F(QordialogTest, PortCancelLeavesTheStoreByteForByte) {
  ASSERT_EQ(run({"port"}).status, kExitStillOpen);
  const std::string before = storeBytes();
  ASSERT_FALSE(before.empty());
  for (const Words& actions :
       {Words{"port", "set:8266=9600", "check:8194", "check:8286", "select:8263=0", "press:2"},
        Words{"port", "--port", "4", "check:8283", "set:8213=100", "press:2"},
        Words{"port", "set:8213=40000", "press:1", "press:2"},
        Words{"port", "set:8213=40000", "select:8304=3", "press:2"},
        Words{"port", "press:2332", "set:8213=Cap", "press:2", "press:2"}}) {
    const Outcome outcome = run(actions);
    EXPECT_EQ(outcome.status, kExitCancel) << actions[1] << outcome.err;
    EXPECT_EQ(storeBytes(), before) << actions[1] << " " << actions[2];
  }
}

// Switching ports stores the port left (kept even when the dialog is then
// cancelled) and shows the chosen one; a refused store keeps the dialog,
// and its list, on the port being edited.
TEST_F(QordialogTest, PortSwitchStoresTheLeftPortFirst) {
  const Outcome switched =
      run({"port", "--port", "1", "set:8266=4800", "check:8197", "select:8304=2", "dump",
           "set:8266=57600", "select:8304=0", "dump", "press:2"});
  ASSERT_EQ(switched.status, kExitCancel) << switched.err;
  std::vector<Dump> dumps = dumpsOf(switched.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].at(8304).value, "2");
  EXPECT_EQ(dumps[0].at(8266).value, "2400");
  EXPECT_EQ(dumps[0].at(8193).value, "1");
  EXPECT_EQ(dumps[1].at(8304).value, "0");
  EXPECT_EQ(dumps[1].at(8266).value, "4800");
  EXPECT_EQ(dumps[1].at(8197).value, "1");
  EXPECT_EQ(freshDump("port", {"--port", "1"}).at(8266).value, "4800");
  EXPECT_EQ(freshDump("port", {"--port", "3"}).at(8266).value, "57600");

  const Outcome refused = run({"port", "--lang", "en", "--port", "1", "set:8266=x", "set:8213=512",
                               "select:8304=1", "dump", "press:2"});
  ASSERT_EQ(refused.status, kExitCancel) << refused.err;
  EXPECT_NE(refused.err.find("box: Appoint be correct baudrate"), std::string::npos);
  dumps = dumpsOf(refused.out);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].at(8304).value, "0") << "the list shows the port still edited";
  EXPECT_EQ(dumps[0].at(8266).value, "x");
  EXPECT_EQ(dumps[0].at(8213).value, "512");
  EXPECT_EQ(freshDump("port", {"--port", "1"}).at(8213).value, "8192");
}

// The network item shows the telnet port and edits every network
// session's record; a network session opens the dialog on that item.
TEST_F(QordialogTest, PortNetworkItemEditsEveryNetworkRecord) {
  const Outcome outcome =
      run({"port", "--port", "1", "dump", "select:8304=" + std::string(kNetworkRow), "dump",
           "set:8216=2323", "set:8266=9600", "press:1"});
  ASSERT_EQ(outcome.status, kExitOk) << outcome.err;
  const std::vector<Dump> dumps = dumpsOf(outcome.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_FALSE(dumps[0].at(8216).visible);
  EXPECT_TRUE(dumps[1].at(8216).visible);
  EXPECT_TRUE(dumps[1].at(8323).visible);
  EXPECT_EQ(dumps[1].at(8216).value, "telnet");
  for (const char* session : {"6", "8", "9"}) {
    const Dump fresh = freshDump("port", {"--port", session});
    EXPECT_EQ(fresh.at(8304).value, kNetworkRow) << session;
    EXPECT_EQ(fresh.at(8216).value, "2323") << session;
    EXPECT_EQ(fresh.at(8266).value, "9600") << session;
    EXPECT_TRUE(fresh.at(8216).visible) << session;
  }
  const std::string store = storeBytes();
  for (const char* key : {"Port6", "Port7", "Port8", "Port9"})
    EXPECT_NE(store.find(key), std::string::npos) << key;
  EXPECT_EQ(freshDump("port", {"--port", "5"}).at(8216).value, "telnet");
}

// The network sessions' telnet port is a service name or a port number
// from 1 to 65535; anything else is refused like a number field and the
// sessions keep the one they had.
TEST_F(QordialogTest, PortTelnetPortIsANameOrAPortNumber) {
  const std::string refusal = "box: Telnet port: give a number from 1 to 65535";
  const struct {
    std::string typed;
    bool accepted;
  } cases[] = {{"2323", true}, {"ssh", true}, {"telnet-alt", true}, {"23x", false},
               {"", false},    {"0", false},  {"65536", false},     {"tel net", false}};
  for (const auto& c : cases) {
    const Outcome outcome =
        run({"port", "--lang", "en", "--port", "6", "set:8216=" + c.typed, "press:1", "dump"});
    EXPECT_EQ(outcome.status, c.accepted ? kExitOk : kExitStillOpen) << c.typed << outcome.err;
    EXPECT_EQ(outcome.err.find(refusal) != std::string::npos, !c.accepted)
        << c.typed << outcome.err;
    const std::string stored = freshDump("port", {"--port", "6"}).at(8216).value;
    if (c.accepted) {
      EXPECT_EQ(stored, c.typed);
      continue;
    }
    EXPECT_NE(stored, c.typed);
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 1u) << c.typed;
    EXPECT_TRUE(dumps[0].at(8216).focused) << c.typed;
  }
}

// A refused OK stores none of the fields, also those read before the
// refused one: the record the program holds is as it was, and so are the
// settings the tool saves after the dialog ends (Cancel here).
TEST_F(QordialogTest, PortRefusedOkStoresNothing) {
  const struct {
    const char* port;
    Words typed;
  } cases[] = {
      {"6", {"set:8266=4800", "set:8216=23x"}},              // a good rate, a bad telnet port
      {"6", {"set:8266=fast", "set:8216=2323"}},             // a bad rate, a good telnet port
      {"2", {"set:8213=1024", "set:8266=0"}},                // a good buffer, a bad rate
      {"2", {"set:8266=4800", "set:8215=65536"}},            // a good rate, a bad wait
      {"2", {"check:8195", "select:8263=2", "set:8214=x"}},  // box and list, a bad buffer
  };
  for (const auto& c : cases) {
    const Dump before = freshDump("port", {"--port", c.port});
    Words actions{"port", "--lang", "en", "--port", c.port, "record"};
    actions.insert(actions.end(), c.typed.begin(), c.typed.end());
    actions.insert(actions.end(), {"press:1", "record"});
    const Outcome outcome = run(actions);
    EXPECT_EQ(outcome.status, kExitStillOpen) << c.typed.front() << outcome.err;
    EXPECT_NE(outcome.err.find("box:"), std::string::npos) << c.typed.front() << outcome.err;
    const size_t first = outcome.out.find("record: ");
    const size_t second = outcome.out.find("record: ", first + 1);
    ASSERT_NE(second, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.substr(first, outcome.out.find('\n', first) - first),
              outcome.out.substr(second, outcome.out.find('\n', second) - second))
        << c.typed.front() << ": the record held changed";
    const Dump after = freshDump("port", {"--port", c.port});
    for (const auto& [id, control] : before)
      EXPECT_EQ(after.at(id).value, control.value) << c.typed.front() << " control " << id;
  }
}

// Checking the start-up box makes the port the start-up port; unchecking
// it changes nothing.
TEST_F(QordialogTest, PortStartupBoxChoosesTheStartupPort) {
  EXPECT_EQ(freshDump("port").at(8304).value, "1");
  ASSERT_EQ(run({"port", "--port", "3", "check:8283", "press:1"}).status, kExitOk);
  Dump fresh = freshDump("port");
  EXPECT_EQ(fresh.at(8304).value, "2");
  EXPECT_EQ(fresh.at(8283).value, "1");
  EXPECT_EQ(freshDump("port", {"--port", "1"}).at(8283).value, "0");
  ASSERT_EQ(run({"port", "uncheck:8283", "press:1"}).status, kExitOk);
  EXPECT_EQ(freshDump("port").at(8304).value, "2");
  ASSERT_EQ(run({"port", "--port", "9", "check:8283", "press:1"}).status, kExitOk);
  fresh = freshDump("port");
  EXPECT_EQ(fresh.at(8304).value, kNetworkRow);
  EXPECT_EQ(fresh.at(8283).value, "1");
  // A network start-up session other than the first is kept when its item
  // is stored with the box still checked.
  const std::string first = "\"Port\"=4:06000000";
  std::string store = storeBytes();
  ASSERT_EQ(store.find(first), store.rfind(first));
  ASSERT_NE(store.find(first), std::string::npos);
  store.replace(store.find(first), first.size(), "\"Port\"=4:08000000");
  { std::ofstream(folder_ / "registry", std::ios::binary | std::ios::trunc) << store; }
  ASSERT_EQ(run({"port", "--port", "8", "set:8266=4800", "press:1"}).status, kExitOk);
  EXPECT_NE(storeBytes().find("\"Port\"=4:08000000"), std::string::npos) << storeBytes();
}

// The upload list offers none and the 13 protocols a send can use; a
// stored value beyond them shows as none and stays as stored.
TEST_F(QordialogTest, PortUploadListOffersTheSendingProtocols) {
  const Outcome beyond = run(
      {"port", "select:8272=14", "dump", "select:8272=13", "dump", "select:8271=17", "press:1"});
  ASSERT_EQ(beyond.status, kExitOk) << beyond.err;
  const std::vector<Dump> dumps = dumpsOf(beyond.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].at(8272).value, "-1") << "no fifteenth row";
  EXPECT_EQ(dumps[1].at(8272).value, "13");
  Dump fresh = freshDump("port");
  EXPECT_EQ(fresh.at(8272).value, "13");
  EXPECT_EQ(fresh.at(8271).value, "17");

  // A value the store holds from elsewhere (the start-up port is COM2).
  std::string store = storeBytes();
  const std::string stored = "\"Upload\"=4:0f000000";
  const size_t at = store.find("\"Upload\"=", store.find("\\Port2]"));
  ASSERT_NE(at, std::string::npos) << store;
  store.replace(at, store.find('\n', at) - at, stored);
  std::ofstream(folder_ / "registry", std::ios::binary | std::ios::trunc) << store;
  fresh = freshDump("port");
  EXPECT_EQ(fresh.at(8272).value, "0");
  ASSERT_EQ(run({"port", "set:8266=1200", "press:1"}).status, kExitOk);
  EXPECT_NE(storeBytes().find(stored), std::string::npos) << storeBytes();
  ASSERT_EQ(run({"port", "select:8272=2", "press:1"}).status, kExitOk);
  EXPECT_EQ(freshDump("port").at(8272).value, "2");
}

// The string-box button edits the port's saved string box, written at
// once; the network item's goes to every network session, in the same
// one rewrite of the store.  (qordialog then saves once more, as at exit.)
TEST_F(QordialogTest, PortStringBoxButtonEditsThePortsBox) {
  qor::testing::RewriteCounter store(folder_.path(), "registry");
  const Outcome serial =
      run({"port", "--port", "2", "press:2332", "set:8213=Two", "press:1", "press:2"});
  ASSERT_EQ(serial.status, kExitCancel) << serial.err;
  EXPECT_EQ(store.take(), 2);
  EXPECT_EQ(freshDump("stringbox", {"--port", "2"}).at(8213).value, "Two");
  EXPECT_NE(freshDump("stringbox", {"--port", "1"}).at(8213).value, "Two");
  store.take();
  const Outcome network =
      run({"port", "--port", "7", "press:2332", "set:8214=Net", "press:1", "press:2"});
  ASSERT_EQ(network.status, kExitCancel) << network.err;
  EXPECT_EQ(store.take(), 2);
  for (const char* session : {"6", "7", "9"})
    EXPECT_EQ(freshDump("stringbox", {"--port", session}).at(8214).value, "Net") << session;
  EXPECT_NE(freshDump("stringbox", {"--port", "5"}).at(8214).value, "Net");
}

// The dialog in each language: the lists filled from the converter, the
// decoder and the resources, and a picture.
TEST_F(QordialogTest, PortDialogInBothLanguages) {
  const char* pictures = std::getenv("QOR_TEST_PNG_DIR");
  const std::string pictureDir = pictures != nullptr ? pictures : folder_.path();
  struct Language {
    const char* name;
    const char* cancel;
  } languages[] = {{"jp", "キャンセル"}, {"en", "Cancel"}};
  for (const Language& language : languages) {
    const std::string png = pictureDir + "/qordialog_port_" + language.name + ".png";
    std::remove(png.c_str());
    const Outcome outcome = run({"port", "--lang", language.name, "--png", png, "dump",
                                 "select:8304=" + std::string(kNetworkRow), "dump"});
    EXPECT_EQ(outcome.status, kExitStillOpen) << language.name << outcome.err;
    const std::vector<Dump> dumps = dumpsOf(outcome.out);
    ASSERT_EQ(dumps.size(), 2u) << language.name;
    EXPECT_EQ(dumps[0].at(2).value, language.cancel);
    // The defaults: Shift-JIS, no decoder, 8 bits, RTS/CTS.
    EXPECT_EQ(dumps[0].at(8263).value, "5");
    EXPECT_EQ(dumps[0].at(8264).value, "0");
    EXPECT_EQ(dumps[0].at(8199).value, "1");
    EXPECT_EQ(dumps[0].at(8287).value, "1");
    EXPECT_EQ(dumps[0].at(8266).value, "2400");
    EXPECT_EQ(dumps[1].at(8304).value, kNetworkRow);
    struct stat info {};
    EXPECT_EQ(stat(png.c_str(), &info), 0) << language.name;
    EXPECT_GT(info.st_size, 1000) << language.name;
  }
}

}  // namespace
