/*
 * Appends one entry to a difference file. Both input files are read whole before the output is
 * opened, so a missing input leaves it untouched. A provisional header goes out first, the encoder
 * then streams the patch data after it, and once the CRCs and the length are known the header is
 * written again in the same place. An early return after a successful open lets the Appender cut
 * the unfinished entry off.
 */
#include <cstring>

#include "zrp_crc.h"
#include "zrp_files.h"
#include "zrp_format.h"
#include "zrp_tool.h"

namespace {

class FileSink : public ZrpSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool write(const BYTE* data, size_t size) override { return ZrpWriteAll(file_, data, size); }

 private:
  HANDLE file_;
};

void timeText(const FILETIME& utc, char (&text)[kZrpTimeTextSize]) {
  FILETIME local{};
  SYSTEMTIME st{};
  // Times are formatted as local time; if either conversion fails, a zeroed SYSTEMTIME is
  // formatted instead.
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) st = {};
  ZrpFormatTime(st, text);
}

// The difference file opened for appending; until commit() an entry that
// was started is cut off again (and a file this run created is removed).
class Appender {
 public:
  Appender(const std::string& name, ZrpConsole& console) : name_(name), console_(console) {}
  ~Appender() {
    if (committed_ || !file_.valid()) return;
    if (ZrpSeek(file_.get(), start_)) SetEndOfFile(file_.get());
    file_.close();
    if (created_) DeleteFile(name_.c_str());
  }
  int open() {
    HANDLE h = CreateFile(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      console_.err(ZrpFormat("[%s] can not create.\n", name_.c_str()));
      return kZrpCannotCreate;
    }
    // With OPEN_ALWAYS a successful open still sets the last error to tell an existing file from a
    // new one, so it must be read before any other call.
    created_ = GetLastError() != ERROR_ALREADY_EXISTS;
    file_.reset(h);
    LONG high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(h, 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
      console_.err("file seek error.\n");
      return kZrpSeekError;
    }
    start_ = uint64_t(DWORD(high)) << 32 | low;
    return kZrpOk;
  }
  HANDLE get() const { return file_.get(); }
  uint64_t start() const { return start_; }
  int commit() {
    // Set before the close, so the destructor leaves the file alone whatever the close returns.
    committed_ = true;
    if (!file_.close()) {
      console_.err(ZrpFormat("[%s] can not close.\n", name_.c_str()));
      return kZrpCannotClose;
    }
    return kZrpOk;
  }
  int writeError() {
    console_.err(ZrpFormat("[%s] can not write.\n", name_.c_str()));
    return kZrpCannotCreate;
  }

 private:
  std::string name_;
  ZrpConsole& console_;
  ZrpHandle file_;
  uint64_t start_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

}  // namespace

void ZrpShowPercent(ZrpConsole& console, unsigned percent) {
  // The carriage return lets the next percentage overwrite this one; 7 shows as 07%.
  console.err(ZrpFormat("%02u%%\r", percent));
}

int ZrpCreateEntry(const std::string& source, const std::string& dest, const std::string& zrpName,
                   const ZrpParams& params, ZrpConsole& console) {
  ZrpImage src;
  ZrpImage dst;
  if (int rc = ZrpReadWhole(source, src, console)) return rc;
  if (int rc = ZrpReadWhole(dest, dst, console)) return rc;

  ZrpHeaderInfo info;
  info.sourceName = ZrpBaseName(source);
  info.destName = ZrpBaseName(dest);
  // Only base names are compared: a/x.bin and b/x.bin store x.bin once, with an empty destination
  // name.
  if (info.destName == info.sourceName) info.destName.clear();
  // h refers into info, so the CRCs and the length set further down reach the second
  // ZrpBuildHeader.
  ZrpEntryHeader& h = info.fixed;
  h.osType = kZrpOsWin32;
  h.constantOne = 1;
  h.flags = kZrpFlagMilliseconds;
  h.writerVersion = kZrpWriterVersion;
  timeText(src.lastWrite, h.sourceTime);
  timeText(dst.lastWrite, h.destTime);
  h.sourceSize = DWORD(src.size);
  h.destSize = DWORD(dst.size);

  console.err(info.sourceName);
  if (!info.destName.empty()) console.err(" > " + info.destName);
  console.err("\n");

  Appender zrp(zrpName, console);
  if (int rc = zrp.open()) return rc;
  std::vector<BYTE> placeholder = ZrpBuildHeader(info);
  if (!ZrpWriteAll(zrp.get(), placeholder.data(), placeholder.size())) return zrp.writeError();

  FileSink sink(zrp.get());
  ZrpOutput out(sink);
  ZrpProgress progress(uint64_t(src.size) + dst.size,
                       [&console](unsigned percent) { ZrpShowPercent(console, percent); });
  ZrpEncode(src.data.get(), src.size, dst.data.get(), dst.size, params, out, &progress);
  // ZrpEncode returns no status, so a failed write is noticed here.
  if (!out.flush()) return zrp.writeError();
  // The count is cast to a DWORD below, so it has to be checked first.
  if (out.count() > kZrpMaxFileSize) {
    console.err(ZrpFormat("\n[%s] entry too large (4 GiB or more).\n", zrpName.c_str()));
    return kZrpNoMemory;
  }

  h.sourceCrc = ZrpCrc(src.data.get(), src.size);
  h.destCrc = ZrpCrc(dst.data.get(), dst.size);
  h.patchCrc = out.crc();
  h.patchLength = DWORD(out.count());
  const std::vector<BYTE> header = ZrpBuildHeader(info);
  // The new header must be as long as the placeholder, or it would run into the patch data; only
  // fixed fields have changed in between.
  if (!ZrpSeek(zrp.get(), zrp.start())) {
    console.err("file seek error.\n");
    return kZrpSeekError;
  }
  if (!ZrpWriteAll(zrp.get(), header.data(), header.size())) return zrp.writeError();
  if (int rc = zrp.commit()) return rc;
  console.err("\ndone.\n");
  return kZrpOk;
}
