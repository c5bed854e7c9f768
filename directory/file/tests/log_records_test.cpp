// The call records as the program installs them for the terminal windows:
// a session going offline writes its call line and stamps its entry.
#include <cstring>
#include <ctime>
#include <string>

#include "directory/call_log.h"
#include "directory/net_file.h"
#include "directory/session_records.h"
#include "directory_fixture.h"
#include "terminal/services.h"

namespace {

// Stores an entry, reads it into session slot 1 and then calls the installed record functions,
// which must leave a line in QOR.LOG and a fresh LastAccess in the directory file.
TEST_F(DirectoryTest, OfflineSessionWritesItsCallAndStampsItsEntry) {
  QOR_SKIP_WITHOUT_ZONE("Asia/Tokyo");
  setZone("Asia/Tokyo");
  loadChargeTablesFrom((folder_ / "absent.tel").c_str());
  std::strcpy(Settings.Directory.NetData, (folder_.path() + "/").c_str());
  std::strcpy(Settings.Directory.Access, (folder_.path() + "/").c_str());
  Settings.Startup.AccessLog = 1;
  writeFile(net_, "[4]\r\nName=host\r\nLastAccess=5\r\n");
  NetEntry& entry = sessionRecords[1];
  readNetEntry(4, &entry, net_.c_str());
  std::strcpy(entry.TelNo, "0120");
  const time_t before = std::time(nullptr);
  // The log takes LastAccess as the start of the call, so this one has lasted at least 200
  // seconds.
  entry.LastAccess = static_cast<int32_t>(before - 200);

  SessionRecords* records = programSessionRecords();
  records->writeAccessLog(1);
  records->recordLastAccess(entry.id);

  const std::string log = contents(folder_ / "QOR.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.find(" host [0120]\r\n"), std::string::npos) << log;
  char stamp[32];
  GetPrivateProfileString("4", "LastAccess", "", stamp, sizeof stamp, net_.c_str());
  // The clock may tick between the two readings, hence "not earlier". The 5 in the file or the 200
  // seconds subtracted above would both fail.
  EXPECT_GE(std::atol(stamp), static_cast<long>(before));
}

}  // namespace
