/*
 * Applies a .zrp file to the files in the current folder. The whole patch file is read and all its
 * entries are checked first; then an Applier handles them in order, and the first error ends the
 * run, leaving results of earlier entries in place. For an entry, the source is compared with the
 * header, the result is decoded into a temporary file and verified, an existing target is moved to
 * a backup name, and the temporary file takes the target's name.
 */
#include <vector>

#include "zrp_crc.h"
#include "zrp_decoder.h"
#include "zrp_entries.h"
#include "zrp_files.h"
#include "zrp_tool.h"

namespace {

constexpr int kBackupNumbers = 1000;

// The handle is borrowed: decodeToTemp() opens and closes the file, and the sink must not be used
// after that.
class FileSink : public ZrpSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool write(const BYTE* data, size_t size) override { return ZrpWriteAll(file_, data, size); }

 private:
  HANDLE file_;
};

// Every entry is found and checked (header, names, patch bounds and patch
// CRC) before any file is touched.
int collectEntries(const ZrpImage& zrp, const std::string& zrpName, std::vector<ZrpEntry>& entries,
                   ZrpConsole& console) {
  ZrpEntryWalker walker(zrp.data.get(), zrp.size);
  for (;;) {
    ZrpEntry entry;
    const int found = walker.next(entry, console);
    // A negative result is the error code to return, and 0 means that there are no more entries.
    if (found < 0) return found;
    if (found == 0) break;
    const ZrpHeaderInfo& info = entry.info;
    for (const std::string* name : {&info.sourceName, &info.destName}) {
      // An empty destination name is allowed, as apply() then uses the source name. The pointer
      // comparison tells which of the two names is being looked at.
      if (name->empty() && name == &info.destName) continue;
      if (!ZrpIsPlainName(*name)) {
        console.err(ZrpFormat("[%s] file name not allowed.\n", ZrpShownName(*name).c_str()));
        return kZrpHeaderBroken;
      }
    }
    const BYTE* patch = zrp.data.get() + entry.patchStart;
    // A matching CRC shows that the bytes are those that were written, not that they form valid
    // operations, so the patch is checked for that as well.
    if (ZrpCrc(patch, info.fixed.patchLength) != info.fixed.patchCrc ||
        !ZrpCheckPatch(patch, info.fixed.patchLength)) {
      console.err(".zrp broken.\n");
      return kZrpPatchBroken;
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) {
    console.err(ZrpFormat("[%s] is not zrp file.\n", zrpName.c_str()));
    return kZrpHeaderBroken;
  }
  // Bytes remaining after good entries refuse the whole file, and the entries already collected
  // are not applied.
  if (walker.leftOver()) {
    console.err("Header broken.\n");
    return kZrpHeaderBroken;
  }
  return kZrpOk;
}

// The file's last-write time, as local time to the millisecond, equals the
// stored text (milliseconds ignored when the entry has none).
bool sameTime(const FILETIME& fileTime, const ZrpEntryHeader& h) {
  FILETIME local{};
  SYSTEMTIME st{};
  // A time that cannot be converted counts as different, so the entry is skipped.
  if (!FileTimeToLocalFileTime(&fileTime, &local) || !FileTimeToSystemTime(&local, &st))
    return false;
  SYSTEMTIME want = ZrpParseTime(h.sourceTime);
  // For an entry without milliseconds, a file time of 12:00:01.250 is compared as 12:00:01.000.
  if (!(h.flags & kZrpFlagMilliseconds)) st.wMilliseconds = 0;
  return st.wYear == want.wYear && st.wMonth == want.wMonth && st.wDay == want.wDay &&
         st.wHour == want.wHour && st.wMinute == want.wMinute && st.wSecond == want.wSecond &&
         st.wMilliseconds == want.wMilliseconds;
}

bool storedTime(const char (&text)[kZrpTimeTextSize], FILETIME& utc) {
  const SYSTEMTIME st = ZrpParseTime(text);
  FILETIME local{};
  // utc can be used only when both conversions succeed, that is, when the result is true.
  return SystemTimeToFileTime(&st, &local) && LocalFileTimeToFileTime(&local, &utc);
}

// Moves `name` to the first free "<base>.000" to "<base>.999"; the name
// used, or empty when none could be taken.
std::string backUp(const std::string& name) {
  for (int i = 0; i < kBackupNumbers; ++i) {
    const std::string backup = ZrpWithExtension(name, ZrpFormat(".%03d", i));
    if (ZrpFileExists(backup)) continue;
    // If the move fails, for instance because the name was taken meanwhile, the next number is
    // tried.
    if (MoveFile(name.c_str(), backup.c_str())) return backup;
  }
  return {};
}

class Applier {
 public:
  Applier(const BYTE* zrp, ZrpConsole& console) : zrp_(zrp), console_(console) {}
  int apply(const ZrpEntry& entry);

 private:
  int decodeToTemp(const ZrpEntry& entry, const ZrpImage& src, const std::string& temp);
  // Removes the current entry's temporary file and passes the code through, so that error exits
  // can return in one step. It is for use once temp_ has been set.
  int fail(int rc) {
    ZrpDelete(temp_, console_);
    return rc;
  }
  const BYTE* zrp_;
  ZrpConsole& console_;
  std::string temp_;
};

int Applier::decodeToTemp(const ZrpEntry& entry, const ZrpImage& src, const std::string& temp) {
  const ZrpEntryHeader& h = entry.info.fixed;
  // GetTempFileName() has already created this file, so opening must accept an existing one.
  ZrpHandle file(CreateFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    console_.err(ZrpFormat("[%s] can not create.\n", temp.c_str()));
    return kZrpCannotCreate;
  }
  FileSink sink(file.get());
  ZrpOutput out(sink);
  // Progress runs over source and destination together. The sum is made in 64 bits because two
  // 32-bit sizes, such as 3 GiB each, would overflow.
  ZrpProgress progress(uint64_t(h.sourceSize) + h.destSize,
                       [this](unsigned percent) { ZrpShowPercent(console_, percent); });
  const ZrpDecodeStatus status = ZrpDecode(zrp_ + entry.patchStart, h.patchLength, src.data.get(),
                                           src.size, h.destSize, out, &progress);
  console_.err("\n");
  if (status != ZrpDecodeStatus::ok) {
    console_.err(".zrp broken.\n");
    return kZrpPatchBroken;
  }
  // The flush comes before the checks of size and CRC and before the time is set, as a later write
  // would change the file's time again.
  if (!out.flush()) {
    console_.err(ZrpFormat("[%s] can not write.\n", temp.c_str()));
    return kZrpCannotCreate;
  }
  if (out.count() != h.destSize || out.crc() != h.destCrc) {
    console_.err("internal error out put CRC not match.\n");
    return kZrpOutputCrc;
  }
  FILETIME destTime{};
  // A stored time that cannot be converted is no error; the file keeps the time it got from being
  // written.
  if (storedTime(h.destTime, destTime)) SetFileTime(file.get(), nullptr, nullptr, &destTime);
  // Closing here rather than on return lets a failure be reported before the file is renamed.
  if (!file.close()) {
    console_.err(ZrpFormat("[%s] can not close.\n", temp.c_str()));
    return kZrpCannotClose;
  }
  return kZrpOk;
}

int Applier::apply(const ZrpEntry& entry) {
  const ZrpHeaderInfo& info = entry.info;
  const ZrpEntryHeader& h = info.fixed;
  const std::string& source = info.sourceName;
  const std::string& target = info.destName.empty() ? source : info.destName;
  console_.err(ZrpShownName(source) + " > " + ZrpShownName(target) + "\n");

  ZrpImage src;
  if (int rc = ZrpReadWhole(source, src, console_)) return rc;
  // A different time returns success, so the remaining entries are still tried.
  if (!sameTime(src.lastWrite, h)) {
    console_.err(ZrpFormat("\a[%s] time comparison error.\n", ZrpShownName(source).c_str()));
    return kZrpOk;
  }
  if (src.size != h.sourceSize || ZrpCrc(src.data.get(), src.size) != h.sourceCrc) {
    console_.err("source file CRC is not match(broken?).\n");
    return kZrpSourceCrc;
  }

  // The result is built beside the target and renamed into place, so a
  // failure leaves every original file as it was.
  char tempName[MAX_PATH + 16];
  if (!GetTempFileName(".", "tmp", 0, tempName)) {
    console_.err(ZrpFormat("[%s] can not create.\n", "tmp"));
    return kZrpCannotCreate;
  }
  temp_ = tempName;
  if (int rc = decodeToTemp(entry, src, temp_)) return fail(rc);
  src = {};
  // The result keeps the mode of the file it replaces, else the source's.
  CopyFilePermissions(ZrpFileExists(target) ? target.c_str() : source.c_str(), temp_.c_str());

  std::string backup;
  // When both names are the same, this moves the source itself aside. If no backup name could be
  // taken, the target is still there, the move below fails because MoveFile() does not replace
  // files, and the old content survives.
  if (ZrpFileExists(target)) backup = backUp(target);
  if (!MoveFile(temp_.c_str(), target.c_str())) {
    // Puts the old target back under its name if the result could not take its place.
    if (!backup.empty()) MoveFile(backup.c_str(), target.c_str());
    console_.err("Rename error temp file.\n");
    return fail(kZrpRenameError);
  }
  return kZrpOk;
}

}  // namespace

int ZrpApply(const std::string& zrpName, ZrpConsole& console) {
  ZrpImage zrp;
  if (int rc = ZrpReadWhole(zrpName, zrp, console)) return rc;
  std::vector<ZrpEntry> entries;
  if (int rc = collectEntries(zrp, zrpName, entries, console)) return rc;
  // Entries refer to their patch data by offset into this image, so zrp has to stay alive until
  // the loop is done.
  Applier applier(zrp.data.get(), console);
  for (const ZrpEntry& entry : entries) {
    if (int rc = applier.apply(entry)) return rc;
  }
  return kZrpOk;
}
