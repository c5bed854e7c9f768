// Times the directory file's operations on two generated files (211 full
// entries, 2,000 full entries), and python3's configparser loading the
// same files in the same run (time inside the interpreter, start-up left
// out).  Prints milliseconds per operation (median of the rounds).
//   directory_bench [rounds]
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "directory/net_file.h"
#include "shell/settings.h"

namespace {

double nowMs() {
  // <chrono> cannot be compiled with the CP932 execution character set.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sorts the times and takes the middle one: the fifth of 9, and the upper of the two middle ones
// for an even count. `rounds` must be at least 1, which main ensures.
template <class F>
double medianMs(int rounds, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const double start = nowMs();
    work();
    times.push_back(nowMs() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Builds an entry whose number, name, telephone numbers and last access follow from `id`, while
// the other fields are the same in each entry. Id 1234, for example, gets
// "03-1234-1234|0120-008638". The port settings are copied from Settings, so the defaults must be
// set before the first call.
NetEntry fullEntry(int32_t id) {
  NetEntry entry{};
  entry.id = id;
  entry.Port = id % 7;
  std::snprintf(entry.Name, sizeof entry.Name, "\x83z\x83X\x83g %d", id);  // "ホスト n"
  std::snprintf(entry.TelNo, sizeof entry.TelNo, "03-%04d-%04d|0120-%06d", id % 10000, id, id * 7);
  std::strcpy(entry.UserID, "guest-user");
  std::strcpy(entry.Password, "password-1234");
  std::strcpy(entry.Log, "LOG$M$D.TXT");
  std::strcpy(entry.AutoLogin, "login:|guest^M|Password:|secret^M");
  std::strcpy(entry.Icon, "host.ico,1");
  std::strcpy(entry.Macro, "auto.mbc");
  entry.LastAccess = 850000000 + id;
  std::strcpy(entry.AutoStr1, "More?|^M");
  entry.StartHour = -1;
  entry.EndHour = -1;
  entry.portSettings = Settings.Port[1];
  for (int n = 0; n < kStringBoxButtons; ++n) {
    std::snprintf(entry.portSettings.stringBox.title[n], kStringBoxTitleBytes, "S%d", n + 1);
    std::snprintf(entry.portSettings.stringBox.text[n], kStringBoxTextBytes, "text %d^M", n + 1);
  }
  return entry;
}

// A file of `count` full entries: every key, the string box included.
void makeFile(const std::string& path, int count) {
  std::string text;
  for (int id = 0; id < count; ++id) {
    const NetEntry entry = fullEntry(id);
    char section[16];
    std::snprintf(section, sizeof section, "[%d]\r\n", id);
    text += section;
    std::string body;
    // Written once through the writer into a scratch file, then copied:
    // the same keys and forms the program writes.
    const std::string scratch = path + ".one";
    // A scratch file left behind would add its old keys to this entry, so each entry starts
    // without one.
    std::remove(scratch.c_str());
    writeNetEntry(&entry, nullptr, scratch.c_str());
    iniWriteStringBox(section + 1, &entry.portSettings.stringBox, scratch.c_str());
    FILE* in = std::fopen(scratch.c_str(), "rb");
    char block[8192];
    for (size_t n; in != nullptr && (n = std::fread(block, 1, sizeof block, in)) > 0;) {
      body.append(block, n);
    }
    if (in != nullptr) std::fclose(in);
    std::remove(scratch.c_str());
    // Cuts everything up to and including the first line end, because the section line was already
    // added to `text` above.
    text += body.substr(body.find("\r\n") + 2);  // without its section line
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// The rounds run inside one interpreter, which prints the middle time picked just as medianMs
// picks it. Interpolation is off so that a % in a value is plain text, and strict=False lets
// repeated keys or sections pass. The answer is -1 when no number could be read from python3.
double pythonLoadMs(const std::string& path, int rounds) {
  const std::string command =
      "python3 -c \"import configparser,sys,time\n"
      "ts=[]\n"
      "for i in range(" +
      std::to_string(rounds) +
      "):\n"
      "  t=time.perf_counter()\n"
      "  c=configparser.ConfigParser(interpolation=None,strict=False)\n"
      "  c.read(sys.argv[1],encoding='cp932')\n"
      "  ts.append((time.perf_counter()-t)*1e3)\n"
      "ts.sort()\n"
      "print(ts[len(ts)//2])\" " +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double ms = -1;
  if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
  pclose(pipe);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char folder[] = "/tmp/qor-directory-bench-XXXXXX";
  // mkdtemp writes the final name over the X's, so `folder` has to be a writable array and not a
  // pointer to a literal.
  if (mkdtemp(folder) == nullptr) return 1;
  allocGlobalBlocks();
  // Has to run before makeFile, since fullEntry copies Settings.Port[1] into each entry.
  setDefaultSettings();
  serialPortCount = 5;
  std::printf("%-22s %10s %10s %10s %10s %12s\n", "file", "bytes", "scan ms", "read ms", "write ms",
              "python ms");
  // One file at the list's limit and one far beyond it; the printed "listed" number shows how many
  // entries the scan answered for each.
  for (int count : {kNetListMax, 2000}) {
    const std::string path = std::string(folder) + "/QOR" + std::to_string(count) + ".NET";
    makeFile(path, count);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    // Taken before the write rounds, so it is the size of the file as generated.
    const long bytes = std::ftell(f);
    std::fclose(f);
    // Ids run from 0 to count - 1 in file order, so the read and write rounds work on the entry at
    // the very end of the file.
    const int32_t last = count - 1;
    int listed = 0;
    // The callback does nothing, so the time is that of the scan alone.
    const double scan = medianMs(
        rounds, [&] { listed = scanNetFile(path.c_str(), 12, [](const NetListItem&) {}); });
    NetEntry entry{};
    const double read = medianMs(rounds, [&] { readNetEntry(last, &entry, path.c_str()); });
    // Writes back the entry that the read rounds have just filled, so the reading must come first.
    const double write = medianMs(rounds, [&] { writeNetEntry(&entry, nullptr, path.c_str()); });
    const double python = pythonLoadMs(path, rounds);
    char name[32];
    std::snprintf(name, sizeof name, "%d entries (%d listed)", count, listed);
    std::printf("%-22s %10ld %10.2f %10.2f %10.2f %12.2f\n", name, bytes, scan, read, write,
                python);
    // rmdir removes only an empty folder, so each generated file has to go before the end.
    std::remove(path.c_str());
  }
  rmdir(folder);
  return 0;
}
